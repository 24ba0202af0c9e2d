/*
 * Brings the raw bytes of a scan file to plain line feeds and picks values, words and line counts
 * out of text already in memory. The words handed out are views, so the text behind them must
 * outlive them unchanged. The only state kept between calls is the position of a WordCursor.
 */
#include "data/ScanFileText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "numerics/NumberLines.h"
#include "platform/BoundedFileRead.h"

namespace {

// cm from the rotor's axis: no rotor holds a cell beyond.
constexpr double kLargestMeniscus = 100.0;

// The blanks of the "C" locale, without a locale lookup per character.
bool IsSeparator(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDescriptionCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("[] _-#/\\:,.", c) != nullptr;
}

bool HoldsWord(std::string_view line) {
  for (char c : line)
    if (!IsSeparator(c)) return true;
  return false;
}

}  // namespace

bool LoadScanText(const std::string& path, std::string& text, std::string* problem) {
  const FileReadResult read = ReadBoundedRegularFile(path, kLargestScanFile, text);
  if (read != FileReadResult::Read) {
    if (problem && read != FileReadResult::CannotOpen)
      *problem = FileReadProblem(read, kLargestScanFile);
    return false;
  }
  // Text-mode reading: a carriage return before a line feed is dropped.
  std::size_t kept = 0;
  // The text is compacted in place: kept never passes i, so no unread character is overwritten. A
  // carriage return with no line feed after it stays.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
  return true;
}

bool IsScanTypeLetter(char c) {
  // strchr also finds the zero that ends its string, so without the first test '\0' would pass as
  // a type letter.
  return c != '\0' && std::strchr("RWIPFV", c) != nullptr;
}

std::string FilterDescription(std::string_view text) {
  std::string description;
  // Copying stops at the first character outside the set instead of skipping it: "Run 5 (a)" gives
  // "Run 5 ".
  for (std::size_t i = 0; i < text.size() && i < 99; ++i) {
    if (text[i] == '\n' || !IsDescriptionCharacter(text[i])) break;
    description.push_back(text[i]);
  }
  return description;
}

std::string ReadFileMeniscus(std::string_view text, float& meniscus) {
  meniscus = 0.0f;
  const std::size_t tag = text.find(" - meniscus");
  if (tag == std::string_view::npos) return {};
  std::size_t start = tag;
  while (start > 0 && !IsSeparator(text[start - 1])) --start;
  const std::string_view word = text.substr(start, tag - start);
  // Decides between refusing and ignoring a word that is no number: "6,05" brings a message,
  // "buffer" an empty result, and meniscus stays 0 in both cases.
  const bool numberLike = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                                            word[0] == '+' || word[0] == '-' || word[0] == '.');
  double value = 0.0;
  if (!DecimalWordValue(word, value))
    return numberLike ? "the meniscus written before \" - meniscus\" on line 1 is " +
                            QuotedWord(word) + ", which is not a decimal number"
                      : std::string();
  if (!(value >= 0.0 && value <= kLargestMeniscus))
    return "the meniscus written before \" - meniscus\" on line 1 is " + QuotedWord(word) +
           ", which lies outside the range of a meniscus (0 to 100 cm)";
  meniscus = static_cast<float>(value);
  return {};
}

bool DecimalWordValue(std::string_view word, double& value) {
  return WholeDecimalWord(word, value);
}

int TruncateToInt(double value) {
  // NaN has to be caught first because it fails both limit tests below, and converting it to int
  // is undefined.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

int LeadingInt(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  long long value = 0;
  // Holding value at 2147483648 keeps the next product within long long however many digits
  // follow. That is one above INT_MAX, so "-99999999999" can still reach INT_MIN, while the final
  // clamp brings "99999999999" to 2147483647.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = std::min<long long>(value * 10 + (text[at] - '0'), 1LL + INT_MAX);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Stops on the separator after the word, not past it, so SkipRestOfLine called after a line's last
// word stays on that line.
bool WordCursor::Next(std::string_view& word) {
  while (position_ < text_.size() && IsSeparator(text_[position_])) ++position_;
  if (position_ >= text_.size()) return false;
  const std::size_t start = position_;
  while (position_ < text_.size() && !IsSeparator(text_[position_])) ++position_;
  word = text_.substr(start, position_ - start);
  return true;
}

void WordCursor::SkipRestOfLine() {
  while (position_ < text_.size() && text_[position_] != '\n') ++position_;
}

int CountDataLines(std::string_view text, std::size_t headerStart, bool electrophoresis,
                   EarlyDataEnd* early) {
  bool counting = true;
  int lines = 0;
  bool headerLine = true;
  std::size_t endLine = std::string_view::npos;  // where the last end of the data stands
  for (std::size_t start = headerStart; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // The tests look at the very first character, so an indented "   0.5" is data and does not end
    // it. Header, three data lines, a "0" line and two more data lines count 1 + 3 and return 3;
    // early then holds the starts of the "0" line and of the line after it.
    if (!headerLine && !line.empty()) {
      if (IsScanTypeLetter(line.front())) {
        counting = true;
      } else if (counting && !electrophoresis && line.front() == '0') {
        counting = false;
        endLine = start;
      } else if (!counting && line.front() != '0' && HoldsWord(line) && early != nullptr &&
                 early->EndLine == std::string_view::npos) {
        early->EndLine = endLine;
        early->NextData = start;
      }
    }
    if (counting && HoldsWord(line)) ++lines;
    headerLine = false;
    start = end + 1;
  }
  // The header line was counted with the rest, as it holds a word, and is taken off here.
  return lines - 1;
}
