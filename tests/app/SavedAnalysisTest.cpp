// The analysis saved beside the data ("~tmppars") is the last one fitted,
// whatever the model: loading the data again offers it back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CsAnalysisFixture.h"
#include "app/loading/LoadCommands.h"
#include "app/run/RunFitCommands.h"
#include "data/LoadTestSupport.h"

namespace {

using SavedAnalysis = CsAnalysisTest;

// A c(s) fit and then an ls-g*(s) fit of the same scans: loading them again
// and answering "load previous analysis?" with Yes gives the ls-g*(s)
// analysis back (the ls-g*(s) fit wrote nothing, and the c(s) analysis came
// back as if it were the last).
TEST_F(SavedAnalysis, AnLsGStarFitIsTheAnalysisOfferedBack) {
  std::vector<double> times;
  for (int k = 0; k < 6; ++k) times.push_back(1000.0 + 600.0 * k);
  std::vector<std::string> scans;
  for (const RunScanFile& s : NumberedScans(times)) {
    scratch.Write(s.name, ScanFileText(s));
    scans.push_back(scratch.File(s.name));
  }
  const auto load = [&] {
    backend().ScriptFileDialog(scans);
    backend().ScriptEntry("1");  // every file
    CmLoadNewFiles(*window);
    ASSERT_EQ(ScanDataSet.NFILES, 6);
  };
  // Nothing floats: each Fit computes its distribution once and keeps it.
  const auto fit = [&](int command, ModelKind kind) {
    window->OnCommand(command);
    ASSERT_EQ(ModelSelection.Kind, kind);
    ChooseCs(6.0f);
    ModelSelection.Kind = kind;
    PackParameterVector();
    for (int slot = 1; slot <= ParameterCount; ++slot) ParameterFitted[slot] = 0;
    UnpackParameterVector();
    ScanDataSet.FitLeftLim = 6.05f;
    ScanDataSet.FitRightLim = 7.1f;
    SetFirstFitIndex();
    SetLastFitIndex();
    CmFit(*window);
  };
  load();
  const std::string saved = DataFileLocation.TempParameterFilePath;
  ASSERT_EQ(saved, scratch.File("~tmppars.RA1"));
  fit(275, ModelKind::ContinuousCS);
  if (!FileExists(saved)) {
    const auto log = backend().Log();
    for (std::size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
      std::printf("%s\n", log[i].c_str());
  }
  ASSERT_TRUE(FileExists(saved));
  fit(288, ModelKind::LsGStar);

  window->OnCommand(275);  // another model in force before the load
  // As after the program's start: the load asks before it restores.
  const ModelSwitchStateRecord switches = ModelSwitchState;
  ModelSwitchState.SuppressModelNotes = false;
  backend().ClearLog();
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // load previous analysis?
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // restore parameters from ... ?
  load();
  EXPECT_EQ(LogLinesWith("restore parameters from " + saved).size(), 1u);
  EXPECT_EQ(ModelSelection.Kind, ModelKind::LsGStar);
  ModelSwitchState = switches;
}

}  // namespace
