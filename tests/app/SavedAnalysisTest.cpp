// The analysis saved beside the data ("~tmppars") is the last one fitted,
// whatever the model: loading the data again offers it back.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CsAnalysisFixture.h"
#include "app/datacmds/SaveCommands.h"
#include "app/loading/LoadCommands.h"
#include "app/run/RunFitCommands.h"
#include "data/LoadTestSupport.h"
#include "data/ScanDataSet.h"
#include "models/TempParameterFile.h"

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

// Asked whether to restore the saved analysis, each answer does what the
// question says: Yes restores it, No lets the user choose another file (a
// choice cancelled restores nothing, without a word: it was the user's),
// Cancel restores nothing and opens no dialog. No dialog is titled for an
// export, and the saved analysis stays the data's.
TEST_F(SavedAnalysis, EachAnswerToRestoringDoesWhatTheQuestionSays) {
  using platform::BoxAnswer;
  const std::string saved = scratch.File("~tmppars.RA1"), other = scratch.File("~other.RA1");
  std::string& current = DataFileLocation.TempParameterFilePath;
  for (const auto& [path, meniscus] : {std::pair{other, 5.93f}, std::pair{saved, 5.91f}}) {
    current = path;
    ChooseCs(meniscus);
    TmpSaveBestParams(window->Handle(), false);
  }
  const struct {
    const char* what;
    BoxAnswer answer;
    bool dialog;
    std::optional<std::vector<std::string>> chosen;
    bool restored;
    float meniscus;
  } cases[] = {
      {"yes", BoxAnswer::Yes, false, std::nullopt, true, 5.91f},
      {"no, another file", BoxAnswer::No, true, std::vector<std::string>{other}, true, 5.93f},
      {"no, the choice cancelled", BoxAnswer::No, true, std::nullopt, false, 5.8f},
      {"cancel", BoxAnswer::Cancel, false, std::nullopt, false, 5.8f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChooseCs(5.8f);
    backend().ClearLog();
    backend().ScriptBoxAnswer(c.answer);
    if (c.dialog) backend().ScriptFileDialog(c.chosen);
    EXPECT_EQ(ReloadSavedFitParameters(*window), c.restored);
    EXPECT_FLOAT_EQ(ModelParameters.Meniscus, c.meniscus);
    const std::vector<std::string> boxes = LogLinesWith("box [");
    ASSERT_EQ(boxes.size(), 1u) << boxes.back();
    EXPECT_EQ(boxes[0].rfind(
                  "box [LOAD PARAMETERS] (question) restore parameters from " + saved + " ?", 0),
              0u)
        << boxes[0];
    EXPECT_EQ(LogLinesWith("file dialog").size(), c.dialog ? 1u : 0u);
    EXPECT_EQ(LogLinesWith("open file dialog \"restore parameters from\"").size(),
              c.dialog ? 1u : 0u);
    EXPECT_EQ(current, saved);
  }
}

}  // namespace
