// The batch contract through the program itself: what a parameter file
// asks is what runs, or the run is refused with code 2 naming the key; the
// report says what ran; a failed run names what failed; an argument
// beginning with "--" gets the usage text.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "batch/BatchReportXml.h"
#include "batch/ThreeScanProgramRun.h"
#include "support/TestSupport.h"

#ifdef TALUVO_PROGRAM

namespace fs = std::filesystem;

namespace {

class BatchContract : public ThreeScanProgramRun {};

}  // namespace

// Each of these ran another analysis than the one asked for and said
// "completed" with code 0.
TEST_F(BatchContract, FilesAskingForWhatCannotRunAreRefusedNamingTheKey) {
  const struct {
    const char* what;
    std::string keys;
    const char* reason;
  } cases[] = {
      {"an unknown model", Tag("Model", "cofM") + Tag("AutoRun", "TRUE"),
       "Model: \"cofM\" is not an accepted value; Model takes discrete, cofs, lsgofs or "
       "flotationcofs"},
      {"an unknown algorithm",
       Tag("Model", "cofs") + Tag("FittingAlgorithm", "annealing") + Tag("AutoFit", "TRUE"),
       "FittingAlgorithm: \"annealing\" is not an accepted value; FittingAlgorithm takes Simplex "
       "or Levenberg-Marquardt"},
      {"a misspelt key",
       Tag("Model", "cofs") + Tag("RegularisationPvalue", "0.68") + Tag("AutoRun", "TRUE"),
       "unknown key <RegularisationPvalue>; the nearest known key is RegularizationPvalue"},
      {"a switch that is not TRUE or FALSE",
       Tag("Model", "cofs") + Tag("MeniscusFitted", "yes") + Tag("AutoFit", "TRUE"),
       "MeniscusFitted: \"yes\" is not an accepted value; MeniscusFitted takes TRUE or FALSE"},
      {"a decimal comma",
       Tag("Model", "cofs") + Tag("RegularizationPvalue", "0,68") + Tag("AutoRun", "TRUE"),
       "RegularizationPvalue: \"0,68\" cannot be read as its value (a number is written with a "
       "decimal point and without a unit)"},
      {"a run without a model", Tag("AutoRun", "TRUE"), "Model is missing: AutoRun asks"},
      {"the discrete model without its species", Tag("Model", "discrete") + Tag("AutoRun", "TRUE"),
       "SimulateS, SimulateD and SimulateC are missing"},
      {"the discrete model without its concentration",
       Tag("Model", "discrete") + Tag("SimulateS", "4.3") + Tag("SimulateD", "6") +
           Tag("AutoFit", "TRUE"),
       "SimulateC is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(Parameters(c.keys)), 2) << errors;
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    const std::string xml = Report();
    EXPECT_EQ(Element(xml, "RunStatus"), "failed");
    EXPECT_EQ(Element(xml, "ExitCode"), "2");
    EXPECT_NE(Element(xml, "FailureReason").find(c.reason), std::string::npos)
        << Element(xml, "FailureReason");
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

// Values that no buffer or particle has ran for minutes before they failed
// (a density of 1e30: 424 s, then exit 4; f/f0 of 1e6: 624 s): they are
// refused before the scans are loaded, naming the range a run can have.
TEST_F(BatchContract, PhysicallyImpossibleValuesAreRefusedAtOnceNamingTheRange) {
  const struct {
    std::string keys;
    const char* reason;
  } cases[] = {
      {Tag("BufferDensity", "1e30"),
       "BufferDensity 1e+30 (g/ml) lies outside 0.4 to 5, the densities of liquids"},
      {Tag("StartingFrictionalRatio", "1e6"),
       "StartingFrictionalRatio 1e+06 (f/f0) lies outside 1 to 50, the frictional ratios of "
       "particles"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Run(Parameters(Tag("Model", "cofs") + c.keys + Tag("AutoRun", "TRUE") +
                             Tag("AutoFit", "TRUE"))),
              2)
        << errors;
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    const std::string xml = Report();
    EXPECT_NE(Element(xml, "FailureReason").find(c.reason), std::string::npos)
        << Element(xml, "FailureReason");
    EXPECT_EQ(Element(xml, "ScanDataFilesLoaded").find("00011.RA1"), std::string::npos) << xml;
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

// Keys and words in another letter case run what they name, and the report
// says what ran: the model, the regularisation and its level as the file
// gave them, the steps taken and the settings used.
TEST_F(BatchContract, TheReportStatesWhatRan) {
  ASSERT_EQ(Run(Parameters(Tag("model", "COFS") + Tag("RegularizationType", "tikhonov") +
                           Tag("RegularizationPvalue", "0.68") + Tag("autorun", "true"))),
            0)
      << errors;
  std::string xml = Report();
  EXPECT_EQ(Element(xml, "RunStatus"), "completed");
  EXPECT_EQ(Element(xml, "Model"), "cofs");
  EXPECT_EQ(Element(xml, "RegularizationType"), "Tikhonov");
  EXPECT_EQ(Element(xml, "RegularizationPvalue"), "0.680000");
  EXPECT_EQ(Element(xml, "Resolution"), "20");
  EXPECT_EQ(Element(xml, "AnalysisSteps"), "Run");
  EXPECT_EQ(Element(xml, "AutoRun"), "TRUE");
  EXPECT_EQ(Element(xml, "AutoFit"), "FALSE");
  EXPECT_EQ(Element(xml, "NumberComputationThreads"), "1");
  EXPECT_EQ(Element(xml, "TINoiseFitted"), "FALSE");

  // The discrete model is named also when it is fitted, with its species
  // (held) and the meniscus (floated: a fit of nothing is refused).
  ASSERT_EQ(
      Run(Parameters(Tag("Model", "discrete") + Tag("SimulateS", "4.3") + Tag("SimulateD", "6") +
                     Tag("SimulateC", "0.6") + Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE"))),
      0)
      << errors;
  xml = Report();
  EXPECT_EQ(Element(xml, "Model"), "discrete");
  EXPECT_EQ(Element(xml, "SimulateOnly"), "FALSE");
  EXPECT_EQ(Element(xml, "SimulateS"), "4.300000");
  EXPECT_EQ(Element(xml, "SimulateC"), "0.600000");
  EXPECT_EQ(Element(xml, "AnalysisSteps"), "Run, Fit");
  EXPECT_FALSE(fs::exists(results / "distribution.dat"));
}

// A file that asks for neither Run nor Fit loads the scans and writes its
// results: no result text exists to be shown, and the writer says nothing
// about that in a box that nobody answers.
TEST_F(BatchContract, ARunOfNothingWritesItsResultsWithoutABox) {
  ASSERT_EQ(
      Run(Parameters(Tag("Model", "cofs") + Tag("AutoRun", "FALSE") + Tag("AutoFit", "FALSE"))), 0)
      << errors;
  // The only box is the disclaimer of the start.
  EXPECT_EQ(errors.find("box [", errors.find("box [About]") + 1), std::string::npos) << errors;
  const std::string xml = Report();
  EXPECT_EQ(Element(xml, "RunStatus"), "completed");
  EXPECT_EQ(Element(xml, "AnalysisSteps"), "none");
  EXPECT_TRUE(fs::exists(results / "screenshot.bmp"));
}

// A scan that cannot be loaded: the report names the file and the reader's
// words, and the result files a caller expects are there as empty
// placeholders beside it.
TEST_F(BatchContract, AFailedLoadNamesTheFileAndLeavesPlaceholders) {
  const std::string missing = (data / "00013.RA1").string();
  const std::string parameters =
      std::regex_replace(Parameters(Tag("Model", "cofs") + Tag("AutoRun", "TRUE")),
                         std::regex((data / "00014.RA1").string()), missing);
  EXPECT_EQ(Run(parameters), 3) << errors;
  const std::string xml = Report();
  EXPECT_EQ(Element(xml, "RunStatus"), "failed");
  EXPECT_EQ(Element(xml, "ExitCode"), "3");
  EXPECT_NE(Element(xml, "FailureReason")
                .find("the scan file " + missing +
                      " could not be loaded: could not open the file (it does not exist)"),
            std::string::npos)
      << Element(xml, "FailureReason");
  EXPECT_EQ(Element(xml, "AnalysisSteps"), "none");
  for (const char* name : {"distribution.dat", "TInoise.dat", "RInoise.dat", "ScanRMSD.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(results / name));
    EXPECT_EQ(fs::file_size(results / name), 0u);
  }

  // Files that read one by one but not together: the load's own words.
  const std::string interference = (data / "00015.IP2").string();
  fs::copy_file(TestDataFolder() / "scans" / "interference_two_columns.IP2", interference);
  const std::string mixed =
      std::regex_replace(Parameters(Tag("Model", "cofs") + Tag("AutoRun", "TRUE")),
                         std::regex((data / "00014.RA1").string()), interference);
  EXPECT_EQ(Run(mixed), 3) << errors;
  EXPECT_EQ(Element(Report(), "FailureReason"), "the scans could not be loaded: mixed data types");

  // A numbered list of one scan names no scan to load: the keys are named.
  const std::string numbered =
      Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
      Tag("OutputResultsDirectory", results.string()) + Tag("DataDirectory", data.string()) +
      Tag("PassThrough", "") + Tag("Channel", "RA1") + Tag("FirstScan", "11") +
      Tag("LastScan", "11") + Tag("ScanInterval", "1") + Tag("AutoExit", "TRUE");
  EXPECT_EQ(Run(numbered), 3) << errors;
  EXPECT_NE(Element(Report(), "FailureReason")
                .find("names no valid list of scans (LastScan 11 is not above FirstScan 11)"),
            std::string::npos)
      << Element(Report(), "FailureReason");
}

// "--" arguments are options, never a parameter file or a handshake: the
// usage text, and nothing runs.
TEST_F(BatchContract, DoubleDashArgumentsGetTheUsageText) {
  const std::string file = work.Write("batch.txt", Parameters(Tag("Model", "cofs")));
  const struct {
    std::string arguments;
    int code;
    bool onStandardOutput;
  } cases[] = {
      {"--help", 0, true},
      {"--verbose", 2, false},
      {"--help " + file, 0, true},
      {"--handshake " + file, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Program(c.arguments), c.code);
    const std::string& usage = c.onStandardOutput ? output : errors;
    EXPECT_NE(usage.find("usage:"), std::string::npos) << usage;
    EXPECT_NE(usage.find("taluvo <handshake text> <parameter file>"), std::string::npos);
    EXPECT_NE(usage.find("/help/docs/batch-reference.md"), std::string::npos);
    EXPECT_EQ((c.onStandardOutput ? errors : output), "");
    EXPECT_FALSE(fs::exists(results));
  }
  EXPECT_EQ(Program("--verbose"), 2);
  EXPECT_EQ(errors.rfind("taluvo: unknown option --verbose\n", 0), 0u) << errors;
}

#endif
