#include "models/UndeterminedValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "numerics/LinearSolvers.h"

namespace {

// Two values trade against each other when their estimates are correlated
// beyond kTradeOffCorrelation and neither is fixed to better than
// kUndeterminedError of its value by the data's noise; or at any error when
// correlated beyond kSameEffectCorrelation (only a combination of them
// counts).
constexpr double kTradeOffCorrelation = 0.9;
constexpr double kUndeterminedError = 0.1;
constexpr double kSameEffectCorrelation = 0.9999;
constexpr int kJudgedSpecies = 4;
// A standard error of a floated value beyond this many times the value
// leaves it open: changed by its own size, the value moves chi-square by
// no more than one noise variance. The rule of the species' values and of
// every value judged against itself.
constexpr double kValueUndeterminedError = 1.0;
// An offset of the signal is open where its standard error exceeds this
// many spans of the signal.
constexpr double kOffsetUndeterminedSpans = 1.0;
// An allowed range is open where the standard error exceeds this many
// widths of it.
constexpr double kRangeUndeterminedWidths = 1.0;

// The standard error of the value at used position a (1-based among the
// values that change the model), relative to the value (alpha is scaled to
// it), or absolute for a value at 0 (alpha is taken per absolute change
// there).
double StandardError(const OneBasedMatrix<double>& alpha, const OneBasedMatrix<double>& inverse,
                     const std::vector<int>& used, double noiseVariance, int a) {
  const int i = used[static_cast<std::size_t>(a - 1)];
  return std::sqrt(noiseVariance * inverse[a][a] / alpha[i][i]);
}

// The species of a discrete model whose floated values the data do not
// fix: a value (its s, M or D, or a loading the optimiser moves) that, let
// the others follow, can change by its own size while chi-square moves by
// less than a noise variance. A small species beside the main one, or one
// the data lack, sits in such a flat valley: the simplex moves it by a
// fraction of a per cent, Levenberg-Marquardt may carry its mass anywhere
// along it, and either end is said as a result. A species every floated
// value of which is so is named as a whole, else the values that are.
// A value that does not change the model at all counts with the species as
// not determined (it is told of itself besides). errors holds the standard
// error of each position (1-based, relative), and changes whether it
// changes the model.
void UndeterminedSpecies(const std::vector<JudgedValue>& values, const std::vector<double>& errors,
                         const std::vector<bool>& changes, std::vector<std::string>& found) {
  std::array<int, kJudgedSpecies + 1> floated{}, loose{}, moving{};
  std::array<std::string, kJudgedSpecies + 1> named;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int species = values[k].species;
    if (species < 1 || species > kJudgedSpecies) continue;
    const auto s = static_cast<std::size_t>(species);
    ++floated[s];
    if (!(errors[k] > kValueUndeterminedError)) continue;
    ++loose[s];
    if (changes[k]) ++moving[s];
    named[s] += (named[s].empty() ? "" : ", ") + values[k].name;
  }
  for (std::size_t s = 1; s <= kJudgedSpecies; ++s) {
    // Values that change nothing alone are told of as such.
    if (loose[s] == 0 || (moving[s] == 0 && loose[s] < floated[s])) continue;
    const bool several = loose[s] > 1;
    const std::string change = std::string(" by ") + (several ? "their" : "its") +
                               " own size moves the rmsd less than the noise (no result)";
    if (loose[s] == floated[s])
      found.push_back("species " + std::to_string(s) +
                      " is not determined by the data: changing its " + named[s] + change);
    else
      found.push_back(named[s] + (several ? " are" : " is") +
                      " not determined by the data: changing " + (several ? "them" : "it") +
                      change);
  }
}

// Why the data leave a value of no species open, given its standard error
// at the end (relative to the value, absolute for a value at 0); empty
// where they fix it.
std::string LooseValue(const JudgedValue& judged, double error) {
  const double magnitude = std::fabs(static_cast<double>(judged.value));
  const double absolute = judged.value != 0.0f ? error * magnitude : error;
  if (!std::isfinite(absolute)) return {};
  // Each number as the value is shown, with its unit and sign.
  const auto shown = [&](double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3g", x * judged.shown);
    return text + judged.unit;
  };
  const std::string standardError = "its standard error, " + shown(absolute) + ", exceeds ";
  switch (judged.rule) {
    case OpenWhen::ErrorExceedsRange:
      if (!(judged.width > 0.0)) return {};
      return absolute > kRangeUndeterminedWidths * judged.width
                 ? standardError + "its allowed range, " + shown(judged.width) + " wide"
                 : std::string();
    case OpenWhen::ErrorExceedsSpan:
      return judged.width > 0.0 && absolute > kOffsetUndeterminedSpans * judged.width
                 ? standardError + "the span of the signal, " + shown(judged.width)
                 : std::string();
    case OpenWhen::ErrorExceedsValue:
      break;
  }
  if (judged.value == 0.0f || !(error > kValueUndeterminedError)) return {};
  return standardError + "its value, " + shown(judged.value);
}

}  // namespace

std::vector<std::string> UndeterminedValues(const OneBasedMatrix<double>& alpha, int n,
                                            double noiseVariance,
                                            const std::vector<JudgedValue>& values,
                                            const std::function<bool(int)>& setByTheModel) {
  std::vector<std::string> found;
  if (static_cast<int>(values.size()) < n) return found;
  const auto nameOf = [&](int position) {
    return values[static_cast<std::size_t>(position - 1)].name;
  };
  std::vector<int> used, unchanging;  // positions that change the model, and that do not
  for (int i = 1; i <= n; ++i) {
    if (!std::isfinite(alpha[i][i])) return found;
    if (alpha[i][i] > 0.0) {
      used.push_back(i);
    } else if (!setByTheModel(i)) {
      unchanging.push_back(i);
      found.push_back(nameOf(i) + " does not change the model: it is not determined by the data");
    }
  }
  const int m = static_cast<int>(used.size());
  if (m < 1) return found;
  // The correlation matrix of the columns, and its inverse: the
  // correlations of the estimates.
  OneBasedMatrix<double> r(1, m, 1, m), inverse(1, m, 1, m);
  for (int a = 1; a <= m; ++a)
    for (int b = 1; b <= m; ++b) {
      const int i = used[static_cast<std::size_t>(a - 1)],
                j = used[static_cast<std::size_t>(b - 1)];
      r[a][b] = alpha[i][j] / std::sqrt(alpha[i][i] * alpha[j][j]);
    }
  OneBasedArray<int> index(1, m);
  double sign = 0.0;
  OneBasedMatrix<double> lu = r;
  dludcmp(lu.get(), m, index.data(), sign);
  bool invertible = true;
  for (int b = 1; b <= m && invertible; ++b) {
    OneBasedArray<double> column(1, m);
    for (int a = 1; a <= m; ++a) column[a] = a == b ? 1.0 : 0.0;
    dlusubst(lu.get(), m, index.data(), column.data());
    for (int a = 1; a <= m; ++a) {
      inverse[a][b] = column[a];
      invertible = invertible && std::isfinite(column[a]);
    }
  }
  for (int a = 1; a <= m; ++a)
    for (int b = a + 1; b <= m; ++b) {
      // Without a usable inverse the columns themselves are compared.
      const double c = invertible && inverse[a][a] > 0.0 && inverse[b][b] > 0.0
                           ? inverse[a][b] / std::sqrt(inverse[a][a] * inverse[b][b])
                           : r[a][b];
      const bool loose =
          invertible &&
          std::min(StandardError(alpha, inverse, used, noiseVariance, a),
                   StandardError(alpha, inverse, used, noiseVariance, b)) > kUndeterminedError;
      if (!(std::fabs(c) > kSameEffectCorrelation ||
            (loose && std::fabs(c) > kTradeOffCorrelation)))
        continue;
      found.push_back(nameOf(used[static_cast<std::size_t>(a - 1)]) + " and " +
                      nameOf(used[static_cast<std::size_t>(b - 1)]) +
                      " trade against each other: the data do not determine them apart");
    }
  if (!invertible) return found;
  // Every value's standard error (a value that changes nothing has none it
  // could be told from: an infinite one).
  std::vector<double> errors(static_cast<std::size_t>(n), HUGE_VAL);
  std::vector<bool> changes(static_cast<std::size_t>(n), false);
  for (int a = 1; a <= m; ++a) {
    const auto k = static_cast<std::size_t>(used[static_cast<std::size_t>(a - 1)] - 1);
    errors[k] = StandardError(alpha, inverse, used, noiseVariance, a);
    changes[k] = true;
  }
  std::vector<JudgedValue> judged(values.begin(), values.begin() + n);
  // Values set by the model belong to no judgement.
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    if (!changes[k] && std::find(unchanging.begin(), unchanging.end(), i) == unchanging.end())
      judged[k].species = -1;
  }
  UndeterminedSpecies(judged, errors, changes, found);
  for (int a = 1; a <= m; ++a) {
    const auto k = static_cast<std::size_t>(used[static_cast<std::size_t>(a - 1)] - 1);
    if (judged[k].species != 0) continue;
    const std::string loose = LooseValue(judged[k], errors[k]);
    if (!loose.empty())
      found.push_back(judged[k].name + " is not determined by the data: " + loose);
  }
  return found;
}
