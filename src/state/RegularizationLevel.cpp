/*
 * Returns the reason why a level is unusable, or an empty string: 0, 0.68 and 1.5 all pass.
 */
#include "state/RegularizationLevel.h"

#include <cmath>

std::string RegularizationLevelWithoutMeaning(double p) {
  const char* meanings =
      "(0 to 0.5 or 1: no regularization; above 0.5 and below 1: the confidence level; above 1: "
      "the chi-square ratio to reach)";
  if (std::isnan(p)) return std::string("is not a number: it has no meaning ") + meanings;
  if (p < 0.0) return std::string("is negative: it has no meaning ") + meanings;
  // Negative infinity has already returned as negative, so only positive infinity is reported
  // here.
  if (std::isinf(p))
    return std::string("is infinite: no regularization reaches it, and it has no meaning ") +
           meanings;
  return {};
}
