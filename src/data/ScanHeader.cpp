#include "data/ScanHeader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace {

// Five significant digits: what a header that no file wrote is taken to
// hold of its w^2t.
constexpr double kFiveDigits = 5e-5;
// Zeros at the end of the written digits count down to this many.
constexpr int kFewestPaddedDigits = 4;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

double WrittenRounding(std::string_view word) {
  std::size_t at = 0;
  if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
  // The digits of the significand, and how many stand before its point.
  std::string digits;
  int beforePoint = -1;
  for (; at < word.size(); ++at) {
    if (IsDigit(word[at])) {
      digits += word[at];
    } else if (word[at] == '.' && beforePoint < 0) {
      beforePoint = static_cast<int>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return 0.0;
  if (beforePoint < 0) beforePoint = static_cast<int>(digits.size());
  long exponent = 0;
  if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
    ++at;
    const bool negative = at < word.size() && word[at] == '-';
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
    if (at >= word.size()) return 0.0;
    for (; at < word.size() && IsDigit(word[at]); ++at)
      exponent = std::min(exponent * 10 + (word[at] - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  if (at != word.size()) return 0.0;
  // The last digit that counts: zeros at the end are padding down to the
  // fewest digits a writer pads to, and a value of 0 counts every digit.
  const int count = static_cast<int>(digits.size());
  const std::size_t first = digits.find_first_not_of('0');
  int last = count - 1;
  if (first != std::string::npos) {
    const std::size_t lastNonzero = digits.find_last_not_of('0');
    const int fewest = std::min(count - 1, static_cast<int>(first) + kFewestPaddedDigits - 1);
    last = std::max(static_cast<int>(lastNonzero), fewest);
  }
  // The digit at index i stands for 10^(beforePoint - 1 - i + exponent).
  return 0.5 * std::pow(10.0, static_cast<double>(beforePoint - 1 - last + exponent));
}

double Omega2tRoundingOf(const ScanHeader& header) {
  if (header.Omega2tWrittenRounding > 0.0) return header.Omega2tWrittenRounding;
  return kFiveDigits * std::fabs(header.Omega2t);
}

bool HasTimeStampTag(const std::string& description) {
  return description.find("[TIMESTAMP CORRECTED") != std::string::npos ||
         description.find("[T OK]") != std::string::npos;
}
