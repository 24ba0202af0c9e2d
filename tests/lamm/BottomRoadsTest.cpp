// The solver's bottom on each of its roads as the bottom crosses the level
// at which back-diffusion from it is judged negligible. One species (4.5 S,
// 6e-7 cm^2/s) at 60,000 rpm, data to 7.13 cm, 12 scans every 900 s: the
// equilibrium it would reach leaves a ten-thousandth of the loading at
// 7.13 cm for a bottom near 7.2 cm. Where a road judges the bottom by that
// level, the closed and the open bottom are mixed through the band below
// it; taken hard, the switch made the model jump by the back-diffusion it
// cut off. The table has a case for every road the solver names, so a new
// road must come with its own.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "lamm/CLammIdeal.h"
#include "lamm/LammSetupFixture.h"
#include "support/TestSupport.h"

namespace bottom_roads {

using Road = CLammIdeal::BottomRoad;

constexpr double kRoadS = 4.5, kRoadD = 6e-7;  // S, cm^2/s
constexpr float kRoadRpm = 60000.0f;

struct RoadCase {
  Road road;
  const char* what;
  std::function<void(CLammIdeal&)> setUp;
  bool fixedSteps = false;  // time steps of 20 s, however the method is chosen
};

// A solver whose time steps stay fixed where the method choice would
// control them.
class FixedStepSolver : public CLammIdeal {
 public:
  void ChooseMethod() override {
    CLammIdeal::ChooseMethod();
    FixedTimeStep = 1;
    MaxChangePerStep = 20.0;  // the step itself where it is fixed
  }
};

class BottomRoadsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    data.Meniscus = 5.9;
    data.Bottom = 7.13;  // the output radii end at the data's last radius
    data.LeftFitLimit = 5.95f;
    data.RightFitLimit = 7.13f;
    data.MakeScans(12, kRoadRpm, 900, 900);
  }

  // The open bottom's share of the species with the bottom at b.
  double ShareAt(double b) {
    data.Bottom = b;
    CLammIdeal l;
    data.Configure(l, kRoadS, kRoadD);
    return l.OpenBottomShare(kRoadS, kRoadD);
  }

  // The bottom where the share reaches `share` (0: where it leaves 0).
  double BottomAtShare(double share) {
    double closed = 7.15, open = 7.3;
    EXPECT_EQ(ShareAt(closed), 0.0);
    EXPECT_EQ(ShareAt(open), 1.0);
    for (int k = 0; k < 60; ++k) {
      const double mid = 0.5 * (closed + open);
      const double x = ShareAt(mid);
      (share == 0 ? x > 0 : x >= share) ? open = mid : closed = mid;
    }
    return open;
  }

  std::vector<float> ModelAt(const RoadCase& c, double b) {
    data.Bottom = b;
    std::unique_ptr<CLammIdeal> solver =
        c.fixedSteps ? std::make_unique<FixedStepSolver>() : std::make_unique<CLammIdeal>();
    CLammIdeal& l = *solver;
    data.Configure(l, kRoadS, kRoadD);
    c.setUp(l);
    EXPECT_EQ(l.BottomRoadTaken(), c.road);
    EXPECT_EQ(l.Solve(), 0);
    std::vector<float> rows;
    for (int k = 1; k <= data.ScanCount(); ++k)
      for (int i = 1; i <= data.PointCount(); ++i) rows.push_back(data.Output[k][i]);
    return rows;
  }

  // The rms change of the model (of the loading) as the bottom moves from
  // b - 1e-4 to b + 1e-4 cm.
  double StepAt(const RoadCase& c, double b) {
    const std::vector<float> lower = ModelAt(c, b - 1e-4), upper = ModelAt(c, b + 1e-4);
    double sum = 0.0;
    for (std::size_t i = 0; i < lower.size(); ++i) sum += std::pow(upper[i] - lower[i], 2);
    return std::sqrt(sum / static_cast<double>(lower.size()));
  }

  LammSetupFixture data;
};

// The concentration-dependent run set up as the association variants are
// is a species whose non-ideality is negligible, on fixed time steps: the
// steps that road takes by itself are steered by the profile's changes,
// which make the model rough in the bottom (changes of 2e-5 of the loading
// and more between bottoms 2e-4 cm apart) and would hide the bottom's own
// treatment.
std::vector<RoadCase> RoadCases() {
  static const float starts[] = {0, 0}, rpms[] = {0, kRoadRpm}, accelerations[] = {0, 2000};
  return {
      {Road::Automatic, "automatic grid", [](CLammIdeal&) {}},
      {Road::ConcentrationDependence, "non-ideality",
       [](CLammIdeal& l) {
         l.SetConcentrationDependence(1, 0, 0, 0, 0, 0, 4.5f, 0, 6e-7f, 0, 0, 1.0f, 1, -8, -8, 1, 1,
                                      3.3, 0, 0, 4.5f, 0, 0, 6e-7f, 0, 0, 0, 0);
       },
       true},
      // The non-ideal species the discrete models reach, on the steps its
      // road takes by itself: steered by the profile's changes, they made
      // the model step by 2e-5 of the loading between bottoms 2e-4 cm apart.
      {Road::ConcentrationDependence, "non-ideal species on its own steps",
       [](CLammIdeal& l) {
         l.SetSelfAssociation(0, 1, 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, -3, -3, 1, 1,
                              3.3, 0, 0, kRoadS, kRoadD, 1.0);
       }},
      {Road::SpeedSchedule, "speed schedule",
       [](CLammIdeal& l) { l.LoadSpeedSchedule(1, starts, rpms, accelerations, 0); }},
      {Road::Forced, "back-diffusion cut off untested",
       [](CLammIdeal& l) { l.ForceBackDiffusionCut = 1; }},
      {Road::ShutOffKept, "back-diffusion kept", [](CLammIdeal& l) { l.BackDiffusionShutOff = 0; }},
      {Road::GridByHand, "grid size by hand", [](CLammIdeal& l) { l.AutoGridSize = 0; }},
      {Road::LoadingPattern, "band loading", [](CLammIdeal& l) { l.SetBandLoading(1, 0.02f, 0); }},
      {Road::NoDiffusion, "no diffusion",
       [](CLammIdeal& l) {
         l.SetParameters(kRoadS, 0.0, l.Meniscus, l.Bottom, 1.0, l.LeftFitLimit, l.RightFitLimit);
       }},
      {Road::BelowSphere, "f/f0 below 0.5", [](CLammIdeal& l) { l.FrictionalRatio = 0.4f; }},
      {Road::NoSedimentation, "no sedimentation",
       [](CLammIdeal& l) {
         l.SetParameters(0.0, kRoadD, l.Meniscus, l.Bottom, 1.0, l.LeftFitLimit, l.RightFitLimit);
       }},
  };
}

// Every road, at the three places of the band (where the share leaves 0,
// its middle, where it reaches 1): the change of the model over a step of
// the bottom there against the change over the same step 0.01 cm below the
// band. Switched hard at the level, the concentration-dependent and the
// scheduled run changed by 4.9e-6 and 5.0e-6 of the loading where the
// share leaves 0, three times the change below the band and fourteen
// times that above it; mixed, by 3.9e-7 there. The non-ideal species on
// its road's own steps moved by 4.4e-5 where the share leaves 0 and by
// 2.1e-5 below the band while its steps followed the profile's changes;
// planned, by 1.8e-6 below the band.
TEST_F(BottomRoadsTest, TheModelMovesAcrossTheBackDiffusionLevelAsBelowIt) {
  const std::vector<RoadCase> cases = RoadCases();
  std::vector<bool> covered(static_cast<std::size_t>(Road::Count), false);
  const double edge = BottomAtShare(0.0), middle = BottomAtShare(0.5), top = BottomAtShare(1.0);
  ASSERT_LT(edge, middle);
  ASSERT_LT(middle, top);
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    covered[static_cast<std::size_t>(c.road)] = true;
    const double below = StepAt(c, edge - 0.01);
    // Below the band every road's model moves by some 2e-6 of the loading
    // over the step (band loading 4.5e-6); steps steered by the profile's
    // changes moved it by 2.1e-5.
    EXPECT_LE(below, 1e-5) << "the model moves by " << below << " of the loading below the band";
    for (const double b : {edge, middle, top}) {
      const double across = StepAt(c, b);
      EXPECT_LE(across, 2.0 * below + 1e-7)
          << "bottom " << b << " cm: the model moves by " << across << " of the loading, " << below
          << " below the band";
    }
  }
  for (std::size_t k = 0; k < covered.size(); ++k)
    EXPECT_TRUE(covered[k]) << "no case for the bottom road " << k;
}

}  // namespace bottom_roads
