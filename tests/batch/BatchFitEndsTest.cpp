// What a batch run says of the end of its fit and of what it did, through
// the program itself: one rule for the ends no sample can have on the
// discrete and the c(s) road; scans refused for strong gradients only in
// the fitted radii, and before any step; the regularisation named as it
// ran.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "batch/BatchReportXml.h"
#include "batch/BundledExampleRun.h"
#include "batch/InProcessBatchRun.h"
#include "data/LoadMessages.h"
#include "support/TestSupport.h"

#ifdef TALUVO_PROGRAM

namespace batch_fit_ends {

namespace fs = std::filesystem;

class BatchFitEnds : public ThreeScanInProcessRun {
 protected:
  // The report and the distribution are read after each run.
  int Run(const std::string& parameters) {
    fs::remove_all(results);
    const int code = ThreeScanInProcessRun::Run(parameters);
    report = Report();
    distribution = ReadWholeFile((results / "distribution.dat").string());
    return code;
  }

  // Three interference scans (5.95 to 7.15 cm every 0.005 cm, 50,000 rpm,
  // 1,000 s apart) written into steep/ with the signal profile(scan,
  // radius); the tags naming them, the cell and a discrete species, with the
  // fit ending at 7.0 cm.
  std::string SteepScans(const std::function<double(int, double)>& profile) const {
    const fs::path folder = work.path() / "steep";
    fs::create_directories(folder);
    std::string tags = Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
                       Tag("OutputResultsDirectory", results.string()) +
                       Tag("DataDirectory", folder.string()) + Tag("nIndividualScanFilePaths", "3");
    for (int j = 1; j <= 3; ++j) {
      const double time = 1000.0 * j, omega = 50000.0 * 3.14159265358979 / 30.0;
      std::string text = "scan of the strong-gradient check\n" +
                         FormatText("P 1 20.0 50000 %.0f %.5E 675 0\n", time, omega * omega * time);
      for (int k = 0; k <= 240; ++k) {
        const double r = 5.95 + 0.005 * k;
        text += FormatText("%.4f %.5E\n", r, profile(j, r));
      }
      const std::string name = FormatText("%05d.IP1", j);
      std::ofstream(folder / name) << text;
      tags += Tag("ScanFilePath" + std::to_string(j), (folder / name).string());
    }
    return tags + Tag("Meniscus", "5.9") + Tag("Bottom", "7.2") + Tag("LeftFitLimit", "6.0") +
           Tag("RightFitLimit", "7.0") + Tag("Model", "discrete") + Tag("SimulateS", "4.3") +
           Tag("SimulateD", "6") + Tag("SimulateC", "1") + Tag("NumberComputationThreads", "1") +
           Tag("PassThrough", "steep scans") + Tag("AutoExit", "TRUE");
  }

  std::string report, distribution;
};

// The c(s) fit of the three fixture scans with f/f0 floating ends at f/f0
// near 0.68, which no particle has: it was warned "below 1, which no
// particle has" and ended "completed", exit 0, where the discrete road ends
// an s and M that need such an f/f0 with code 9. Both roads follow one rule.
TEST_F(BatchFitEnds, CsFitEndingAtAFrictionalRatioBelowOneIsAnImpossibleEnd) {
  EXPECT_EQ(Run(Parameters(Tag("Model", "cofs") + Tag("StartingFrictionalRatio", "1.2") +
                           Tag("FrictionalRatioFitted", "TRUE") + Tag("AutoRun", "TRUE") +
                           Tag("AutoFit", "TRUE"))),
            9)
      << report << errors;
  EXPECT_LT(std::stod(Element(report, "FrictionalRatio")), 1.0) << report;
  // Among the warnings (a refined fit's word on its discretisation may
  // come first).
  EXPECT_NE(report.find("below 1, which no particle has</FitWarning>"), std::string::npos)
      << report;
  EXPECT_EQ(Element(report, "FitPhysicallyPossible"), "no");
  EXPECT_EQ(Element(report, "RunStatus"), "failed");
  EXPECT_EQ(Element(report, "ExitCode"), "9");
  EXPECT_NE(Element(report, "FailureReason").find("the fit ended at values no sample can have"),
            std::string::npos)
      << report;
  EXPECT_NE(errors.find("PHYSICALLY IMPOSSIBLE END"), std::string::npos) << errors;
  // Every result file is written all the same.
  EXPECT_FALSE(distribution.empty());
}

// The bundled example with every *Fitted key FALSE floats nothing: its
// fit is the model at the values given, whose offsets it does not fit, at
// 6.8 times the noise. It ended "converged" with no word and exit 0, where
// floating f/f0 alone warned of the misfit. Whatever a fit floats, its end
// is judged.
TEST_F(BatchFitEnds, TheExampleFittingNothingIsToldItsMisfit) {
  std::string parameters = BundledExampleParameters(work.path(), results, 40, true);
  for (const char* key :
       {"MeniscusFitted", "FrictionalRatioFitted", "TINoiseFitted", "RINoiseFitted"})
    parameters =
        std::regex_replace(parameters, std::regex(std::string("<") + key + ">TRUE</" + key + ">"),
                           std::string("<") + key + ">FALSE</" + key + ">");
  ASSERT_EQ(parameters.find(">TRUE</RINoiseFitted>"), std::string::npos);
  EXPECT_EQ(Run(parameters), 0) << report << errors;
  EXPECT_EQ(Element(report, "FitConvergence"), "converged") << report;
  const std::size_t warning = report.find("<FitWarning>rmsd ");
  ASSERT_NE(warning, std::string::npos) << report;
  EXPECT_NE(report.find("times the noise of the data", warning), std::string::npos) << report;
  EXPECT_GT(std::stod(Element(report, "RMSD")), 0.02) << report;
}

// Maximum entropy regularises no grid of fewer than 10 points: with 8 the
// distribution is the plain least-squares one, which the report called
// "maxent at the confidence level 0.68". It says what ran.
TEST_F(BatchFitEnds, MaxEntOnTooFewGridPointsIsReportedAsNoRegularisation) {
  const auto run = [&](const char* p) {
    const std::string parameters =
        std::regex_replace(Parameters(Tag("Model", "cofs") + Tag("RegularizationType", "maxent") +
                                      Tag("RegularizationPvalue", p) + Tag("AutoRun", "TRUE")),
                           std::regex("<Resolution>20</Resolution>"), "<Resolution>8</Resolution>");
    EXPECT_EQ(Run(parameters), 0) << report << errors;
    return distribution;
  };
  const std::string plain = run("0");
  EXPECT_EQ(Element(report, "Regularization"), "none (P <= 0.5)");
  EXPECT_EQ(Element(report, "Resolution"), "8");
  const std::string asked = run("0.68");
  EXPECT_EQ(Element(report, "Regularization"), "none (8 grid points, fewer than 10 for maxent)");
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(asked, plain);
}

// Run and Fit refuse scans that rise by more than 500 signal units per cm
// over four successive intervals ("max gradient exceeded"). A batch run so
// refused (exit 4) reported the RMSD of no model (31.25) and AnalysisSteps
// "Run, Fit", steps that never ran; and the check read four points beyond
// the fitted radii, refusing a rise towards the bottom that starts where
// the fit ends (RightFitLimit 7.0, "at r ~ 7.0000"). It judges only the
// fitted points, and a run refused before its first step names no step
// and gives no fit values.
TEST_F(BatchFitEnds, StrongGradientsRefuseOnlyInTheFittedRadiiAndBeforeAnyStep) {
  // 50 fringes' worth of boundary, 1,250 per cm at its middle.
  const auto boundary = [](int scan, double r) {
    return 50.0 / (1.0 + std::exp(-(r - 6.2 - 0.2 * scan) / 0.01));
  };
  EXPECT_EQ(Run(SteepScans(boundary) + Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE")), 4)
      << report;
  EXPECT_NE(Element(report, "FailureReason").find("max gradient exceeded:  grad = "),
            std::string::npos)
      << report;
  EXPECT_NE(Element(report, "FailureReason").find("in scan "), std::string::npos);
  EXPECT_EQ(Element(report, "AnalysisSteps"), "none") << report;
  for (const char* value : {"<RMSD>", "<RMSD-points>", "<RMSD-SSR>", "<RunsTestZ>"})
    EXPECT_EQ(report.find(value), std::string::npos) << value << " in\n" << report;
  EXPECT_EQ(report.find("<FitConvergence>"), std::string::npos) << report;
  EXPECT_NE(errors.find("max gradient exceeded"), std::string::npos) << errors;

  // Flat fitted radii, and a rise of 1,000 per cm from the end of the fit.
  const auto towardsTheBottom = [](int, double r) {
    return 1.0 + (r > 7.0 + 1e-6 ? 1000.0 * (r - 7.0) : 0.0);
  };
  EXPECT_EQ(Run(SteepScans(towardsTheBottom) + Tag("AutoRun", "TRUE")), 0) << report << errors;
  EXPECT_EQ(report.find("max gradient exceeded"), std::string::npos) << report;
  EXPECT_EQ(Element(report, "AnalysisSteps"), "Run") << report;
  EXPECT_NE(report.find("<RMSD>"), std::string::npos) << report;
}

}  // namespace batch_fit_ends

#endif
