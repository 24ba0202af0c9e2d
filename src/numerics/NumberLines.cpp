/*
 * Splits text into lines and words, and accepts a word as a number only when the syntax check
 * consumes it to its last character. The one-per-line readers take lines from NumberTextLines, cut
 * them with LineWords and judge the first word with FloatWordProblem, which rests on
 * WholeDecimalWord as the int and non-finite variants do. Conversion comes after the syntax check,
 * so the C library never decides where a number ends. Faults travel as strings, empty meaning
 * success, and a failed read leaves its output argument alone.
 */
#include "numerics/NumberLines.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// Gives 0 when at lies at or past the end, so callers may pass the index after a point or sign
// without checking it first.
std::size_t DigitRunAt(std::string_view word, std::size_t at) {
  std::size_t n = 0;
  while (at + n < word.size() && word[at + n] >= '0' && word[at + n] <= '9') ++n;
  return n;
}

// The C library's conversion in the C locale (newlocale's "C" cannot fail;
// should it, the process's is taken).
double ConvertInCLocale(const std::string& number) {
  // Created on the first call and reused afterwards, so a long file does not build a locale for
  // each number.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return c != static_cast<locale_t>(nullptr) ? strtod_l(number.c_str(), nullptr, c)
                                             : std::strtod(number.c_str(), nullptr);
}

bool IsWordSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one value per line into values; rising asks each to lie above the
// one before it.
std::string ReadPerLine(std::string_view text, std::vector<float>& values, bool rising) {
  // Collected apart from values, so that a fault on a late line leaves the caller's vector as it
  // was.
  std::vector<float> read;
  NumberTextLines lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    const std::vector<std::string_view> words = LineWords(line);
    if (words.empty()) continue;
    float value = 0.0f;
    // The first word is judged before the words are counted: "7,82 5" is reported as a bad number,
    // not as a surplus word.
    if (const std::string why = FloatWordProblem(words[0], value); !why.empty())
      return LineWordProblem(lines.Number(), words[0], why);
    if (words.size() > 1)
      return LineWordProblem(lines.Number(), words[1],
                             "a word after its number, where the file holds one number per line");
    // Compares the rounded floats, not the text: 1.00000001 after 1 becomes the same float and is
    // refused as not rising.
    if (rising && !read.empty() && !(value > read.back())) {
      char before[32];
      std::snprintf(before, sizeof before, "%g", static_cast<double>(read.back()));
      return LineWordProblem(lines.Number(), words[0],
                             std::string("which is not above the value ") + before +
                                 " before it: the values must rise from line to line");
    }
    read.push_back(value);
  }
  values = std::move(read);
  return {};
}

}  // namespace

bool WholeDecimalWord(std::string_view word, double& value) {
  // The index at moves past each part in turn and must end at the word's size. "-1.5e3" takes it
  // to 1 after the sign, 2 after the digits, 4 after the fraction and 6 after the exponent, which
  // is the whole word; "7.82x" stops at 4 of 5.
  std::size_t at = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
  std::size_t mantissaDigits = DigitRunAt(word, at);
  at += mantissaDigits;
  if (at < word.size() && word[at] == '.') {
    const std::size_t fraction = DigitRunAt(word, at + 1);
    // Digits on both sides of the point count together, so "5." and ".5" pass while a lone "." has
    // none and fails.
    mantissaDigits += fraction;
    at += 1 + fraction;
  }
  if (mantissaDigits == 0) return false;
  if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < word.size() && (word[exponent] == '+' || word[exponent] == '-')) ++exponent;
    const std::size_t digits = DigitRunAt(word, exponent);
    if (digits == 0) return false;
    at = exponent + digits;
  }
  if (at != word.size()) return false;
  // The copy supplies the terminating zero the C conversion needs, which a view into a longer text
  // lacks.
  value = ConvertInCLocale(std::string(word));
  return true;
}

bool WholeIntWord(std::string_view word, int& value) {
  double v = 0.0;
  // An infinity from an overflowing word equals its own trunc, so the range test is what stops it.
  // That test must precede the cast, since converting a double outside the int range is undefined.
  if (!WholeDecimalWord(word, v) || v != std::trunc(v) ||
      !(v >= static_cast<double>(std::numeric_limits<int>::min()) &&
        v <= static_cast<double>(std::numeric_limits<int>::max())))
    return false;
  value = static_cast<int>(v);
  return true;
}

bool WholeDecimalOrNonFiniteWord(std::string_view word, double& value) {
  if (WholeDecimalWord(word, value)) return true;
  const bool negative = !word.empty() && word[0] == '-';
  // The sign is noted before it is removed, and the lambda below captures the shortened word. For
  // nan the sign is dropped.
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
  auto spelt = [word](std::string_view name) {
    if (word.size() != name.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(word[k])) != name[k]) return false;
    return true;
  };
  if (spelt("inf") || spelt("infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  if (spelt("nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

std::string FloatWordProblem(std::string_view word, float& value) {
  double v = 0.0;
  if (!WholeDecimalWord(word, v)) return "which is not a number";
  // Beyond the float range no value is held; a value below its smallest
  // rounds to zero or a denormal, as the conversion gives it.
  if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max())))
    return "which lies beyond the range of the values held (about 3.4e38 in size)";
  value = static_cast<float>(v);
  return {};
}

std::string QuotedWord(std::string_view word) {
  constexpr std::size_t kShown = 40;
  std::string shown = "\"";
  for (std::size_t i = 0; i < word.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      // The unsigned byte keeps values above 0x7F at two digits; a sign-extended char would print
      // eight and be cut by the buffer.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      shown += escaped;
    }
  }
  if (word.size() > kShown) shown += "...";
  return shown + "\"";
}

bool NumberTextLines::Next(std::string_view& line) {
  if (position_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', position_);
  if (end == std::string_view::npos) end = text_.size();
  line = text_.substr(position_, end - position_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // For a last line without a line end this lands one past the size, which the >= test above
  // accepts. A final '\n' yields no extra empty line.
  position_ = end + 1;
  ++number_;
  return true;
}

std::vector<std::string_view> LineWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsWordSeparator(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsWordSeparator(line[at])) ++at;
    // Separators at the end of the line leave at equal to start, and no empty word is added. The
    // words are views and last only as long as the text behind them.
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

std::string LineWordProblem(int line, std::string_view word, const std::string& why) {
  return "line " + std::to_string(line) + " holds " + QuotedWord(word) + ", " + why;
}

std::string ExactDecimal(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  double read = 0.0;
  // 0.1f prints as 0.100000 and reads back equal, so it stays; 1e-7f prints as 0.000000, reads
  // back as 0 and goes on to nine significant digits, enough to identify a float.
  if (!std::isfinite(value) || (WholeDecimalWord(text, read) && static_cast<float>(read) == value))
    return text;
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

std::string ReadNumberPerLine(std::string_view text, std::vector<float>& values) {
  return ReadPerLine(text, values, false);
}

std::string ReadRisingNumberPerLine(std::string_view text, std::vector<float>& values) {
  return ReadPerLine(text, values, true);
}
