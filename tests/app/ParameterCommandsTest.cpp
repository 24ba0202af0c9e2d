// The parameter commands through the command table: each opens its dialog,
// the simulation's messages reach the Lamm numerics dialog once the window
// has installed the hook, and the report goes to the clipboard.

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProgramStartLinks.h"
#include "app/support/CommandTable.h"
#include "app/params/ParameterCommands.h"
#include "state/ModelSelection.h"
#include "app/window/MainWindow.h"
#include "data/DataTestSupport.h"
#include "data/ScanDataSet.h"
#include "models/ErrorProjections.h"
#include "models/ParameterPacking.h"
#include "models/ParametersCommand.h"
#include "models/ParamsBox.h"
#include "models/SimulationErrors.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "support/TestSupport.h"

namespace {

class ParameterCommandsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    Reset();
    WireAsTheProgramStartDoes(window);
    AllocParameterVector();
  }
  void TearDown() override {
    FreeDataSet();
    ScanDataSet = ScanDataSetRecord{};
    Reset();
    ContourRefit = SimplexWithRestarts;
    ModelSelection = ModelSelectionRecord{};
    HeadlessTest::TearDown();
  }
  // Also the hooks: a window of an earlier test may have installed them.
  static void Reset() {
    OpenLammNumericsDialog = [](platform::WindowHandle) {};
    ParametersCommandLinks = ParametersCommandLinksRecord{};
    LammSolverSettings = LammSolverSettingsRecord{};
    FitControl = FitControlRecord{};
    ModelParameters = ModelParametersRecord{};
    // The distribution commands start their grid from these settings.
    DistributionSettings = DistributionSettingsRecord{};
    InitParamsBoxTransfer(ParamsBoxTransfer);
  }
  // One scan over 6.0 .. 7.0 cm in a cell from 5.9 to 7.2 cm: the maps'
  // refits have something to fit.
  static void LoadCell() {
    LoadTestScans({{6.0, 7.0, 0.01, 1000.0, nullptr, 0.5f}});
    ScanDataSet.FitLeftLim = 6.0f;
    ScanDataSet.FitRightLim = 7.0f;
    ModelParameters.Meniscus = 5.9f;
    ModelParameters.Bottom = 7.2f;
    PackParameterVector();
  }
  std::string LastCaption() const {
    const auto shown = const_cast<ParameterCommandsTest*>(this)->backend().ShownForms();
    return shown.empty() ? std::string() : shown.back().caption;
  }
  MainWindow window{"w"};
};

TEST_F(ParameterCommandsTest, CommandsOpenTheirDialogsAndTheHookReachesTheLammDialog) {
  DispatchCommand(window, 611);
  EXPECT_EQ(LastCaption(), "Numerical Control of Lamm Equation Solution");
  DispatchCommand(window, 212);
  EXPECT_EQ(LastCaption(), "noninteracting species model");
  DispatchCommand(window, 240);
  EXPECT_EQ(LastCaption(), "set meniscus+limits");
  DispatchCommand(window, 529);
  EXPECT_EQ(LastCaption(), "Generate Prior Probability From Peaks");

  // The window's start points the hook at the Lamm dialog.
  const std::size_t before = backend().ShownForms().size();
  OpenLammNumericsDialog(nullptr);
  EXPECT_EQ(backend().ShownForms().size(), before + 1);
  EXPECT_EQ(LastCaption(), "Numerical Control of Lamm Equation Solution");

  DispatchCommand(window, 204);
  const auto text = backend().ClipboardText();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->rfind("\n\ncomponent 1 included:\nM\t=\t50000.000000 g/Mol", 0), 0u);
}

// A fitted meniscus typed beyond the fit range (7.19 with the fit range
// 5.9685-7.1): the limits box proposes a range around 7.19, not one cut off
// at the fit limit that leaves 7.19 out (it once offered 5.9275-5.9675 and
// took it with OK), and OK refuses the position with its reason. Limits typed
// that leave the position out are refused alike; a position clear of the
// fitted data within its limits is taken.
TEST_F(ParameterCommandsTest, LimitsBoxRefusesAPositionItsRangeCannotHold) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ScanDataSet.FitLeftLim = 5.9685f;
  ScanDataSet.FitRightLim = 7.1f;
  ModelParameters.Meniscus = 5.9f;
  ModelParameters.Bottom = 7.2f;
  PackParameterVector();
  auto entries = [](std::map<int, std::string> texts, std::map<int, int> ticks = {}) {
    platform::FormState state;
    state.texts = std::move(texts);
    state.checked = std::move(ticks);
    return state;
  };
  // The limits table's cells count down from 989 (row 1) and 979 (row 2).
  const struct {
    const char* name;
    const char* meniscus;              // typed in the Parameters box
    std::map<int, std::string> table;  // typed in the limits box
    const char* refusal;               // empty: taken
  } cases[] = {
      {"meniscus beyond the fit range, as proposed", "7.19", {}, "does not lie below the left"},
      {"limits that leave the meniscus out",
       "5.91",
       {{988, "5.92"}, {987, "5.95"}},
       "lies below its low limit"},
      {"meniscus and limits clear of the fitted data", "5.91", {{988, "5.89"}, {987, "5.93"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend().ClearLog();
    ModelParameters.MeniscusBottomLimitsUserSet = false;
    ModelParameters.MeniscusRangeConfirmed = true;
    // Limits around an earlier meniscus, which leave the typed one out.
    FitControl.MINMENISCUS = 5.80f;
    FitControl.MAXMENISCUS = 5.84f;
    FitControl.MINBOTTOM = 7.15f;
    FitControl.MAXBOTTOM = 7.25f;
    backend().ScriptForm(entries({{435, c.meniscus}}, {{434, 1}}));
    if (!c.table.empty()) backend().ScriptForm(entries(c.table));
    DispatchCommand(window, 212);
    const auto forms = backend().ShownForms();
    ASSERT_EQ(forms.back().caption, "set meniscus+limits");
    const float typed = std::stof(c.meniscus);
    const float low = std::stof(forms.back().initial.Text(988));
    const float high = std::stof(forms.back().initial.Text(987));
    EXPECT_LE(low, typed);
    EXPECT_GE(high, typed);
    const std::string refusal = c.refusal;
    EXPECT_EQ(LogLinesWith("box [set meniscus+limits]").size(), refusal.empty() ? 0u : 1u);
    if (!refusal.empty()) {
      EXPECT_EQ(LogLinesWith(refusal).size(), 1u);
      // Nothing of the box was taken.
      EXPECT_FALSE(ModelParameters.MeniscusBottomLimitsUserSet);
      EXPECT_FLOAT_EQ(FitControl.MAXMENISCUS, 5.84f);
    } else {
      EXPECT_TRUE(ModelParameters.MeniscusBottomLimitsUserSet);
      EXPECT_FLOAT_EQ(FitControl.MINMENISCUS, 5.89f);
      EXPECT_FLOAT_EQ(FitControl.MAXMENISCUS, 5.93f);
    }
  }
}

// The c(s) dialog with both noises fitted: the baseline's fit box, unticked
// and confirmed, is shown unticked when the dialog opens again (it came back
// ticked, since the noises float a baseline anyway); ticked, it stays ticked.
TEST_F(ParameterCommandsTest, BaselineFitBoxShowsAsItWasLeft) {
  DispatchCommand(window, 275);  // the c(s) model with its defaults
  ASSERT_EQ(ModelSelection.Kind, ModelKind::ContinuousCS);
  FitControl.TINoiseFitted = true;
  ModelParameters.RINoiseFitted = true;
  ModelParameters.BaselineFitted = 1;
  DeriveFitModeFlags();
  PackParameterVector();
  for (const int tick : {0, 1, 0}) {
    SCOPED_TRACE(tick);
    platform::FormState entries;
    entries.checked = {{432, tick}, {431, 1}, {455, 1}};
    backend().ScriptForm(entries);
    DispatchCommand(window, 212);
    backend().ScriptForm(platform::FormState{}, false);
    DispatchCommand(window, 212);
    const auto forms = backend().ShownForms();
    ASSERT_GE(forms.size(), 2u);
    EXPECT_EQ(forms.back().initial.Checked(432), tick);
    EXPECT_TRUE(ModelParameters.SystematicNoiseOn);
  }
}

TEST_F(ParameterCommandsTest, ContourCommandsAskTheirRangesAndWriteTheMap) {
  LoadCell();
  ScratchFolder folder;
  int refits = 0;
  ContourRefit = [&refits](platform::WindowHandle) {
    ++refits;
    return 0.01f;
  };
  const auto entries = [this](std::initializer_list<const char*> texts) {
    for (const char* text : texts) backend().ScriptEntry(text);
  };
  const auto lines = [](const std::string& path) {
    const std::string text = ReadWholeFile(path);
    return std::count(text.begin(), text.end(), '\n');
  };
  // s from 5 down to 3 with a positive increment: no map, no file.
  entries({"5", "3", "0.5"});
  DispatchCommand(window, 241);
  EXPECT_EQ(refits, 0);
  EXPECT_TRUE(LogLinesWith("file dialog").empty());

  // s 3 .. 4 by 0.5 and M 50000 .. 60000 by 10000, the full grid (level 0).
  entries({"3", "4", "0.5", "50000", "60000", "10000", "0", "3", "50000"});
  backend().ScriptFileDialog(std::vector<std::string>{folder.File("contour.dat")});
  DispatchCommand(window, 241);
  EXPECT_EQ(refits, 6);
  EXPECT_EQ(lines(folder.File("contour.dat")), 6);

  // The K map is only for the monomer-dimer and monomer-trimer models.
  refits = 0;
  DispatchCommand(window, 245);
  EXPECT_EQ(refits, 0);
  ModelSelection.Kind = ModelKind::MonomerDimer;
  entries({"3", "5", "0.5"});
  backend().ScriptFileDialog(std::vector<std::string>{folder.File("Kcontour.dat")});
  DispatchCommand(window, 245);
  EXPECT_EQ(refits, 5);
  EXPECT_EQ(lines(folder.File("Kcontour.dat")), 5);
}

TEST_F(ParameterCommandsTest, TheWindowPaintsNothingWhileTheParameterDialogIsUp) {
  EXPECT_FALSE(window.PaintDeferred());
  ParameterDialogOpen = true;
  EXPECT_TRUE(window.PaintDeferred());
  ParameterDialogOpen = false;
}

// Every point of a map is a refit. Without data every refit refuses: the
// map is refused before its questions with the fit's reason, and no file
// is written. A refit that gives no rmsd ends the map: its point is not
// written (it was written as rmsd 0), and a map whose first point is such
// writes no file.
TEST_F(ParameterCommandsTest, ContourMapsWriteNoPointThatWasNotComputed) {
  ScratchFolder folder;
  int refits = 0;
  ContourRefit = [&refits](platform::WindowHandle) {
    ++refits;
    return SimplexWithRestarts(nullptr);
  };
  for (const int command : {241, 244}) {
    SCOPED_TRACE(command);
    backend().ClearLog();
    backend().ScriptFileDialog(std::vector<std::string>{folder.File("contour.dat")});
    DispatchCommand(window, command);
    EXPECT_EQ(LogLinesWith("load data first").size(), 1u);
    EXPECT_TRUE(LogLinesWith("entry [").empty());
    EXPECT_EQ(refits, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("contour.dat")));
  }

  LoadCell();
  const struct {
    const char* name;
    int refusedFrom;  // the refit from which on no rmsd comes back
    std::vector<const char*> entries;
    int rows;  // -1: no file
  } cases[] = {
      {"grid, refused at once",
       1,
       {"3", "4", "0.5", "50000", "60000", "10000", "0", "3", "50000"},
       -1},
      {"grid, refused at the third point",
       3,
       {"3", "4", "0.5", "50000", "60000", "10000", "0", "3", "50000"},
       2},
      {"contour line, refused at once",
       1,
       {"3", "4", "0.5", "50000", "60000", "10000", "0.02", "3", "50000"},
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder.File("contour.dat"));
    refits = 0;
    ContourRefit = [&refits, &c](platform::WindowHandle) {
      return ++refits >= c.refusedFrom ? 0.0f : 0.01f * static_cast<float>(refits);
    };
    for (const char* text : c.entries) backend().ScriptEntry(text);
    backend().ScriptFileDialog(std::vector<std::string>{folder.File("contour.dat")});
    backend().ClearLog();
    DispatchCommand(window, 241);
    EXPECT_EQ(refits, c.refusedFrom);
    EXPECT_EQ(LogLinesWith("gave no rmsd").size(), 1u);
    if (c.rows < 0) {
      EXPECT_FALSE(std::filesystem::exists(folder.File("contour.dat")));
      continue;
    }
    const std::string text = ReadWholeFile(folder.File("contour.dat"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.rows) << text;
    std::istringstream rows(text);
    for (double x, y, rmsd; rows >> x >> y >> rmsd;) EXPECT_GT(rmsd, 0.0) << text;
  }
}

}  // namespace
