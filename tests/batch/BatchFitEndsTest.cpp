// What a batch run says of the end of its fit, through the program's own
// start (ProgramMain), as a caller runs it: one rule for the ends no sample
// can have on the discrete and the c(s) road.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "app/start/ProgramStart.h"
#include "app/start/ShellServiceSteps.h"
#include "app/window/MainWindow.h"
#include "batch/BatchReportXml.h"
#include "data/DataOperationLinks.h"
#include "data/InitialData.h"
#include "data/SyntheticData.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "platform/HeadlessBackend.h"
#include "platform/qt/RasterWindows.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "support/NoWindowHooks.h"
#include "support/TestSupport.h"
#include "tools/NonlinearDetection.h"

namespace batch_fit_ends {

namespace fs = std::filesystem;

class BatchFitEnds : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    InstallMainWindowLinks();  // as the program's main does first
    InstallShellServices();
    platform::qt::UseRasterWindows(backend());
  }

  // Ten scans of one species of s (S) and D (1e-7 cm^2/s) at a loading of
  // 0.8, 600 s apart at 50,000 rpm, with noise of 0.005, made by the
  // program's generator into data/; the tags naming them and the cell.
  std::string GeneratedScans(float s, float d) {
    testsupport::InstallNoWindowHooks();
    InstallNonlinearDetectionHooks();
    InstallInitialDataExtrapolations();
    DataOperationLinks.ShowWaitCursor = [](bool) {};
    DataOperationLinks.SimulateModel = [](platform::WindowHandle w) { SimulateModel(w); };
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    FitControl.MassInsteadOfD = false;
    ModelParametersRecord& m = ModelParameters;
    m.Meniscus = 5.9f;
    m.Bottom = 7.2f;
    m.ComponentOn.fill(0);
    m.ComponentOn[1] = 1;
    m.SedCoefficient[1] = s;
    m.MassOrD[1] = d;
    m.Concentration[1] = 0.8f;
    PackParameterVector();
    const fs::path data = work.path() / "data";
    fs::create_directories(data);
    SyntheticDataRequest q;
    q.radialStep = 0.005f;
    q.acceleration = -1.0f;
    q.interval = 600.0f;
    q.scanCount = 10;
    q.noise = 0.005f;
    q.path = (data / "synthetic").string();
    EXPECT_TRUE(GenerateSyntheticData(nullptr, q));
    const fs::path results = work.path() / "results";
    std::string tags = Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
                       Tag("OutputResultsDirectory", results.string()) +
                       Tag("DataDirectory", data.string()) +
                       Tag("nIndividualScanFilePaths", std::to_string(q.scanCount));
    for (int i = 1; i <= q.scanCount; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%05d.ra0", i);
      tags += Tag("ScanFilePath" + std::to_string(i), (data / name).string());
    }
    return tags + Tag("Meniscus", "5.9") + Tag("Bottom", "7.2") + Tag("LeftFitLimit", "5.95") +
           Tag("RightFitLimit", "7.15");
  }

  // The program's run of the parameters: its exit code; the report in
  // report.
  int Run(const std::string& parameters) {
    const std::string file = work.Write("batch.txt", parameters);
    const std::string program = (install.path() / "taluvo").string();
    const char* argv[] = {program.c_str(), file.c_str()};
    BatchDone = false;
    ExitRequested = false;
    testing::internal::CaptureStderr();
    const int code = ProgramMain(2, argv);
    errors = testing::internal::GetCapturedStderr();
    report = ReadWholeFile((work.path() / "results" / "ResultParameters.xml").string());
    return code;
  }

  ScratchFolder install;  // the installation folder: the program file's folder
  ScratchFolder work;
  std::string report, errors;
};

// A c(s) fit of f/f0 on a species that spreads as no particle can (4.3 S
// with D = 2e-6 cm^2/s, which needs f/f0 near 0.6) ended "completed", exit
// 0, with the warning "below 1, which no particle has", where the discrete
// road ends such a pair with code 9. Both roads follow one rule.
TEST_F(BatchFitEnds, CsFitEndingAtAFrictionalRatioBelowOneIsAnImpossibleEnd) {
  const std::string parameters =
      GeneratedScans(4.3f, 20.0f) + Tag("Model", "cofs") + Tag("Smin", "0.5") + Tag("Smax", "10") +
      Tag("Resolution", "40") + Tag("StartingFrictionalRatio", "1.2") +
      Tag("FrictionalRatioFitted", "TRUE") + Tag("MeniscusFitted", "FALSE") +
      Tag("TINoiseFitted", "FALSE") + Tag("RINoiseFitted", "FALSE") +
      Tag("NumberComputationThreads", "1") + Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") +
      Tag("AutoExit", "TRUE") + Tag("PassThrough", "compact beyond a sphere");
  EXPECT_EQ(Run(parameters), 9) << report;
  EXPECT_LT(std::stod(Element(report, "FrictionalRatio")), 1.0) << report;
  EXPECT_NE(Element(report, "FitWarning").find("below 1, which no particle has"), std::string::npos)
      << report;
  EXPECT_EQ(Element(report, "FitPhysicallyPossible"), "no");
  EXPECT_EQ(Element(report, "RunStatus"), "failed");
  EXPECT_EQ(Element(report, "ExitCode"), "9");
  EXPECT_NE(Element(report, "FailureReason").find("the fit ended at values no sample can have"),
            std::string::npos)
      << report;
  EXPECT_NE(errors.find("PHYSICALLY IMPOSSIBLE END"), std::string::npos) << errors;
}

}  // namespace batch_fit_ends
