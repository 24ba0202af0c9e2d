#include "app/batch/BatchTagSearch.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/batch/BatchKeys.h"
#include "app/batch/BatchText.h"
#include "platform/BoundedFileRead.h"
#include "platform/AsciiCase.h"
#include "platform/Utf8Text.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The longest leading decimal number of the value, as the C library's
// string-to-double conversion reads it (blanks skipped, a sign), but
// independent of the process locale: a desktop toolkit may switch the locale
// to one that writes a decimal comma. Nothing when the value does not start
// with a number (read as 0 it would pass for a setting) or the number lies
// beyond the range of a double.
std::optional<double> LeadingNumber(const std::string& value) {
  const char* p = value.data();
  const char* const end = p + value.size();
  while (p != end && IsBlank(*p)) ++p;
  // from_chars takes a minus sign but no plus sign.
  if (p != end && *p == '+' && (p + 1 == end || p[1] != '-')) ++p;
  double number = 0.0;
  const auto [rest, error] = std::from_chars(p, end, number);
  (void)rest;
  if (error == std::errc::invalid_argument) return std::nullopt;
  if (error == std::errc::result_out_of_range) return std::nullopt;
  return number;
}

// Whether the value is one decimal number and nothing else but blanks: a
// decimal comma ("0,68") or a unit after it would otherwise be read as
// another number than the one meant.
bool HoldsOnlyANumber(const std::string& value) {
  const char* p = value.data();
  const char* const end = p + value.size();
  while (p != end && IsBlank(*p)) ++p;
  if (p != end && *p == '+' && (p + 1 == end || p[1] != '-')) ++p;
  double number = 0.0;
  const auto [rest, error] = std::from_chars(p, end, number);
  if (error == std::errc::invalid_argument) return false;
  for (p = rest; p != end; ++p)
    if (!IsBlank(*p)) return false;
  return true;
}

std::optional<float> AsFloat(double number) {
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
    return std::nullopt;
  return static_cast<float>(number);
}

std::optional<int> AsInteger(double number) {
  if (!std::isfinite(number)) return std::nullopt;
  const double whole = std::trunc(number);
  if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(whole);
}

std::optional<bool> AsBoolean(const std::string& value) {
  const auto holds = [&value](const char* word) { return value.find(word) != std::string::npos; };
  if (holds("TRUE") || holds("true")) return true;
  if (holds("FALSE") || holds("false")) return false;
  return std::nullopt;
}

std::string FormatProblemByte(int line, unsigned char value) {
  static const char digits[] = "0123456789ABCDEF";
  return "line " + std::to_string(line) + " holds the byte 0x" + digits[value >> 4] +
         digits[value & 0x0F] +
         ", which is not UTF-8 there (a file saved in a Windows code page "
         "is saved as UTF-8 again)";
}

}  // namespace

// Converts the value into every output asked for; writes nothing unless all
// of them can be read.
bool ConvertTagValue(const std::string& value, const TagValueOutputs& outputs) {
  std::optional<double> number;
  if (outputs.real != nullptr || outputs.integer != nullptr) {
    number = LeadingNumber(value);
    if (!number) return false;
  }
  std::optional<float> real;
  if (outputs.real != nullptr && !(real = AsFloat(*number))) return false;
  std::optional<int> integer;
  if (outputs.integer != nullptr && !(integer = AsInteger(*number))) return false;
  std::optional<bool> boolean;
  if (outputs.boolean != nullptr && !(boolean = AsBoolean(value))) return false;

  if (outputs.text != nullptr) *outputs.text = value;
  if (real) *outputs.real = *real;
  if (integer) *outputs.integer = *integer;
  if (boolean) *outputs.boolean = *boolean;
  return true;
}

bool IsWholeNumber(const std::string& value) {
  return HoldsOnlyANumber(value);
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string* problem) {
  std::string content;
  const FileReadResult read = ReadBoundedRegularFile(path, BatchParameterFileBound, content);
  // The system's cause of a failed open, as the scan files give it: the
  // read returns straight after the open it failed in.
  const int openError = errno;
  if (read != FileReadResult::Read) {
    if (problem && read == FileReadResult::CannotOpen)
      *problem = openError == ENOENT
                     ? std::string("it does not exist")
                     : "it cannot be opened (" + std::string(std::strerror(openError)) + ")";
    else if (problem)
      *problem = FileReadProblem(read, BatchParameterFileBound);
    return false;
  }
  std::string lines;
  lines.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    lines.push_back(content[i]);
  }
  text = std::move(lines);
  return true;
}

std::string NotUtf8TextProblem(const std::string& text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() >= 2 &&
      ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
    return "it begins with the byte order mark of UTF-16 (save it as UTF-8)";
  int line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    if (lead == '\n') ++line;
    if (lead == 0)
      return "line " + std::to_string(line) +
             " holds the byte 0x00 (NUL), which no text holds (UTF-16 text holds one in every "
             "ASCII letter: save it as UTF-8)";
    const std::size_t length = platform::Utf8CharacterAt(text, i);
    if (length == 0) return FormatProblemByte(line, lead);
    i += length;
  }
  return {};
}

bool XmlTagValue(const std::string* fileText, const std::string& fileName, const std::string& key,
                 const TagValueOutputs& outputs, bool* duplicateTag) {
  assert(!key.empty());
  std::string loaded;
  if (fileText == nullptr) {
    if (!ReadWholeFile(fileName, loaded)) return false;
    fileText = &loaded;
  }
  const std::string opening = "<" + key + ">";
  const std::string closing = "</" + key + ">";
  const std::size_t tag = fileText->find(opening);
  if (tag == std::string::npos) return false;
  const std::size_t valueStart = tag + opening.size();
  const std::size_t valueEnd = fileText->find(closing, valueStart);
  if (valueEnd == std::string::npos) return false;
  if (fileText->find(opening, valueEnd + closing.size()) != std::string::npos) {
    if (duplicateTag != nullptr) *duplicateTag = true;
    return false;
  }
  return ConvertTagValue(fileText->substr(valueStart, valueEnd - valueStart), outputs);
}

namespace {

char LowerLetter(char c) {
  return platform::AsciiLower(c);
}

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         c == ':';
}

// The text of a tag for a message: up to its '>' or a short piece. Only the
// piece is looked at, however long the line goes on.
std::string TagExcerpt(const std::string& text, std::size_t at) {
  constexpr std::size_t kLongest = 40;
  const std::size_t stop = std::min(text.size(), at + kLongest + 1);
  std::size_t end = at;
  while (end < stop && text[end] != '>' && text[end] != '\n') ++end;
  if (end == stop) return TextPrefix(std::string_view(text).substr(at), kLongest);
  if (text[end] == '>') ++end;
  return text.substr(at, end - at);
}

// Where each closing tag "</name>" stands, by its lower-case name, in file
// order: an opening tag's value runs to the first closing tag of its name
// after it, found here instead of by a search through the rest of the file,
// which made a file of nested wrapping elements cost the square of its size.
// The names are runs of name characters up to a '>', as an opening tag's
// name is; so every place where "</name>" could be found by a search is
// listed. Asked in file order, each name keeps its place in its list.
class ClosingTags {
 public:
  explicit ClosingTags(const std::string& lower) {
    for (std::size_t at = lower.find("</"); at != std::string::npos;
         at = lower.find("</", at + 2)) {
      std::size_t end = at + 2;
      while (end < lower.size() && IsNameCharacter(lower[end])) ++end;
      if (end == at + 2 || end >= lower.size() || lower[end] != '>') continue;
      byName_[lower.substr(at + 2, end - at - 2)].at.push_back(at);
    }
  }
  // Where the first closing tag of the lower-case name lies at or after
  // from, or npos; from never goes back between calls for one name.
  std::size_t FirstFrom(const std::string& lowerName, std::size_t from) {
    const auto found = byName_.find(lowerName);
    if (found == byName_.end()) return std::string::npos;
    Places& places = found->second;
    while (places.next < places.at.size() && places.at[places.next] < from) ++places.next;
    return places.next < places.at.size() ? places.at[places.next] : std::string::npos;
  }

 private:
  struct Places {
    std::vector<std::size_t> at;
    std::size_t next = 0;
  };
  std::unordered_map<std::string, Places> byName_;
};

}  // namespace

bool ReadBatchElements(const std::string& text, std::vector<BatchElement>& elements,
                       std::string& problem) {
  elements.clear();
  problem.clear();
  // The first problem is the one reported; the reading goes on past it, so
  // that the keys naming the flag file and the output folder are still
  // known for the report of the refusal. Only the first one's text is made:
  // a file of many faults costs no more than one of few.
  auto note = [&problem](auto what) {
    if (problem.empty()) problem = what();
  };
  std::unordered_set<std::string> given, twice;
  // Closing tags are looked for case-blind in a lower-case copy: it has the
  // same positions.
  std::string lower(text);
  for (char& c : lower) c = LowerLetter(c);
  ClosingTags closings(lower);
  std::vector<std::string> wrappers;  // lower-case names of the open wrapping elements
  std::size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string::npos) {
    if (text.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", pos + 4);
      if (end == std::string::npos) {
        note([] { return std::string("a comment <!-- has no end -->"); });
        break;
      }
      pos = end + 3;
      continue;
    }
    if (text.compare(pos, 2, "<?") == 0 || text.compare(pos, 2, "<!") == 0) {
      const std::size_t end = text.find('>', pos);
      pos = end == std::string::npos ? text.size() : end + 1;
      continue;
    }
    const bool closing = pos + 1 < text.size() && text[pos + 1] == '/';
    const std::size_t nameStart = pos + (closing ? 2 : 1);
    // A '<' that starts no name ("s < 5") is text outside the tags.
    if (nameStart >= text.size() || !std::isalpha(static_cast<unsigned char>(text[nameStart]))) {
      pos = nameStart;
      continue;
    }
    std::size_t nameEnd = nameStart;
    while (nameEnd < text.size() && IsNameCharacter(text[nameEnd])) ++nameEnd;
    if (nameEnd >= text.size() || text[nameEnd] != '>') {
      note([&] {
        return "the tag " + TagExcerpt(text, pos) +
               " is not of the form <Key>value</Key> (no blanks, no attributes)";
      });
      pos = nameEnd;
      continue;
    }
    const std::string name = text.substr(nameStart, nameEnd - nameStart);
    const std::string lowerName = lower.substr(nameStart, nameEnd - nameStart);
    if (closing) {
      if (wrappers.empty() || wrappers.back() != lowerName)
        note([&] { return "the closing tag </" + name + "> has no opening tag <" + name + ">"; });
      else
        wrappers.pop_back();
      pos = nameEnd + 1;
      continue;
    }
    const std::size_t valueStart = nameEnd + 1;
    const std::size_t valueEnd = closings.FirstFrom(lowerName, valueStart);
    const std::size_t after =
        valueEnd == std::string::npos ? valueStart : valueEnd + lowerName.size() + 3;
    int number = 0;
    const BatchKeyInfo* key = FindBatchKey(name, &number);
    if (key == nullptr) {
      // An element that holds tags only wraps keys. Its value ends at a
      // '<' (its closing tag), so the look for a tag inside stops there.
      const std::size_t inner =
          valueEnd == std::string::npos ? std::string::npos : text.find('<', valueStart);
      if (valueEnd != std::string::npos && inner < valueEnd && inner + 1 < text.size() &&
          std::isalpha(static_cast<unsigned char>(text[inner + 1]))) {
        wrappers.push_back(lowerName);
        pos = valueStart;
        continue;
      }
      note([&] {
        return "unknown key <" + name + ">; the nearest known key is " + NearestBatchKey(name);
      });
      pos = after;
      continue;
    }
    const std::string canonical = number > 0 ? "ScanFilePath" + std::to_string(number) : key->name;
    pos = after;
    if (valueEnd == std::string::npos) {
      note([&] { return canonical + " has no closing tag </" + canonical + ">"; });
      continue;
    }
    if (!given.insert(canonical).second) {
      note([&] { return canonical + " is given twice"; });
      twice.insert(canonical);
      continue;
    }
    elements.push_back({canonical, text.substr(valueStart, valueEnd - valueStart)});
  }
  // A key given twice says nothing certain: neither value is kept.
  std::erase_if(elements, [&twice](const BatchElement& e) { return twice.contains(e.key); });
  return problem.empty();
}
