/*
 * Checks the rules by which the help wizard turns the state of a fit into numbered messages: 1 for
 * a large overall rmsd, 2 and 3 for large residuals at the two ends of the fit range, 4 and 5 for
 * a fitted meniscus or bottom at its limit, 6 and 7 for a distribution that rises at an end of its
 * grid. The tests run no fit. They write the global records directly, ask HelpWizardFindings for
 * the list of numbers, and compare it, order included. The last test goes through HelpWizard
 * itself and reads the box and the sound back from the log.
 */
#include "app/OptionsFixture.h"
#include "app/run/HelpWizard.h"
#include "app/start/ProgramStart.h"
#include "distributions/StoredDistribution.h"
#include "resources/AppStrings.h"

namespace {

// The helpers fill global records, so a test must call them before it asks for findings. Those
// records count from 1, while the vectors passed in count from 0.
class HelpWizardTest : public OptionsTest {
 protected:
  // One scan whose model differs from its signal by residuals[k] at point
  // k + 1; the fit range is the whole scan.
  static void LoadScan(const std::vector<float>& residuals) {
    const int n = static_cast<int>(residuals.size());
    AllocScanSlots(1);
    ScanDataSetRecord& d = ScanDataSet;
    d.NFILES = 1;
    d.ScanTimeOrder[1] = 1;
    d.ScanPointCount[1] = n;
    d.ScanFirstFitIndex[1] = 1;
    d.ScanLastFitIndex[1] = n;
    d.ScanRadius[1].Resize(1, n);
    d.ScanSignal[1].Resize(1, n);
    d.ScanModel[1].Resize(1, n);
    for (int k = 1; k <= n; ++k) {
      d.ScanRadius[1][k] = 6.0f + 0.01f * static_cast<float>(k);
      d.ScanSignal[1][k] = 0.5f;
      // The signal is flat at 0.5, so the rmsd follows from the residuals alone: a constant 0.021
      // gives an rmsd of 0.021.
      d.ScanModel[1][k] = 0.5f + residuals[static_cast<std::size_t>(k - 1)];
    }
  }

  // A c(s) distribution on s = 1, 2, 3.
  static void SetDistribution(ModelKind kind, std::vector<float> values) {
    ModelSelection.Kind = kind;
    DistributionSettings.DistGridSize = 3;
    DistributionResult.DistSGrid = {0.0f, 1.0f, 2.0f, 3.0f};
    DistributionResult.DistMGrid = {0.0f, 1.0f, 2.0f, 3.0f};
    // Element 0 is padding: {2, 1, 1} becomes {0, 2, 1, 1}, which puts the value 2 at s = 1. The
    // vectors thus hold four elements for a grid size of 3.
    values.insert(values.begin(), 0.0f);
    DistributionResult.DistValues = values;
    DistributionResult.DistSecondValues.assign(4, 0.0f);
    DistributionShown = true;
  }
};

using Findings = std::vector<int>;

TEST_F(HelpWizardTest, OverallRmsdAboveTwoHundredthsCallsForMessageOne) {
  struct Case {
    float residual;
    Findings expected;
  } cases[] = {{0.019f, {}}, {0.021f, {1}}, {-0.05f, {1}}, {0.0f, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.residual);
    // With the same residual at every point, neither end stands out from the rest, so message 1
    // comes without 2 or 3. The case of -0.05 shows that the sign does not matter.
    LoadScan(std::vector<float>(40, c.residual));
    EXPECT_EQ(HelpWizardFindings(), c.expected);
  }
}

TEST_F(HelpWizardTest, EdgeBandsAreTheFirstAndLastTenthOfTheFitRange) {
  struct Case {
    const char* name;
    std::vector<float> residuals;
    Findings expected;
  } cases[] = {
      // 21 points: bands of three points at each end.
      {"large at the meniscus",
       {0.005f, 0.005f, 0.005f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f,
        0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f},
       {2}},
      {"large at the bottom",
       {0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f,
        0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.005f, 0.005f, 0.005f},
       {3}},
      // 9 points: one point per band; point 2 lies outside the meniscus band.
      {"nine points",
       {0.001f, 0.009f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.001f, 0.009f},
       {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The overall rmsd stays below 0.02 in these cases, which keeps message 1 out of the lists.
    // For the nine points it is sqrt((2 * 0.009^2 + 7 * 0.001^2) / 9), about 0.0043; the last
    // point at 0.009 lies above that and gives 3, while the first at 0.001 does not give 2.
    LoadScan(c.residuals);
    EXPECT_EQ(HelpWizardFindings(), c.expected);
  }
}

// Limits and estimates come from the same float literals, so they compare equal exactly. Both the
// lower and the upper limit count, 5.99 against a maximum of 6.0 does not, and a value at its
// limit is ignored when it was not fitted.
TEST_F(HelpWizardTest, FittedMeniscusOrBottomExactlyAtALimit) {
  struct Case {
    int fitted;
    float meniscus, bottom;
    Findings expected;
  } cases[] = {
      {1, 6.0f, 7.1f, {4}}, {1, 5.8f, 7.1f, {4}}, {1, 5.99f, 7.1f, {}},
      {0, 6.0f, 7.2f, {}},  {1, 5.9f, 7.2f, {5}}, {1, 6.0f, 7.0f, {4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.meniscus) + " " + std::to_string(c.bottom));
    FitControl.MINMENISCUS = 5.8f;
    FitControl.MAXMENISCUS = 6.0f;
    FitControl.MINBOTTOM = 7.0f;
    FitControl.MAXBOTTOM = 7.2f;
    ModelParameters.MeniscusFitted = c.fitted;
    ModelParameters.BottomFitted = c.fitted;
    ModelParameters.Meniscus = c.meniscus;
    ModelParameters.Bottom = c.bottom;
    EXPECT_EQ(HelpWizardFindings(), c.expected);
  }
}

TEST_F(HelpWizardTest, DistributionRisingAtAnEndOfItsGrid) {
  struct Case {
    const char* name;
    ModelKind kind;
    std::vector<float> values;
    bool hybridDiscrete;
    bool bufferMismatch;
    Findings expected;
  } cases[] = {
      {"c(s) rising at smin", ModelKind::ContinuousCS, {2, 1, 1}, false, false, {6}},
      {"c(s) rising at smax", ModelKind::ContinuousCS, {1, 1, 2}, false, false, {7}},
      {"c(s) both", ModelKind::ContinuousCS, {2, 1, 2}, false, false, {6, 7}},
      {"c(s) falling", ModelKind::ContinuousCS, {1, 2, 1}, false, false, {}},
      {"ls-g*(s)", ModelKind::LsGStar, {2, 1, 2}, false, false, {}},
      {"c(s,f/f0)", ModelKind::CSFf0, {2, 1, 2}, false, false, {}},
      {"hybrid", ModelKind::HybridCSLsGStar, {2, 1, 1}, false, false, {6}},
      {"hybrid with discrete", ModelKind::HybridCSLsGStar, {2, 1, 1}, true, false, {}},
      {"flotation", ModelKind::CSFlotation, {2, 1, 1}, false, false, {}},
      // With buffer mismatch point 1 is the buffer, no part of the
      // distribution's amount.
      {"flotation, buffer", ModelKind::CSFlotation, {2, 1, 1}, false, true, {}},
      {"discrete model", ModelKind::NonInteractingSpecies, {2, 1, 1}, false, true, {}},
  };
  // As the program installs it: the integration sees the buffer point.
  const StoredDistributionServicesRecord kept = StoredDistributionServices;
  // This hook is global, so the earlier services are kept and put back after the loop; otherwise
  // later tests would integrate with this one.
  StoredDistributionServices.BufferMismatchOn = [] { return CorrectionOptions.BufferMismatch.On; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetDistribution(c.kind, c.values);
    DistributionSettings.HybridIncludesDiscrete = c.hybridDiscrete;
    CorrectionOptions.BufferMismatch.On = c.bufferMismatch;
    EXPECT_EQ(HelpWizardFindings(), c.expected);
  }
  StoredDistributionServices = kept;
}

TEST_F(HelpWizardTest, SmallEndAmountGivesNoMessage) {
  // Rising at the top, but the last interval holds far less than 1% of the
  // distribution above s[2].
  ModelSelection.Kind = ModelKind::ContinuousCS;
  DistributionSettings.DistGridSize = 4;
  DistributionResult.DistSGrid = {0.0f, 1.0f, 2.0f, 3.0f, 3.001f};
  // By trapezoids the last interval holds 0.001 * (1 + 1.5) / 2 = 0.00125, against about 1.00125
  // from s = 2 upwards, or roughly 0.12%.
  DistributionResult.DistValues = {0.0f, 1.0f, 1.0f, 1.0f, 1.5f};
  DistributionResult.DistSecondValues.assign(5, 0.0f);
  EXPECT_EQ(HelpWizardFindings(), Findings{});
}

TEST_F(HelpWizardTest, SilentDuringToolModesAndSerialFits) {
  struct Case {
    const char* name;
    void (*set)();
  } cases[] = {
      {"DLS data", [] { DlsDataMode = true; }},
      {"serial fit", [] { RedrawSuppressed = true; }},
      {"equilibrium test", [] { LoadOptions.EqTestMode = true; }},
      {"realtime update", [] { LoadOptions.RealtimeModeActive = true; }},
      {"Monte Carlo", [] { DistributionRunFlags.MonteCarloRunning = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRecords();
    // A residual of 0.05 would call for message 1 in an ordinary fit, so an empty list here comes
    // from the mode. The scan is loaded after the reset and the mode is set last, so that neither
    // is wiped.
    LoadScan(std::vector<float>(20, 0.05f));
    c.set();
    EXPECT_EQ(HelpWizardFindings(), Findings{});
  }
}

// Two findings of one result come in one box, in their order, with the
// footnote once at the end (two boxes in a row read as one coming back).
TEST_F(HelpWizardTest, AllFindingsShowInOneBoxWithTheFootnote) {
  WizardFootnote = WizardFootnoteText;  // formed at start-up
  const bool savedSounds = Sounds.SoundsOn;
  Sounds.SoundsOn = true;
  // This rmsd gives finding 1, and the fitted meniscus equal to its maximum below gives finding 4.
  LoadScan(std::vector<float>(20, 0.05f));
  FitControl.MAXMENISCUS = 6.0f;
  ModelParameters.MeniscusFitted = 1;
  ModelParameters.Meniscus = 6.0f;
  HelpWizard(window());
  const auto boxes = LogLinesWith("box [Help Wizard]");
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& box = boxes[0];
  const std::size_t first = box.find("should not exceed 0.1% of the total loading signal).");
  const std::size_t second = box.find("Meniscus estimate has reached max/min value.");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  const std::string footnote =
      "\n\n\n(to switch off wizard messages, use menu Help->Info and Wizard Messages)";
  // Equal first and last positions rule out a second footnote, but they would also agree if there
  // were none; the next check, which wants it right before the button, proves that it is there.
  EXPECT_EQ(box.find(footnote), box.rfind(footnote));
  EXPECT_NE(box.find(footnote + " -> OK"), std::string::npos) << box;
  // One sound for the one box, although there are two findings.
  EXPECT_EQ(LogLinesWith("error.wav").size(), 1u);
  Sounds.SoundsOn = savedSounds;
}

}  // namespace
