/*
 * Cuts words and lines out of an export held in one string and turns them into numbers. Positions
 * are offsets into that text, so a bad word can be traced back to its line. A false return has two
 * meanings that callers must tell apart by problem: empty when nothing was there to read, filled
 * when a word was damaged. Callers therefore pass problem in empty.
 */
#include "tools/DlsExportText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "numerics/NumberLines.h"

namespace dlsexport {

bool Refuse(std::string& reason, const std::string& why) {
  reason = why;
  return false;
}

int LineNumberOf(const std::string& text, std::size_t at) {
  // A position past the end is held to the end, so the count stays inside the text.
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(at, text.size()));
  return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

bool IsSpace(char c) {
  // The cast is needed because isspace is undefined for negative char values, which bytes above
  // 127 can be.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool WordNumber(const std::string& text, std::size_t at, std::string_view word, double& value,
                std::string& problem) {
  double v = 0.0;
  if (WholeDecimalWord(word, v) && std::isfinite(v)) {
    // value is written on success alone, so a caller's default survives a bad word.
    value = v;
    return true;
  }
  problem = LineWordProblem(LineNumberOf(text, at), word, "which is not a number");
  return false;
}

bool ReadNumber(const std::string& text, std::size_t& at, double& value, std::string& problem) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at >= text.size()) return false;
  std::size_t end = at;
  while (end < text.size() && !IsSpace(text[end])) ++end;
  const std::size_t start = at;
  // The position moves on before the word is tested, so it has passed a damaged word too.
  at = end;
  return WordNumber(text, start, std::string_view(text).substr(start, end - start), value, problem);
}

bool ValueAfter(const std::string& text, const std::string& key, char delimiter, double& value,
                std::string& problem) {
  // The first occurrence of the key counts, and the delimiter is sought from the key's own start:
  // one inside the key is found first, and one on a later line is accepted.
  const std::size_t k = text.find(key);
  if (k == std::string::npos) return false;
  std::size_t at = text.find(delimiter, k);
  if (at == std::string::npos) return false;
  ++at;
  return ReadNumber(text, at, value, problem);
}

bool ValueRightAfter(const std::string& text, const std::string& key, double& value,
                     std::string& problem) {
  const std::size_t k = text.find(key);
  if (k == std::string::npos) return false;
  std::size_t at = k + key.size();
  return ReadNumber(text, at, value, problem);
}

std::size_t LineEnd(const std::string& text, std::size_t from) {
  const std::size_t e = text.find('\n', from);
  return e == std::string::npos ? text.size() : e;
}

std::string_view LineFrom(const std::string& text, std::size_t at) {
  // at may equal the text's length, which gives an empty line, but must not exceed it, or substr
  // throws.
  std::string_view line = std::string_view(text).substr(at, LineEnd(text, at) - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool BlankLine(const std::string& text, std::size_t from, std::size_t end) {
  for (std::size_t i = from; i < end; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
  return true;
}

bool TwoColumnLine(std::string_view line, int number, double& x, double& y, std::string& problem) {
  const std::vector<std::string_view> words = LineWords(line);
  if (words.empty()) return false;
  // Begins as a number: a digit after an optional sign and point (a rule
  // of dashes or "-- data --" is text).
  const std::string_view first = words[0];
  // In "-.5" the sign and the point are passed and the 5 makes it a number.
  std::size_t at = first[0] == '+' || first[0] == '-' ? 1 : 0;
  if (at < first.size() && first[at] == '.') ++at;
  if (at >= first.size() || !std::isdigit(static_cast<unsigned char>(first[at]))) return false;
  if (words.size() < 2) {
    problem = "line " + std::to_string(number) + " holds one value where two belong";
    return false;
  }
  float values[2] = {0.0f, 0.0f};
  for (std::size_t k = 0; k < 2; ++k)
    if (const std::string why = FloatWordProblem(words[k], values[k]); !why.empty()) {
      problem = LineWordProblem(number, words[k], why);
      return false;
    }
  // Both values were read as floats, so x and y carry float precision.
  x = values[0];
  y = values[1];
  return true;
}

}  // namespace dlsexport
