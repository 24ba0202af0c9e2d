// A Fit the parameter file asks for that refuses at its start fits nothing:
// the run fails (code 4) naming the refusal's message, and the report says
// the step was refused and gives no verdict of a fit, whatever the Run
// before it computed. One row per refusal a batch file can reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "app/batch/BatchStatus.h"
#include "batch/BatchReportXml.h"
#include "batch/InProcessBatchRun.h"
#include "support/TestSupport.h"

namespace batch_refused_fit {

namespace {

namespace fs = std::filesystem;

struct RefusedFitCase {
  const char* name;
  std::string extra;  // the keys beside the scans and the discrete species
  const char* steps;  // the report's AnalysisSteps
  const char* message;
};
void PrintTo(const RefusedFitCase& c, std::ostream* out) {
  *out << c.name;
}

class BatchRefusedFit : public InProcessBatchRun,
                        public ::testing::WithParamInterface<RefusedFitCase> {
 protected:
  void SetUp() override {
    InProcessBatchRun::SetUp();
    fs::create_directories(data);
    for (const char* name : {"00011.RA1", "00012.RA1", "00014.RA1"})
      fs::copy_file(TestDataFolder() / "runs" / "velocity3" / name, data / name);
  }
  std::string Parameters(const std::string& extra) const {
    const std::string folder = data.string() + "/";
    return ScanListTags({folder + "00011.RA1", folder + "00012.RA1", folder + "00014.RA1"}) +
           Tag("Model", "discrete") + Tag("SimulateS", "4.3") + Tag("SimulateD", "6") +
           Tag("SimulateC", "0.6") + Tag("AutoExit", "TRUE") + extra;
  }
};

TEST_P(BatchRefusedFit, FailsNamingTheRefusal) {
  const RefusedFitCase& c = GetParam();
  EXPECT_EQ(Run(Parameters(c.extra)), static_cast<int>(BatchExitCode::AnalysisFailed)) << errors;
  const std::string report = ReadWholeFile((results / "ResultParameters.xml").string());
  EXPECT_EQ(Element(report, "AnalysisSteps"), c.steps);
  EXPECT_NE(Element(report, "FailureReason").find(c.message), std::string::npos) << report;
  EXPECT_EQ(Element(report, "FitConvergence"), "(none)");
  EXPECT_NE(Element(report, "RunStatus"), "completed");
}

// The discrete species of a batch file is held; a fit of it varies only the
// cell ends its switches float (the noise is solved with the loadings).
const std::string kNothingFloated = Tag("MeniscusFitted", "FALSE") + Tag("BottomFitted", "FALSE") +
                                    Tag("TINoiseFitted", "TRUE") + Tag("AutoFit", "TRUE");

INSTANTIATE_TEST_SUITE_P(EveryRefusal, BatchRefusedFit,
                         ::testing::Values(RefusedFitCase{"NothingFloatedAfterARun",
                                                          kNothingFloated + Tag("AutoRun", "TRUE"),
                                                          "Run, Fit (refused)", "Nothing to fit"},
                                           RefusedFitCase{"NothingFloatedWithoutARun",
                                                          kNothingFloated + Tag("AutoRun", "FALSE"),
                                                          "Fit (refused)", "Nothing to fit"}),
                         [](const ::testing::TestParamInfo<RefusedFitCase>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace

}  // namespace batch_refused_fit
