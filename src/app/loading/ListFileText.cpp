/*
 * Converts between the text of a list file and a LoadList. ParseLoadList strips comments and
 * blanks first, then lets the first remaining line decide between the new and the old form;
 * MakeLoadListText writes the new form only.
 */
#include "app/loading/ListFileText.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "numerics/NumberLines.h"
#include "platform/AsciiCase.h"

namespace {

constexpr const char* kNewFormatTag = "newformat n=";

std::string Trimmed(const std::string& s) {
  const char* blanks = " \t\r";
  const std::size_t a = s.find_first_not_of(blanks);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// Only the line is lowered, so the tag itself has to stay in lower case.
bool StartsWithTag(const std::string& line) {
  const std::string tag = kNewFormatTag;
  if (line.size() < tag.size()) return false;
  for (std::size_t k = 0; k < tag.size(); ++k)
    if (platform::AsciiLower(line[k]) != tag[k]) return false;
  return true;
}

// The lines that hold text once the comments are gone.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Cutting at "%" before trimming turns "a.RA1 % bad" into "a.RA1". Trimming also drops the
    // "\r" of Windows line ends.
    line = Trimmed(line.substr(0, line.find('%')));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

LoadList ParseLoadList(const std::string& text) {
  std::string body = text;
  // A UTF-8 byte order mark would otherwise hide the tag, which is matched from the first
  // character.
  if (body.starts_with("\xEF\xBB\xBF")) body.erase(0, 3);
  std::vector<std::string> lines = TextLines(body);
  LoadList list;
  if (!lines.empty() && StartsWithTag(lines.front())) {
    // The step read whole: its leading digits took "3x" as 3.
    const std::vector<std::string_view> words =
        LineWords(std::string_view(lines.front()).substr(std::string(kNewFormatTag).size()));
    int step = 0;
    if (words.empty() || !WholeIntWord(words.front(), step)) {
      list.Problem = "its newformat line \"" + lines.front() + "\" gives " +
                     (words.empty() ? std::string("no step") : QuotedWord(words.front())) +
                     " as the step, which is not a whole number";
      return list;
    }
    // A step of 0 or below becomes 1, so every file is loaded.
    list.Step = std::max(1, step);
    lines.erase(lines.begin());
  } else {
    for (auto& line : lines) std::replace(line.begin(), line.end(), '_', '.');
  }
  // A lone line leaves Entries empty without setting Problem, so callers have to test both.
  if (lines.size() >= 2) list.Entries = std::move(lines);
  return list;
}

std::string MakeLoadListText(int step, const std::string& folder,
                             const std::vector<std::string>& names) {
  std::string text = std::string(kNewFormatTag) + std::to_string(step) + "\n" + folder + "\n";
  for (const auto& name : names) text += name + "\n";
  return text;
}
