// The scratch tracking searches the scans' shifts through the objective
// every fit uses, yet it is no fit of the model: a trial whose value the
// objective cannot take is a failed point of the tool's own search, and
// the note of the last fit stays as that fit left it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/ProgramStartLinks.h"
#include "app/scantools/ScratchTracking.h"
#include "app/window/MainWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "models/FitOutcomeChecks.h"
#include "models/NelderMead.h"
#include "numerics/RandomNumbers.h"
#include "state/FitOutcome.h"
#include "support/TestSupport.h"

namespace {

class ScratchTrackingOutsideAFit : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    WireAsTheProgramStartDoes(window);
    savedReaderOptions_ = ScanReaderOptions;
    ScanReaderOptions = ScanReaderOptionsRecord{};
  }
  void TearDown() override {
    FreeDataSet();
    ScanReaderOptions = savedReaderOptions_;
    HeadlessTest::TearDown();
  }

  // Four scans of a narrow feature on a sloping signal, shifted by 2 microns
  // from scan to scan; the third holds no number around the feature (its
  // readings lost there).
  static void LoadScansWithALostReading() {
    const int scans = 4, points = 2001;
    FreeDataSet();
    AllocScanSlots(scans);
    auto& d = ScanDataSet;
    d.NFILES = scans;
    for (int i = 1; i <= scans; ++i) {
      d.ScanPointCount[i] = points;
      for (auto* a : {&d.ScanRadius, &d.ScanSignal, &d.ScanModel, &d.ScanResiduals})
        (*a)[i].Resize(1, points);
      for (int k = 1; k <= points; ++k) {
        const double r = 6.0 + 0.0005 * (k - 1);
        const double x = (r - 6.5 - 0.0002 * i) / 0.0015;
        const bool lost = i == 3 && k > 950 && k < 1050;
        d.ScanRadius[i][k] = static_cast<float>(r);
        d.ScanSignal[i][k] = lost ? std::numeric_limits<float>::quiet_NaN()
                                  : static_cast<float>(0.3 * std::exp(-x * x) + 0.1 * r + 0.01 * i);
      }
      d.ScanFirstFitIndex[i] = 1;
      d.ScanLastFitIndex[i] = points;
      d.ScanTimeOrder[i] = i;
    }
    SetupCommonRadialGrid();
  }

  // Never shown: the tool runs in the program under its window.
  MainWindow window{"Sedimentation Analysis"};
  ScanReaderOptionsRecord savedReaderOptions_;
};

// Every trial of the tracking that takes the lost readings into its window
// has no value: a failed point of its search (hundreds of them here). A fit's outcome as a fit
// leaves it (converged, one failed evaluation) is the same after the tracking.
TEST_F(ScratchTrackingOutsideAFit, FailedTrialsLeaveTheLastFitsNoteAsItWas) {
  LoadScansWithALostReading();
  SeedClockRandomGenerators(11);
  FitOutcome = FitOutcomeRecord{};
  FitOutcome.FitRan = true;
  NoteFailedEvaluation("singular tridiagonal matrix!");
  const std::string note = FitOutcomeNote();
  double quality = 0.0;
  TrackScratchAt(1001, 21, quality);
  // The search ends at shifts that leave the lost readings out of the
  // window: a value.
  EXPECT_TRUE(std::isfinite(quality)) << quality;
  EXPECT_EQ(FitOutcomeNote(), note);
  EXPECT_EQ(FitOutcome.FailedEvaluations, 1);
  EXPECT_TRUE(FitOutcome.Converged);
  EXPECT_TRUE(FitOutcome.FitRan);
}

}  // namespace
