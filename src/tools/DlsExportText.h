#pragma once
// Reading the text of an instrument's DLS export: words that stand where a
// number belongs are read whole or named with their line, keys are found by
// their text, and a data block is read line by line. Shared by the export
// readers; each reader keeps the layout of its own instrument.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dlsexport {

// Sets reason to why and gives false: the form of every refusal.
bool Refuse(std::string& reason, const std::string& why);

// The one-based number of the line that holds text[at].
int LineNumberOf(const std::string& text, std::size_t at);

bool IsSpace(char c);

// A word of the export that stands where a number belongs, read whole as a
// finite number; false with problem naming its line and the word otherwise.
// Read by its leading number, "0.75x" gave 0.75 and the decimal comma of
// "1,5" gave 1, and the import went on without a word.
bool WordNumber(const std::string& text, std::size_t at, std::string_view word, double& value,
                std::string& problem);

// The next word from text[at] (blanks and line ends before it passed over)
// as a number; at moves past it. False at the end of the text with problem
// left empty, or with problem set when the word is no number.
bool ReadNumber(const std::string& text, std::size_t& at, double& value, std::string& problem);

// The number after the first delimiter that follows the first key. False
// with problem empty when the key, the delimiter or a word after it is
// missing; with problem set when that word is no number.
bool ValueAfter(const std::string& text, const std::string& key, char delimiter, double& value,
                std::string& problem);

// The number right after the first key, as ValueAfter gives it.
bool ValueRightAfter(const std::string& text, const std::string& key, double& value,
                     std::string& problem);

// Where the line that holds text[from] ends: its line feed, or the end.
std::size_t LineEnd(const std::string& text, std::size_t from);

// The line from `at` to its end, without a carriage return.
std::string_view LineFrom(const std::string& text, std::size_t at);

// True when text[from, end) holds only blanks, tabs and a carriage return.
bool BlankLine(const std::string& text, std::size_t from, std::size_t end);

// A line of a two-column export or of a data block: text (a header or a
// note: no word, or a first word that does not begin as a number does) is
// passed over or ends the block; a line that begins as a number starts with
// two whole ones (what follows them is not read), or it is damage, whose
// line and word problem names ("7.82x" was read as 7.82, and a line with a
// damaged second value was dropped or ended the block without a word).
bool TwoColumnLine(std::string_view line, int number, double& x, double& y, std::string& problem);

}  // namespace dlsexport
