#pragma once
// Files of numbers read whole or refused. A reader that stops at the first
// word that is no number runs on a prefix of the file without a word said
// ("n/a" on line 51 of a grid of 100), and one that takes a word's leading
// number reads "7,82" as 7 and "7.82x" as 7.82. Here every word that stands
// where a number belongs must be a decimal number through and through, and
// the first one that is not is named with its line.

#include <string>
#include <string_view>
#include <vector>

// A word read whole as a decimal number, as files write them: an optional
// sign, digits with an optional decimal point ("5", "5.", ".5"), then an
// optional exponent ("e", "E", a sign, digits). Anything else (a damaged or
// cut word, hexadecimal, inf, nan, a decimal comma, a zero byte) gives false
// and leaves value untouched; a value beyond the double range converts to
// the infinity of its sign. The C locale's conversion, whatever the
// process's locale says.
bool WholeDecimalWord(std::string_view word, double& value);

// A float written as "%f" writes it where that reads back (WholeDecimalWord)
// as the same float, else with as many digits as do ("%.9g"): a reader of
// "%f" text reads it too, and a value six decimals hold is written as
// before. Values that are no finite number as "%f" writes them.
std::string ExactDecimal(float value);

// A word read whole (as WholeDecimalWord reads it) whose value is a whole
// number an int holds ("12", "+3", "4.0"); false otherwise, value untouched.
bool WholeIntWord(std::string_view word, int& value);

// A word read whole as WholeDecimalWord reads it, or one of the words the
// program's own "%f" writes for values that are no finite number: "inf",
// "infinity" and "nan", in any case, after an optional sign. For a file whose
// readers clamp such values by design; anything else (trailing text, a
// decimal comma, hexadecimal) gives false and leaves value untouched.
bool WholeDecimalOrNonFiniteWord(std::string_view word, double& value);

// Why a word cannot stand as a value held in a float: empty when it can
// (value then holds it); else a few words that follow the word in a
// message ("is not a number", "lies beyond ...").
std::string FloatWordProblem(std::string_view word, float& value);

// A word as a message shows it: quoted, cut after 40 characters, and bytes
// that are not printable written as \xNN (a zero byte would cut the
// message).
std::string QuotedWord(std::string_view word);

// The lines of a text, one by one (a carriage return before a line end is
// dropped), and the words of a line, separated by blanks, tabs and the
// other white space; a zero byte is no separator, so it shows in its word.
class NumberTextLines {
 public:
  explicit NumberTextLines(std::string_view text) : text_(text) {}
  // The next line, without its line end; false at the end of the text.
  bool Next(std::string_view& line);
  // The one-based number of the line Next gave last.
  int Number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  int number_ = 0;
};
std::vector<std::string_view> LineWords(std::string_view line);

// "line 51 holds \"n/a\", which is not a number": where a file of numbers
// stops being one.
std::string LineWordProblem(int line, std::string_view word, const std::string& why);

// A text of numbers, one per line, read whole into values: blank lines are
// passed over, every other line holds one word, a decimal number a float
// holds. Returns empty, or (values untouched) the first fault with its line
// and word.
std::string ReadNumberPerLine(std::string_view text, std::vector<float>& values);

// The same, for values that must rise from line to line (a grid): a value
// not above the one before it is named with its line too.
std::string ReadRisingNumberPerLine(std::string_view text, std::vector<float>& values);
