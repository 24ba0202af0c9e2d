// The bottom treatment of the global-array engines as s crosses the level
// where back-diffusion is cut off. A buffer mismatch (with no buffer
// signal) keeps one ideal species on the discrete road of the engines. The
// open bottom and the closed one differ by more than back-diffusion (their
// grids): taken one or the other, the model jumped by the difference of
// their discretisation errors where s (or D, or the meniscus) crossed the
// level. Across the band where both are mixed the model must move as
// smoothly as it does with s elsewhere.

#include <gtest/gtest.h>

#include <vector>

#include "engines/EngineRoadsFixture.h"
#include "models/SimulationErrors.h"
#include "models/TempParameterFile.h"

// Inside the helpers' namespace, so that their names are found without
// opening them to the files compiled after this one.
namespace engine_roads_test {

namespace {

constexpr float kOpeningD = 6.0f;        // 1e-7 cm^2/s
constexpr float kOpeningLoading = 1.0f;  // signal units

class EngineBottomContinuityTest : public RoadsFixture {
 protected:
  void SetUp() override {
    RoadsFixture::SetUp();
    SetupCommonRadialGrid();
    CorrectionOptions.BufferMismatch = BufferMismatchSettingsRecord{};
    CorrectionOptions.BufferMismatch.On = true;
    CorrectionOptions.BufferMismatch.BufferSignal = 0.0;
  }
  void TearDown() override {
    CorrectionOptions.BufferMismatch = BufferMismatchSettingsRecord{};
    RoadsFixture::TearDown();
  }

  static std::vector<float> ModelAt(float s) {
    SetIdealComponent(s, kOpeningD, kOpeningLoading);
    ModelParameters.ComponentOn[NCOMP] = 1;
    ModelParameters.Concentration[NCOMP] = 0.0f;
    return Simulate();
  }

  // The s where the share of the open bottom leaves 0 (rises above 0) or
  // reaches 1, by bisection between a closed and an open s.
  static float EdgeOfBand(bool upper) {
    float closed = 5.0f, open = 20.0f;
    for (int k = 0; k < 60; ++k) {
      const float mid = 0.5f * (closed + open);
      const double share = BackDiffusionOpenShare(mid, kOpeningD * 1e-7);
      (upper ? share >= 1.0 : share > 0.0) ? open = mid : closed = mid;
    }
    return open;
  }
};

// On either algorithm of the engines, at both edges of the band where the
// bottom opens: the change of the model as s moves by 2e-6 of itself
// across the edge, against the change by the same step 5 % below the band
// (closed throughout). Switched there, the fixed grid jumped by 4.4e-5 of
// the loading, 47 times the change elsewhere; the moving hat by 1.2e-6
// (1.6 times). The fixed grid runs with a fixed time step: its adaptive
// step makes the model rough in s by itself (1e-5 of the loading from one
// such step to the next), which would hide the switch.
TEST_F(EngineBottomContinuityTest, ModelHasNoStepWhereTheBottomOpens) {
  for (const bool movingHat : {false, true})
    for (const bool upper : {false, true}) {
      SCOPED_TRACE(testing::Message() << (movingHat ? "moving hat" : "fixed grid")
                                      << (upper ? ", wholly open" : ", opening"));
      LammSolverSettings.MovingFrame = movingHat;
      LammSolverSettings.FixedGrid = !movingHat;
      LammSolverSettings.FixedTimeStep = !movingHat;
      ASSERT_EQ(BackDiffusionOpenShare(5.0, kOpeningD * 1e-7), 0.0);
      ASSERT_EQ(BackDiffusionOpenShare(20.0, kOpeningD * 1e-7), 1.0);
      const float edge = EdgeOfBand(upper), lowest = EdgeOfBand(false);
      const auto step = [](float s) {
        const float ds = 1e-6f * s;
        return RmsDifference(ModelAt(s - ds), ModelAt(s + ds));
      };
      const double across = step(edge), elsewhere = step(0.95f * lowest);
      ASSERT_GT(elsewhere, 0.0);
      EXPECT_LT(across, 1.5 * elsewhere)
          << "s " << edge << " S: the model moves by " << across / kOpeningLoading
          << " of the loading across the edge, " << elsewhere / kOpeningLoading
          << " below the band";
      EXPECT_TRUE(LogLinesWith("ERROR").empty());
    }
}

}  // namespace

}  // namespace engine_roads_test
