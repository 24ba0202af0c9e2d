// The rules of what the data leave open at a fit's end, each at its edge:
// a curvature of chi-square whose standard error lies a fifth beyond the
// rule's bound names the value, one a fifth within it names nothing. A
// rule loosened (its bound raised) or tightened fails a row.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/UndeterminedValues.h"
#include "numerics/OneBasedArrays.h"

namespace {

struct JudgedEdgeCase {
  const char* name;
  std::vector<JudgedValue> values;
  // Each value's standard error, relative to the value (absolute for a
  // value at 0); the values' estimates are uncorrelated.
  std::vector<double> errors;
  std::vector<std::string> said;
};
void PrintTo(const JudgedEdgeCase& c, std::ostream* out) {
  *out << c.name;
}

JudgedValue Judged(const char* name, float value, OpenWhen rule = OpenWhen::ErrorExceedsValue,
                   double width = 0.0, int species = 0) {
  JudgedValue v;
  v.name = name;
  v.value = value;
  v.rule = rule;
  v.width = width;
  v.species = species;
  return v;
}

JudgedValue Shown(JudgedValue v, double shown, const char* unit) {
  v.shown = shown;
  v.unit = unit;
  return v;
}

const JudgedEdgeCase kJudgedEdgeCases[] = {
    {"ValueOpen",
     {Judged("f/f0", 2.0f)},
     {1.2},
     {"f/f0 is not determined by the data: its standard error, 2.4, exceeds its value, 2"}},
    {"ValueFixed", {Judged("f/f0", 2.0f)}, {0.8}, {}},
    // Both numbers as the value is shown beside the words: in its unit, with
    // its sign (a mean D stored in 1e-7 cm^2/s, a negative mu2).
    {"ValueOpenInItsUnit",
     {Shown(Judged("mean D", 0.00196f), 1e-7, " cm^2/s")},
     {1.2},
     {"mean D is not determined by the data: its standard error, 2.35e-10 cm^2/s, exceeds its "
      "value, 1.96e-10 cm^2/s"}},
    {"NegativeValueOpen",
     {Shown(Judged("mu2", -2.424f), 1e-14, " cm^4/s^2")},
     {1.2},
     {"mu2 is not determined by the data: its standard error, 2.91e-14 cm^4/s^2, exceeds its "
      "value, -2.42e-14 cm^4/s^2"}},
    // A baseline near zero is judged against the span of the signal, not
    // against itself: an error thirty times its value fixes it.
    {"OffsetOpen",
     {Judged("baseline", 0.002f, OpenWhen::ErrorExceedsSpan, 0.05)},
     {30.0},
     {"baseline is not determined by the data: its standard error, 0.06, exceeds the span of "
      "the signal, 0.05"}},
    {"OffsetFixed", {Judged("baseline", 0.002f, OpenWhen::ErrorExceedsSpan, 0.05)}, {20.0}, {}},
    {"RangeOpen",
     {Judged("bottom", 7.3f, OpenWhen::ErrorExceedsRange, 0.1)},
     {0.12 / 7.3},
     {"bottom is not determined by the data: its standard error, 0.12, exceeds its allowed "
      "range, 0.1 wide"}},
    {"RangeFixed", {Judged("bottom", 7.3f, OpenWhen::ErrorExceedsRange, 0.1)}, {0.08 / 7.3}, {}},
    {"SpeciesOpen",
     {Judged("M2", 5e4f, OpenWhen::ErrorExceedsValue, 0.0, 2),
      Judged("concentration 2", 0.1f, OpenWhen::ErrorExceedsValue, 0.0, 2)},
     {1.2, 1.2},
     {"species 2 is not determined by the data: changing its M2, concentration 2 by their own "
      "size moves the rmsd less than the noise (no result)"}},
    {"SpeciesFixed",
     {Judged("M2", 5e4f, OpenWhen::ErrorExceedsValue, 0.0, 2),
      Judged("concentration 2", 0.1f, OpenWhen::ErrorExceedsValue, 0.0, 2)},
     {0.8, 0.8},
     {}},
    // A value of a species the fit took out of the model is told of as
    // such, not judged.
    {"SpeciesToldOfOtherwise",
     {Judged("M2", 5e4f, OpenWhen::ErrorExceedsValue, 0.0, -1)},
     {1.2},
     {}},
};

class UndeterminedValuesEdgeTest : public ::testing::TestWithParam<JudgedEdgeCase> {};

TEST_P(UndeterminedValuesEdgeTest, NamesAValueBeyondTheRulesBoundOnly) {
  const JudgedEdgeCase& c = GetParam();
  const int n = static_cast<int>(c.values.size());
  // chi-square per relative change: the error is sqrt(variance / alpha).
  constexpr double kVariance = 2.5e-5;
  OneBasedMatrix<double> alpha(1, n, 1, n);
  for (int i = 1; i <= n; ++i) {
    const double error = c.errors[static_cast<std::size_t>(i - 1)];
    alpha[i][i] = kVariance / (error * error);
  }
  const std::vector<std::string> said =
      UndeterminedValues(alpha, n, kVariance, c.values, [](int) { return false; });
  EXPECT_EQ(said, c.said);
}

INSTANTIATE_TEST_SUITE_P(Rules, UndeterminedValuesEdgeTest, ::testing::ValuesIn(kJudgedEdgeCases),
                         [](const ::testing::TestParamInfo<JudgedEdgeCase>& p) {
                           return std::string(p.param.name);
                         });

// A value whose column of the curvature is zero changes nothing of the
// model, unless the model's evaluation sets it itself (a baseline solved
// with the systematic noise).
TEST(UndeterminedValuesTest, AValueThatChangesNothingIsNamedUnlessTheModelSetsIt) {
  OneBasedMatrix<double> alpha(1, 2, 1, 2);
  alpha[1][1] = 4.0;
  const std::vector<JudgedValue> values = {Judged("meniscus", 5.9f), Judged("baseline", 0.0f)};
  EXPECT_EQ(UndeterminedValues(alpha, 2, 1e-6, values, [](int) { return false; }),
            std::vector<std::string>{
                "baseline does not change the model: it is not determined by the data"});
  EXPECT_TRUE(UndeterminedValues(alpha, 2, 1e-6, values, [](int) { return true; }).empty());
}

// Two values whose estimates are correlated: they trade against each other
// where the correlation lies beyond 0.9 and neither is fixed to a tenth of
// itself, or at any error where it lies beyond 0.9999 (only a combination
// of them counts). Each bound is held just beyond and just within itself.
TEST(UndeterminedValuesTest, NamesTwoValuesThatTradeBeyondTheRulesBoundsOnly) {
  constexpr double kVariance = 2.5e-5;
  struct Row {
    const char* name;
    double correlation;  // of the two estimates
    double error;        // each one's standard error, relative to its value
    bool trade;
  };
  const Row rows[] = {
      {"CorrelatedBeyondLoose", 0.92, 0.2, true},
      {"CorrelatedWithinLoose", 0.88, 0.2, false},
      {"CorrelatedFixedJustLoose", 0.95, 0.12, true},
      {"CorrelatedFixedJustTight", 0.95, 0.08, false},
      {"SameEffectTight", 0.99995, 0.001, true},
      {"AlmostSameEffectTight", 0.9998, 0.001, false},
  };
  const std::vector<JudgedValue> values = {Judged("s2", 4.0f), Judged("M2", 5e4f)};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The curvature whose inverse gives these errors and this correlation:
    // for two columns of correlation r the estimates correlate by -r, and
    // each error is sqrt(variance / (alpha_ii (1 - r^2))).
    const double r = row.correlation;
    const double diagonal = kVariance / (row.error * row.error * (1.0 - r * r));
    OneBasedMatrix<double> alpha(1, 2, 1, 2);
    alpha[1][1] = alpha[2][2] = diagonal;
    alpha[1][2] = alpha[2][1] = r * diagonal;
    const std::vector<std::string> said =
        UndeterminedValues(alpha, 2, kVariance, values, [](int) { return false; });
    if (row.trade)
      EXPECT_EQ(said, std::vector<std::string>{"s2 and M2 trade against each other: the data do "
                                               "not determine them apart"});
    else
      EXPECT_TRUE(said.empty()) << said.front();
  }
}

}  // namespace
