#pragma once
// The text of a scan file and the pieces the reader takes out of it: the
// filtered description, the meniscus tag, the words of the header and data
// lines, and the number of data lines.

#include <cstddef>
#include <string>
#include <string_view>

// The largest scan file read: real scans are tens of kB, and a bound keeps a
// device or a huge file named as a scan from being read without end.
inline constexpr std::size_t kLargestScanFile = std::size_t{8} << 20;

// Reads the whole file; false when it cannot be opened, is no regular file
// or is larger than kLargestScanFile (problem, when given, then says which
// in a few words; it stays empty for a file that cannot be opened). A carriage return before a line
// feed is dropped, as text-mode reading does, so files with either line end read alike.
bool LoadScanText(const std::string& path, std::string& text, std::string* problem = nullptr);

bool IsScanTypeLetter(char c);

// Line 1 copied from its start while the characters are letters, digits or
// one of "[] _-#/\:,."; at most 99 characters.
std::string FilterDescription(std::string_view text);

// The number written before the tag " - meniscus": the word that stands
// right before the tag, read whole into meniscus (0 when there is no tag or
// the word is no number at all, as a description of words may end so).
// Returns empty, or why the file is refused: a word that begins as a number
// and is not one through and through ("6.05x", "6,05"), which was read by
// its leading number, or a value outside 0 to 100 cm ("1e999" was read as
// infinity).
std::string ReadFileMeniscus(std::string_view text, float& meniscus);

// A data word read whole as a decimal number, as lab files write them: an
// optional sign, digits with an optional decimal point ("5", "5.", ".5"),
// then an optional exponent ("e", "E", a sign, digits). Anything else (a
// damaged or cut word, hexadecimal, inf, nan, a decimal comma) gives false
// and leaves value untouched; a value beyond the double range converts to
// the infinity of its sign.
bool DecimalWordValue(std::string_view word, double& value);
// A converted value truncated toward zero; values beyond the int range are
// clamped and a value that is not a number gives 0.
int TruncateToInt(double value);
// The integer that the leading digits of a name give (after blanks and a
// sign), held at the int's ends; 0 when there is none. For names, not for
// the words of a file.
int LeadingInt(std::string_view text);

// Words separated by blanks, tabs and line ends, read from a position on.
class WordCursor {
 public:
  WordCursor(std::string_view text, std::size_t position) : text_(text), position_(position) {}
  // The next word; false at the end of the text (word untouched).
  bool Next(std::string_view& word);
  // Passes over the rest of the current line, up to its line end.
  void SkipRestOfLine();
  std::size_t position() const { return position_; }

 private:
  std::string_view text_;
  std::size_t position_;
};

// An end of the data (a line beginning with the digit 0) with data after
// it: where that line and the first line of data after it begin in the
// text; npos when the data end only at the scan's last lines.
struct EarlyDataEnd {
  std::size_t EndLine = std::string_view::npos;
  std::size_t NextData = std::string_view::npos;
};

// Counts the data lines that follow the header line, which starts at
// headerStart. A line beginning with the digit 0 ends the data (not in the
// electrophoresis mode); a later line beginning with a type letter starts
// counting again. Lines that hold no word are not data lines; the last line
// counts whether or not it ends with a line end. early, when given, receives
// the first end of the data that a line of data (holding a word, beginning
// with neither 0 nor a type letter) follows.
int CountDataLines(std::string_view text, std::size_t headerStart, bool electrophoresis,
                   EarlyDataEnd* early = nullptr);
