// Taking the fitted systematic noise out of the raw data leaves the
// residuals as they were, and putting the time-invariant part back restores
// the data.
#include <gtest/gtest.h>

#include <cmath>

#include "app/ProgramStartLinks.h"
#include "app/commands/NoiseCommands.h"
#include "app/window/MainWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "models/FitOutcomeChecks.h"
#include "state/FitOutcome.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "support/TestSupport.h"

namespace {

// Three made-up scans of 40 points stand in for a fit's outcome: noise values are set by hand, the
// fitted flags switched on and the result stamped, so the commands can run without a fit. The
// vectors original and residuals keep the state before a command. They are zero-based and run scan
// by scan, so point k of scan i (both from 1) sits at (i - 1) * 40 + k - 1.
class NoiseCommandsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WireAsTheProgramStartDoes(window);
    // The scans are of no reader's kind: the common grid is the scans' own
    // radii, whatever file an earlier test read.
    savedReaderOptions_ = ScanReaderOptions;
    ScanReaderOptions = ScanReaderOptionsRecord{};
    FreeDataSet();
    AllocScanSlots(3);
    auto& d = ScanDataSet;
    d.NFILES = 3;
    for (int i = 1; i <= 3; ++i) {
      d.ScanPointCount[i] = 40;
      d.ScanRadius[i].Resize(1, 40);
      d.ScanSignal[i].Resize(1, 40);
      d.ScanModel[i].Resize(1, 40);
      d.ScanResiduals[i].Resize(1, 40);
      for (int k = 1; k <= 40; ++k) {
        d.ScanRadius[i][k] = 6.0f + 0.025f * static_cast<float>(k - 1);
        d.ScanSignal[i][k] = std::sin(0.3f * k + i) + 0.1f * i;
        // Model and signal differ by up to 0.01, so the residuals are not zero and a command that
        // changed only one of the two would be noticed.
        d.ScanModel[i][k] = d.ScanSignal[i][k] - 0.01f * std::cos(1.7f * k);
      }
      d.ScanFirstFitIndex[i] = 1;
      d.ScanLastFitIndex[i] = 40;
      d.ScanTimeOrder[i] = i;
    }
    // The scans must be filled before this call, and the noise loop below needs the CommonGridSize
    // it leaves.
    SetupCommonRadialGrid();
    auto& g = CommonRadialGrid;
    for (int k = 1; k <= g.CommonGridSize; ++k) g.TINoise[k] = 0.05f * std::sin(0.2f * k);
    for (int i = 1; i <= 3; ++i) g.RINoise[i] = 0.1f * i;
    // The noise a fit found.
    FitControl.TINoiseFitted = true;
    ModelParameters.RINoiseFitted = true;
    StampResultOfModelInForce();
    // Taken last, from the finished scans, as the reference for each test.
    original = Snapshot(&ScanDataSetRecord::ScanSignal);
    residuals = Residuals();
  }
  void TearDown() override {
    FitControl.TINoiseFitted = false;
    ModelParameters.RINoiseFitted = false;
    FitOutcome = FitOutcomeRecord{};
    FreeDataSet();
    ScanReaderOptions = savedReaderOptions_;
    HeadlessTest::TearDown();
  }
  ScanReaderOptionsRecord savedReaderOptions_;
  std::vector<float> Snapshot(ScanArrays ScanDataSetRecord::*arrays) {
    std::vector<float> v;
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 40; ++k) v.push_back((ScanDataSet.*arrays)[i][k]);
    return v;
  }
  // Recomputed from signal and model instead of read from ScanResiduals, so the check does not
  // depend on a command refreshing that array.
  std::vector<float> Residuals() {
    std::vector<float> v;
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 40; ++k)
        v.push_back(ScanDataSet.ScanSignal[i][k] - ScanDataSet.ScanModel[i][k]);
    return v;
  }
  MainWindow window{"w"};
  std::vector<float> original, residuals;
};

}  // namespace

TEST_F(NoiseCommandsTest, SubtractingKeepsResidualsAndRestoringTheTimeInvariantPartUndoesIt) {
  FitControl.TINoiseFitted = true;
  ModelParameters.RINoiseFitted = true;
  CmSubtractAllSystematicNoise(window);
  const auto after = Residuals();
  // Subtraction in float rounds, hence a tolerance here and not equality.
  for (std::size_t n = 0; n < after.size(); ++n) EXPECT_NEAR(after[n], residuals[n], 1e-5f);
  // Scan 3 lost its RI offset 0.3 and the TI noise everywhere.
  EXPECT_NEAR(ScanDataSet.ScanSignal[3][1] - original[80], -0.3f - 0.05f * std::sin(0.2f), 1e-5f);
  // Only the time-invariant part returns. The offset of each scan stays out, so scan 3 remains 0.3
  // below its original, which the loop writes as 0.1 * (i + 1) with i = 2.
  CmRestoreTINoise(window);
  const auto restored = Snapshot(&ScanDataSetRecord::ScanSignal);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 40; ++k)
      EXPECT_NEAR(restored[i * 40 + k], original[i * 40 + k] - 0.1f * (i + 1), 1e-5f);
  EXPECT_EQ(LogLinesWith("for presentation purpose").size(), 1u);
}

TEST_F(NoiseCommandsTest, TimeInvariantNoiseComesBackBitForBitAndNothingHappensUnfitted) {
  FitControl.TINoiseFitted = true;
  ModelParameters.RINoiseFitted = false;
  // Without RI noise the command for all systematic noise does nothing.
  CmSubtractAllSystematicNoise(window);
  EXPECT_EQ(Snapshot(&ScanDataSetRecord::ScanSignal), original);
  CmSubtractTINoise(window);
  EXPECT_NE(Snapshot(&ScanDataSetRecord::ScanSignal), original);
  CmRestoreTINoise(window);
  // Exact equality is meant: in float, subtracting a value and adding it again may miss the start
  // by a rounding step.
  EXPECT_EQ(Snapshot(&ScanDataSetRecord::ScanSignal), original);
  // The signal is back at the original here, so a subtraction carried out in spite of the cleared
  // flag would show.
  FitControl.TINoiseFitted = false;
  CmSubtractTINoise(window);
  EXPECT_EQ(Snapshot(&ScanDataSetRecord::ScanSignal), original);
}
