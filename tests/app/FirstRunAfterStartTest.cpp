// The first Run of a model in a session computes what every later Run of it
// computes. A session starts without a distribution plot, and the first
// build of that plot offers grid limits of its own.
#include <gtest/gtest.h>

#include <string>

#include "app/WindowRunFixture.h"
#include "app/models/ModelCommands.h"
#include "display/DistributionPlot.h"
#include "state/DistributionSettingsRecords.h"

namespace {

class FirstRunAfterStartTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    // As at the program start: no distribution plot has been built yet.
    display::ClearDistributionPlots();
  }
  void Enter(const std::string& command) {
    for (const ModelCommandEntry& e : ModelCommandEntries())
      if (command == e.name) window.OnCommand(e.id);
  }
};

// The non-ideal c(s) model entered first in a session: both Runs give the
// same rmsd, and neither warns of a species at s <= 0 that its solver
// cannot compute.
TEST_F(FirstRunAfterStartTest, NonidealCsRunsAlikeWithoutASpeciesAtZeroS) {
  LoadVelocityScans(3, 41, 0.025, {{4.0, 6e-7, 0.6}});
  Enter("CmNonidealCS");
  ASSERT_EQ(ModelSelection.Kind, ModelKind::NonidealCS);
  EXPECT_GT(DistributionSettings.Smin, 0.0f);
  backend().ClearLog();
  const float first = Run();
  const float second = Run();
  EXPECT_GT(first, 0.0f);
  EXPECT_EQ(first, second);
  EXPECT_EQ(LogLinesWith("s <= 0 models are not implemented").size(), 0u)
      << testing::PrintToString(LogLinesWith("box"));
}

}  // namespace
