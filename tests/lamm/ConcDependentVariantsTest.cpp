// The concentration-dependent road's variants as a fit sees them: a step
// of a millionth of s, D, the meniscus or the bottom must move the model
// by the change of the solution, not by a change of the time steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "lamm/CLammIdeal.h"
#include "lamm/LammSetupFixture.h"
#include "support/TestSupport.h"

namespace conc_dependent_variants {

constexpr double kVariantS = 4.5, kVariantD = 5.5e-7;  // S, cm^2/s
constexpr float kVariantRpm = 60000.0f;

struct Values {
  double s = kVariantS, D = kVariantD, meniscus = 5.9, bottom = 7.2;
};

struct Variant {
  const char* what;
  std::function<void(CLammIdeal&, const Values&)> setUp;
};

class ConcDependentVariantsTest : public HeadlessTest {
 protected:
  std::vector<float> ModelAt(const Variant& v, const Values& x) {
    // The output radii stay where they are as the cell's ends move.
    LammSetupFixture data;
    data.Meniscus = 5.9;
    data.Bottom = 7.2;
    data.LeftFitLimit = 5.95f;
    data.RightFitLimit = 7.13f;
    data.MakeScans(6, kVariantRpm, 1200, 1200);
    data.Meniscus = x.meniscus;
    data.Bottom = x.bottom;
    CLammIdeal l;
    data.Configure(l, x.s, x.D);
    v.setUp(l, x);
    l.DefaultGridSize = 300;  // a coarse grid: the steps are what is tested
    EXPECT_EQ(l.Solve(), 0);
    std::vector<float> rows;
    for (int k = 1; k <= data.ScanCount(); ++k)
      for (int i = 1; i <= data.PointCount(); ++i)
        if (data.Radii[i] >= 5.95f && data.Radii[i] <= 7.13f) rows.push_back(data.Output[k][i]);
    return rows;
  }
};

// The largest change of any model value from a to b, of the loading (1).
double LargestChange(const std::vector<float>& a, const std::vector<float>& b) {
  double largest = 0.0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    largest = std::max(largest, std::fabs(static_cast<double>(b[i]) - a[i]));
  return largest;
}

// The largest departure of the model at the middle of three equal steps
// from the mean of its neighbours: what one step's change holds beyond its
// share of a smooth change.
double LargestBend(const std::vector<float>& a, const std::vector<float>& b,
                   const std::vector<float>& c) {
  double largest = 0.0;
  for (std::size_t i = 0; i < std::min({a.size(), b.size(), c.size()}); ++i)
    largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - 2.0 * b[i] + c[i]));
  return largest;
}

// Every reachable variant that is not the single species (covered with the
// bottom's roads): s, D and the bottom move the model by less than 1e-5 of
// the loading a step, and no step's change departs from a smooth change by
// that much (the meniscus moves every boundary with it, some 6e-5 a step).
// On the steps steered by the profile's changes the two species bent by up
// to 9.9e-5 (meniscus) and 7.4e-5 (bottom, a change of 3.0e-5), the
// scheduled run changed by 4.9e-5 (s) and 5.7e-5 (D) and bent by up to
// 2.4e-4; planned, the changes are 2.0e-6 and 2.9e-6 (s) and below 3e-7
// (D, bottom), the bends at the output's rounding (6e-8).
TEST_F(ConcDependentVariantsTest, AStepOfAMillionthMovesTheModelSmoothly) {
  const Variant variants[] = {
      {"two species",
       [](CLammIdeal& l, const Values& x) {
         const double c0[] = {0, 0.7, 0.3, 0}, s[] = {0, x.s, 8.0, 0}, D[] = {0, x.D, 4e-7, 0},
                      w[] = {0, 1, 1, 1};
         l.SetSelfAssociation(0, 0, 1, 0, 1, 3, c0, s, D, w, -3, -3, 1, 1, 3.3, 0, 0, x.s, x.D,
                              0.7);
       }},
      {"speed schedule",
       [](CLammIdeal& l, const Values& x) {
         static const float starts[] = {0, 0}, rpms[] = {0, kVariantRpm},
                            accelerations[] = {0, 2000};
         l.LoadSpeedSchedule(1, starts, rpms, accelerations, 0);
         l.SetSelfAssociation(0, 1, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, -3, -3, 1, 1,
                              3.3, 0, 0, x.s, x.D, 1.0);
       }},
  };
  struct Parameter {
    const char* name;
    double Values::*value;
    bool bounded;  // the change itself is held to the bound
  };
  const Parameter parameters[] = {{"s", &Values::s, true},
                                  {"D", &Values::D, true},
                                  {"meniscus", &Values::meniscus, false},
                                  {"bottom", &Values::bottom, true}};
  for (const Variant& v : variants) {
    // Every parameter's three steps start from the same model.
    const std::vector<float> base = ModelAt(v, Values{});
    for (const Parameter& p : parameters) {
      SCOPED_TRACE(::testing::Message() << v.what << ", " << p.name);
      std::vector<std::vector<float>> models{base};
      for (int step = 1; step < 3; ++step) {
        Values x;
        x.*p.value *= 1 + step * 1e-6;
        models.push_back(ModelAt(v, x));
      }
      const double change = LargestChange(models[0], models[1]);
      const double bend = LargestBend(models[0], models[1], models[2]);
      if (p.bounded) {
        EXPECT_LT(change, 1e-5);
      }
      EXPECT_LT(bend, 1e-5);
    }
  }
}

}  // namespace conc_dependent_variants
