// A whole batch analysis, as a caller runs it: a parameter file names scans
// of a known mixture, the c(s) model with the meniscus fitted, AutoRun,
// AutoFit and AutoExit; the program runs headless from its start to its end
// and leaves the result files, the report and the flag file.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include "state/ProgramFlags.h"
#include "app/start/ProgramStart.h"
#include "app/start/ShellServiceSteps.h"
#include "app/window/MainWindow.h"
#include "data/DataOperationLinks.h"
#include "data/InitialData.h"
#include "data/SyntheticData.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ModelSelection.h"
#include "tools/NonlinearDetection.h"
#include "numerics/RandomNumbers.h"
#include "platform/HeadlessBackend.h"
#include "platform/qt/RasterWindows.h"
#include "batch/BatchReportXml.h"
#include "support/NoWindowHooks.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

fs::path ExampleRun() {
  return SourceRoot() / "examples" / "velocity";
}

double XmlNumber(const std::string& xml, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(xml, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return -1e30;
  return std::stod(m[1]);
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

class BatchEndToEnd : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    InstallMainWindowLinks();  // as the program's main does first
    InstallShellServices();
    platform::qt::UseRasterWindows(backend());
  }
  // Every interval-th scan of the bundled run (1 to 37) copied into the
  // work folder, and the tags of the files, the scans, the cell, the fit
  // range and the c(s) model: the meniscus floats from 0.01 cm off.
  std::string ScansAndCell(int interval) const {
    const fs::path data = work.path() / "data";
    fs::create_directories(data);
    for (int n = 1; n <= 37; n += interval) {
      char name[16];
      std::snprintf(name, sizeof name, "%05d.RA1", n);
      fs::copy_file(ExampleRun() / name, data / name);
    }
    const fs::path results = work.path() / "results";
    return Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
           Tag("OutputResultsDirectory", results.string()) + Tag("DataDirectory", data.string()) +
           Tag("Channel", "RA1") + Tag("FirstScan", "1") + Tag("LastScan", "37") +
           Tag("ScanInterval", std::to_string(interval)) + Tag("Meniscus", "5.91") +
           Tag("MeniscusLowerLimit", "5.88") + Tag("MeniscusUpperLimit", "5.94") +
           Tag("MeniscusFitted", "TRUE") + Tag("Bottom", "7.2") + Tag("LeftFitLimit", "5.97") +
           Tag("RightFitLimit", "7.1") + Tag("Model", "cofs");
  }

  // A batch run (program and parameter file) as a fresh start of the
  // program: its own platform, flags and fit counters.
  template <std::size_t N>
  static int FreshProgramRun(const char* const (&argv)[N]) {
    BatchDone = false;
    ExitRequested = false;
    FitControl = FitControlRecord{};
    auto fresh = std::make_unique<platform::HeadlessBackend>();
    platform::qt::UseRasterWindows(*fresh);
    auto previous = platform::Install(std::move(fresh));
    const int code = ProgramMain(static_cast<int>(N), argv);
    platform::Install(std::move(previous));
    return code;
  }

  ScratchFolder install;  // the installation folder: the program file's folder
  ScratchFolder work;
};

}  // namespace

TEST_F(BatchEndToEnd, CsAnalysisWritesItsResultsAndTheFlagLast) {
  // Every fourth scan of the bundled run (4.3 S, 6.6 S and 10.5 S species,
  // meniscus 5.90 cm), started from a meniscus 0.01 cm off.
  const fs::path results = work.path() / "results";
  const std::string parameters =
      ScansAndCell(4) + Tag("Resolution", "50") + Tag("Smin", "1") + Tag("Smax", "14") +
      Tag("StartingFrictionalRatio", "1.25") + Tag("FrictionalRatioFitted", "FALSE") +
      Tag("RegularizationPvalue", "0.68") + Tag("TINoiseFitted", "TRUE") +
      Tag("RINoiseFitted", "TRUE") + Tag("FittingAlgorithm", "Levenberg-Marquardt") +
      Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") + Tag("AutoExit", "TRUE") +
      Tag("PassThrough", "job 7 & friends");
  const std::string file = work.Write("batch.txt", parameters);
  const std::string program = (install.path() / "taluvo").string();
  const char* argv[] = {program.c_str(), "handshake-42", file.c_str()};

  EXPECT_EQ(FreshProgramRun(argv), 0);

  EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake-42");
  const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
  ASSERT_FALSE(xml.empty());
  EXPECT_NE(xml.find("<PassThrough>job 7 &amp; friends</PassThrough>"), std::string::npos);
  EXPECT_NE(xml.find("<Model>cofs</Model>"), std::string::npos);
  EXPECT_NEAR(XmlNumber(xml, "Meniscus"), 5.90, 0.002);
  EXPECT_LT(XmlNumber(xml, "RMSD"), 0.0056);
  EXPECT_EQ(xml.substr(xml.size() - 15), "\n</cGMPTaluvo>\n");

  // The distribution peaks at the main species' s.
  std::ifstream distribution(results / "distribution.dat");
  double s = 0, c = 0, peakS = 0, peakC = -1;
  while (distribution >> s >> c)
    if (c > peakC) peakC = c, peakS = s;
  EXPECT_NEAR(peakS, 4.3, 0.3);

  const std::string bmp = ReadWholeFile((results / "screenshot.bmp").string());
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  const std::uint32_t width = U32(bmp, 18), height = U32(bmp, 22);
  EXPECT_GT(width, 0u);
  EXPECT_EQ(U32(bmp, 10), 54u);
  EXPECT_EQ(U32(bmp, 34), ((24 * width + 31) / 32) * 4 * height);
  EXPECT_EQ(U32(bmp, 2), 54u + U32(bmp, 34));
  for (const char* name : {"TInoise.dat", "RInoise.dat", "ScanRMSD.dat", "dfr.dat"})
    EXPECT_TRUE(fs::exists(results / name)) << name;
  // The flag file is written after every other result file.
  const auto flagTime = fs::last_write_time(results / "alldone.txt");
  for (const auto& entry : fs::directory_iterator(results))
    EXPECT_LE(fs::last_write_time(entry.path()), flagTime) << entry.path();
}

// The meniscus may only move within 5.92-5.94 cm, above the 5.90 cm of the
// data: the fit ends held at the lower limit, and the report, standard error
// and the result text say so; the run is still a success.
TEST_F(BatchEndToEnd, FitHeldAtAMeniscusLimitSaysSo) {
  const fs::path results = work.path() / "results";
  std::string parameters =
      ScansAndCell(4) + Tag("Resolution", "50") + Tag("Smin", "1") + Tag("Smax", "14") +
      Tag("StartingFrictionalRatio", "1.25") + Tag("FrictionalRatioFitted", "FALSE") +
      Tag("RegularizationPvalue", "0.68") + Tag("TINoiseFitted", "TRUE") +
      Tag("RINoiseFitted", "TRUE") + Tag("FittingAlgorithm", "Levenberg-Marquardt") +
      Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") + Tag("AutoExit", "TRUE") +
      Tag("PassThrough", "held meniscus");
  parameters = std::regex_replace(parameters, std::regex("<Meniscus>5.91</Meniscus>"),
                                  "<Meniscus>5.93</Meniscus>");
  parameters = std::regex_replace(parameters, std::regex("<MeniscusLowerLimit>5.88<"),
                                  "<MeniscusLowerLimit>5.92<");
  const std::string file = work.Write("batch.txt", parameters);
  const std::string program = (install.path() / "taluvo").string();
  const char* argv[] = {program.c_str(), file.c_str()};

  // A run before this one in the process ends with its exit flags set.
  BatchDone = false;
  ExitRequested = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ProgramMain(2, argv), 0);
  const std::string errors = testing::internal::GetCapturedStderr();

  const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
  EXPECT_NEAR(XmlNumber(xml, "Meniscus"), 5.92, 1e-4);
  EXPECT_EQ(Element(xml, "FitConvergence"), "converged");
  EXPECT_EQ(Element(xml, "FitWarning"), "meniscus at its lower limit 5.9200");
  EXPECT_EQ(Element(xml, "RunStatus"), "completed");
  EXPECT_NE(errors.find("taluvo batch: fit: meniscus at its lower limit 5.9200"), std::string::npos)
      << errors;
}

// The same parameter file on the same data gives the same result files in
// every run: the random spread of the simplex fit starts from the batch's
// fixed seed, whatever the clock says.
TEST_F(BatchEndToEnd, RepeatedRunsGiveIdenticalResultFiles) {
  const fs::path results = work.path() / "results";
  const std::string parameters =
      ScansAndCell(6) + Tag("Resolution", "30") + Tag("Smin", "1") + Tag("Smax", "14") +
      Tag("StartingFrictionalRatio", "1.2") + Tag("FrictionalRatioFitted", "TRUE") +
      Tag("RegularizationPvalue", "0.68") + Tag("TINoiseFitted", "TRUE") +
      Tag("RINoiseFitted", "FALSE") + Tag("FittingAlgorithm", "Simplex") + Tag("AutoRun", "TRUE") +
      Tag("AutoFit", "TRUE") + Tag("AutoExit", "TRUE") + Tag("PassThrough", "repeat");
  const std::string file = work.Write("batch.txt", parameters);
  const std::string program = (install.path() / "taluvo").string();
  const char* argv[] = {program.c_str(), file.c_str()};
  const char* names[] = {"ResultParameters.xml", "distribution.dat", "TInoise.dat", "ScanRMSD.dat",
                         "dfr.dat"};
  std::vector<std::string> first;
  for (int run = 1; run <= 2; ++run) {
    // A program started at another time starts its generators from another
    // clock seed, and earlier draws leave them anywhere: the batch restarts
    // them from its own seed. (Draws alone left the seed that the fit's
    // spreads start from as it was, and two runs agreed without the batch's.)
    SeedClockRandomGenerators(static_cast<std::uint32_t>(run) * 7919u);
    for (int k = 0; k < run * 7; ++k) GaussianRandom(1.0f);
    ASSERT_EQ(FreshProgramRun(argv), 0);
    for (std::size_t k = 0; k < std::size(names); ++k) {
      const std::string text = ReadWholeFile((results / names[k]).string());
      EXPECT_FALSE(text.empty()) << names[k];
      if (run == 1)
        first.push_back(text);
      else
        EXPECT_EQ(text, first[k]) << names[k];
    }
    fs::remove_all(results);
  }
}

// ls-g*(s) models every species as a boundary without diffusion, so its
// rmsd changes in small steps as the meniscus moves the boundaries from
// radius to radius: difference quotients of any width point nowhere. The
// Levenberg-Marquardt fit of the meniscus from 0.03 cm off once ended where
// it started, "converged", with an rmsd a fifth above what the simplex
// reached from there; it now reaches the simplex's meniscus and rmsd.
TEST_F(BatchEndToEnd, LsGStarMeniscusFittedByLevenbergMarquardtReachesTheSimplexEnd) {
  const fs::path results = work.path() / "results";
  std::string common = ScansAndCell(4) + Tag("Resolution", "50") +
                       Tag("FrictionalRatioFitted", "FALSE") + Tag("TINoiseFitted", "TRUE") +
                       Tag("RINoiseFitted", "TRUE") + Tag("AutoRun", "TRUE") +
                       Tag("AutoFit", "TRUE") + Tag("AutoExit", "TRUE") + Tag("PassThrough", "g*");
  common = std::regex_replace(common, std::regex("<Model>cofs</Model>"), "<Model>lsgofs</Model>");
  common = std::regex_replace(common, std::regex("<Meniscus>5.91</Meniscus>"),
                              "<Meniscus>5.93</Meniscus>");
  const std::string program = (install.path() / "taluvo").string();
  double meniscus[2] = {}, rmsd[2] = {};
  std::string convergence[2];
  for (int k = 0; k < 2; ++k) {
    const char* algorithm = k == 0 ? "Simplex" : "Levenberg-Marquardt";
    SCOPED_TRACE(algorithm);
    const std::string file = work.Write("batch.txt", common + Tag("FittingAlgorithm", algorithm));
    const char* argv[] = {program.c_str(), file.c_str()};
    ASSERT_EQ(FreshProgramRun(argv), 0);
    const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
    meniscus[k] = XmlNumber(xml, "Meniscus");
    rmsd[k] = XmlNumber(xml, "RMSD");
    std::smatch m;
    if (std::regex_search(xml, m, std::regex("<FitConvergence>([^<]*)<"))) convergence[k] = m[1];
    fs::remove_all(results);
  }
  // Within the steps of the rmsd, a few radial spacings of the scans.
  EXPECT_NEAR(meniscus[1], meniscus[0], 0.005);
  EXPECT_LT(rmsd[1], 1.01 * rmsd[0]) << rmsd[0];
  EXPECT_EQ(convergence[1], "converged");
}

// A discrete species of 3000 S would have left the cell long before the
// first scan: whatever the fit of meniscus and noise then reaches describes
// no sample. The run writes its results all the same and ends with the exit
// code of such an end, and the report says why, so that a caller trusting
// exit 0 does not take the numbers for a result.
TEST_F(BatchEndToEnd, FitEndingAtAnImpossibleSpeciesHasAnExitCodeOfItsOwn) {
  const fs::path results = work.path() / "results";
  std::string parameters =
      ScansAndCell(6) + Tag("SimulateS", "3000") + Tag("SimulateD", "5") + Tag("SimulateC", "0.8") +
      Tag("TINoiseFitted", "TRUE") + Tag("RINoiseFitted", "TRUE") +
      Tag("FittingAlgorithm", "Levenberg-Marquardt") + Tag("AutoRun", "TRUE") +
      Tag("AutoFit", "TRUE") + Tag("AutoExit", "TRUE") + Tag("PassThrough", "gone species");
  parameters =
      std::regex_replace(parameters, std::regex("<Model>cofs</Model>"), "<Model>discrete</Model>");
  const std::string file = work.Write("batch.txt", parameters);
  const std::string program = (install.path() / "taluvo").string();
  const char* argv[] = {program.c_str(), file.c_str()};

  BatchDone = false;
  ExitRequested = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ProgramMain(2, argv), 9);
  const std::string errors = testing::internal::GetCapturedStderr();

  const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
  EXPECT_EQ(Element(xml, "FitPhysicallyPossible"), "no");
  EXPECT_NE(Element(xml, "FitWarning").find("would have crossed the cell before the first scan"),
            std::string::npos)
      << xml;
  EXPECT_EQ(Element(xml, "RunStatus"), "failed");
  EXPECT_EQ(Element(xml, "ExitCode"), "9");
  EXPECT_NE(Element(xml, "FailureReason").find("the fit ended at values no sample can have"),
            std::string::npos);
  EXPECT_NE(errors.find("taluvo batch:"), std::string::npos) << errors;
  for (const char* name : {"TInoise.dat", "RInoise.dat", "ScanRMSD.dat", "dfr.dat"})
    EXPECT_FALSE(ReadWholeFile((results / name).string()).empty()) << name;
}

// Scans the program generated itself, without noise, fitted by the discrete
// model of their species with the meniscus floating from 0.01 cm off: the
// fit matches them to the precision of its own Lamm solutions. It must end
// converged and without a warning, so that a batch on such data ends with
// exit 0: the data's noise estimate and the check of the end of a
// Levenberg-Marquardt fit both stand on a floor.
TEST_F(BatchEndToEnd, FitOfTheProgramsOwnNoiseFreeScansEndsConvergedWithExitZero) {
  // The window is made by the program's start below; the generation runs
  // before it.
  testsupport::InstallNoWindowHooks();
  InstallNonlinearDetectionHooks();
  InstallInitialDataExtrapolations();
  DataOperationLinks.ShowWaitCursor = [](bool) {};
  DataOperationLinks.SimulateModel = [](platform::WindowHandle w) { return SimulateModel(w); };
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  FitControl.MassInsteadOfD = false;
  ModelParametersRecord& m = ModelParameters;
  m.Meniscus = 5.9f;
  m.Bottom = 7.2f;
  m.ComponentOn.fill(0);
  m.ComponentOn[1] = 1;
  m.SedCoefficient[1] = 4.3f;
  m.MassOrD[1] = 6.0f;  // D in 1e-7 cm^2/s
  m.Concentration[1] = 0.8f;
  PackParameterVector();
  const fs::path data = work.path() / "data";
  fs::create_directories(data);
  SyntheticDataRequest q;
  q.radialStep = 0.005f;
  q.acceleration = -1.0f;
  q.interval = 600.0f;
  q.scanCount = 10;
  q.path = (data / "synthetic").string();
  ASSERT_TRUE(GenerateSyntheticData(nullptr, q));

  const fs::path results = work.path() / "results";
  std::string parameters = Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
                           Tag("OutputResultsDirectory", results.string()) +
                           Tag("DataDirectory", data.string()) +
                           Tag("nIndividualScanFilePaths", std::to_string(q.scanCount));
  for (int i = 1; i <= q.scanCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.ra0", i);
    parameters += Tag("ScanFilePath" + std::to_string(i), (data / name).string());
  }
  parameters += Tag("Meniscus", "5.91") + Tag("MeniscusLowerLimit", "5.88") +
                Tag("MeniscusUpperLimit", "5.94") + Tag("MeniscusFitted", "TRUE") +
                Tag("Bottom", "7.2") + Tag("LeftFitLimit", "5.95") + Tag("RightFitLimit", "7.15") +
                Tag("Model", "discrete") + Tag("SimulateS", "4.3") + Tag("SimulateD", "6") +
                Tag("SimulateC", "0.8") + Tag("TINoiseFitted", "TRUE") +
                Tag("RINoiseFitted", "TRUE") + Tag("FittingAlgorithm", "Levenberg-Marquardt") +
                Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") + Tag("AutoExit", "TRUE") +
                Tag("PassThrough", "own scans");
  const std::string file = work.Write("batch.txt", parameters);
  const std::string program = (install.path() / "taluvo").string();
  const char* argv[] = {program.c_str(), file.c_str()};
  BatchDone = false;
  ExitRequested = false;

  EXPECT_EQ(ProgramMain(2, argv), 0);

  const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
  EXPECT_EQ(Element(xml, "FitConvergence"), "converged") << Element(xml, "FitNotConvergedReason");
  EXPECT_EQ(xml.find("<FitWarning>"), std::string::npos) << Element(xml, "FitWarning");
  EXPECT_EQ(Element(xml, "ExitCode"), "0");
  EXPECT_NEAR(XmlNumber(xml, "Meniscus"), 5.9, 1e-3);
  EXPECT_LT(XmlNumber(xml, "RMSD"), 1e-3);
}
