// Every command of the window's table, run on the loaded example scans by a
// user who cancels whatever is asked (every box that offers Cancel, every
// entry, form, text window and file dialog; a question of only Yes and No
// answered No): a command cancelled, or one that refused (a box of error or
// warning), leaves every file of the data folder, the
// installation folder, the working folder, HOME and the XDG folders as it
// was: none added, removed, or changed in size, content or time. A command
// that showed an open-file dialog runs once more with that dialog answered
// by damaged files and a save dialog by the name it offers; where a box
// named the damaged input (its refusal), nothing may have changed either.
// The commands come from the table the window registers, so a new command
// is checked without a line here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/OptionRecords.h"
#include "app/ProgramStartLinks.h"
#include "app/commands/DistributionTools.h"
#include "app/eqplanning/EqPlanningCommands.h"
#include "app/loading/LoadCommands.h"
#include "app/start/ShellServiceSteps.h"
#include "app/support/ShellServices.h"
#include "app/support/ToolPlots.h"
#include "app/support/CommandTable.h"
#include "app/window/MainWindow.h"
#include "data/LoadTestSupport.h"
#include "data/ScanDataSet.h"
#include "display/DistributionPlot.h"
#include "equilibrium/TimeToEqParameters.h"
#include "platform/HeadlessBackend.h"
#include "state/PaintState.h"
#include "state/ProgramPaths.h"

namespace {

namespace fs = std::filesystem;

// What a file or folder is, as far as a user could tell it changed.
struct FileState {
  bool folder = false;
  std::uintmax_t size = 0;
  fs::file_time_type time;
  std::string content;
  bool operator==(const FileState& other) const = default;
};
using FileSnapshot = std::map<std::string, FileState>;

void TakeInto(const fs::path& root, FileSnapshot& into) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    FileState state;
    const fs::path& path = it->path();
    state.folder = it->is_directory(ec);
    state.time = fs::last_write_time(path, ec);
    if (!state.folder && it->is_regular_file(ec)) {
      state.size = fs::file_size(path, ec);
      state.content = ReadWholeFile(path.string());
    }
    into[path.string()] = state;
  }
}

// The differences, one line each.
std::vector<std::string> Changes(const FileSnapshot& before, const FileSnapshot& after) {
  std::vector<std::string> changes;
  for (const auto& [path, state] : before) {
    const auto found = after.find(path);
    if (found == after.end())
      changes.push_back("removed " + path);
    else if (!(found->second == state))
      changes.push_back("changed " + path +
                        (found->second.size != state.size
                             ? " (size " + std::to_string(state.size) + " -> " +
                                   std::to_string(found->second.size) + ")"
                             : std::string()));
  }
  for (const auto& [path, state] : after)
    if (before.count(path) == 0) changes.push_back("added " + path);
  return changes;
}

// A box that says the command failed or refused: an error or a warning,
// as its icon or its caption says. A word of information (a fit's verdict,
// the help wizard's advice) is none.
bool IsRefusal(const platform::BoxRequest& request) {
  if (request.icon == platform::BoxIcon::Error || request.icon == platform::BoxIcon::Warning)
    return true;
  std::string caption = request.caption;
  for (char& c : caption) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return caption.find("error") != std::string::npos;
}

// A user who cancels whatever is asked: boxes that offer Cancel are
// cancelled and Yes/No questions answered No; entries, forms, text windows
// and file dialogs are cancelled, or an open-file dialog is answered with
// the damaged files when they are given (a save dialog then with the name
// it offers). Counts what it cancelled, the boxes of refusal it saw and those
// that named a damaged file.
class CancellingBackend : public platform::HeadlessBackend {
 public:
  bool cancelling = false;
  // Files that are no input of any kind: one for a dialog of one file, all
  // for a dialog of several.
  std::vector<std::string> damagedInputs;
  int cancelled = 0, answeredNo = 0, openDialogs = 0;
  // Boxes of failure or refusal.
  int boxes = 0;
  // Boxes that named a damaged input: its refusal.
  int refusals = 0;

  platform::BoxAnswer PresentMessageBox(const platform::BoxRequest& request) override {
    using platform::BoxButtons;
    if (cancelling) {
      if (IsRefusal(request)) ++boxes;
      for (const std::string& damaged : damagedInputs)
        if (request.text.find(fs::path(damaged).filename().string()) != std::string::npos) {
          ++refusals;
          break;
        }
      if (request.buttons == BoxButtons::YesNo) {
        ++answeredNo;
        ScriptBoxAnswer(platform::BoxAnswer::No);
      } else if (request.buttons != BoxButtons::Ok) {
        ++cancelled;
        ScriptBoxAnswer(platform::BoxAnswer::Cancel);
      }
    }
    return HeadlessBackend::PresentMessageBox(request);
  }
  bool ShowEntryDialog(platform::EntryRequest& request) override {
    if (cancelling) {
      ++cancelled;
      ScriptEntry(std::nullopt);
    }
    return HeadlessBackend::ShowEntryDialog(request);
  }
  bool ShowOpenFileDialog(platform::FileDialogRequest& request) override {
    if (cancelling) {
      ++openDialogs;
      if (!damagedInputs.empty()) {
        ScriptFileDialog(request.multiSelect ? damagedInputs
                                             : std::vector<std::string>{damagedInputs.front()});
      } else {
        ++cancelled;
        ScriptFileDialog(std::nullopt);
      }
    }
    return HeadlessBackend::ShowOpenFileDialog(request);
  }
  bool ShowSaveFileDialog(platform::FileDialogRequest& request) override {
    if (cancelling) {
      // With a damaged input the user takes the name offered, so that a
      // refusal of the input is seen to leave the output alone; else Cancel.
      const bool offered = !damagedInputs.empty() && !request.fileName.empty() &&
                           request.fileName.find_first_of("*?") == std::string::npos;
      if (offered) {
        ScriptFileDialog(std::vector<std::string>{
            (fs::path(request.initialFolder) / request.fileName).string()});
      } else {
        ++cancelled;
        ScriptFileDialog(std::nullopt);
      }
    }
    return HeadlessBackend::ShowSaveFileDialog(request);
  }
  bool ShowTextEntryWindow(platform::TextEntryRequest& request) override {
    if (cancelling) {
      ++cancelled;
      ScriptTextEntry(std::nullopt);
    }
    return HeadlessBackend::ShowTextEntryWindow(request);
  }
  bool ShowForm(platform::FormRequest& request) override {
    if (cancelling) {
      ++cancelled;
      ScriptForm({}, false);
    }
    return HeadlessBackend::ShowForm(request);
  }
};

std::vector<CommandEntry> RegisteredCommands() {
  CommandTable table;
  RegisterAllCommands(table);
  std::vector<CommandEntry> entries;
  std::set<int> seen;
  for (const CommandEntry& e : table.Entries())
    if (seen.insert(e.id).second) entries.push_back(e);
  return entries;
}

// Commands whose questions of Yes and No are the settings they record: No
// is the user's choice, which they keep, not a cancel.
const std::set<std::string>& AnswersAreSettings() {
  static const std::set<std::string> commands = {
      "CmAbout",                         // No: the disclaimer refused, recorded, and the end
      "CmChangeFitUpdatingPreferences",  // each No: a plot not updated during fits
  };
  return commands;
}

// The data a command runs on: the example's velocity scans, and the loaded
// data of the other kinds some commands need, each as its load command
// loads them.
struct DataKind {
  const char* name;
  const char* folder;  // under the sources
  const char* extension;
  int loadCommand;
};
const DataKind kDataKinds[] = {
    {"Velocity", "examples/velocity", ".RA1", 200},
    {"Equilibrium", "tests/fixtures/runs/threespeed", ".RA1", 515},
    {"Dls", "tests/fixtures/dls/run1", ".dlsdat", 298},
};

using CommandAndData = std::tuple<CommandEntry, DataKind>;

class CancelLeavesFiles : public LoadTest, public testing::WithParamInterface<CommandAndData> {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    auto mine = std::make_unique<CancellingBackend>();
    user = mine.get();
    previous_ = platform::Install(std::move(mine));
    savedPaths_ = ProgramPaths;
    SetInstallationFolder(install.path().string());
    ProgramPaths.LastDataFolderFile = install.File("taluvo.ini");
    // The start's services as the program has them: the preference file
    // among the files a command may write.
    savedServices_ = ShellServices;
    InstallShellServices();
    WireAsTheProgramStartDoes(window);
    ResetCommandRecords();
    // The runs a load sets off are counted, not done.
    InstallCountingHooks(calls);
  }
  void TearDown() override {
    // Whatever a command left for the next test, beside the data.
    ReleaseToolPlotData(window);
    ResetCommandRecords();
    ProgramPaths = savedPaths_;
    ShellServices = savedServices_;
    platform::Install(std::move(previous_));
    LoadTest::TearDown();
  }
  static void ResetCommandRecords() {
    LoadingState = LoadingStateRecord{};
    PaintState = PaintStateRecord{};
    ResetOptionRecords();
    IntegrationRanges = IntegrationRangesRecord{};
    TimeToEqParameters = TimeToEqParametersRecord{};
    SpeedProfileToolFlags = SpeedProfileToolFlagsRecord{};
    display::ClearDistributionPlots();
  }

  // The data of the kind, copied into the data folder and loaded as a user
  // loads them.
  void LoadTheData(const DataKind& kind) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(SourceRoot() / kind.folder)) {
      const fs::path copy = data.path() / entry.path().filename();
      fs::copy_file(entry.path(), copy);
      if (copy.extension() == kind.extension) paths.push_back(copy.string());
    }
    std::sort(paths.begin(), paths.end());
    user->ScriptFileDialog(paths);
    window.OnCommand(kind.loadCommand);
    ASSERT_EQ(ScanDataSet.NFILES, static_cast<int>(paths.size())) << kind.name;
  }

  FileSnapshot Take() const {
    FileSnapshot s;
    std::set<std::string> roots = {data.path().string(), install.path().string(),
                                   fs::current_path().string()};
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
      if (const char* value = std::getenv(name)) roots.insert(value);
    for (const std::string& root : roots) TakeInto(root, s);
    return s;
  }

  // Runs the command as the user who cancels; the changes it made to files
  // where it was cancelled or refused (with a damaged input: where a box
  // named that input), else none.
  std::vector<std::string> RunCancelled(const CommandEntry& command) {
    const FileSnapshot before = Take();
    user->ClearLog();
    user->cancelled = user->answeredNo = user->boxes = user->openDialogs = user->refusals = 0;
    user->cancelling = true;
    DispatchCommand(window, command.id);
    user->cancelling = false;
    const bool refused = user->damagedInputs.empty() ? user->boxes > 0 : user->refusals > 0;
    const bool declined = user->answeredNo > 0 && AnswersAreSettings().count(command.name) == 0;
    if (user->cancelled == 0 && !declined && !refused) return {};
    return Changes(before, Take());
  }

  std::string Told() const {
    return "cancelled " + std::to_string(user->cancelled) + ", answered No " +
           std::to_string(user->answeredNo) + ", refusing boxes " + std::to_string(user->boxes) +
           ", damaged input refused " + std::to_string(user->refusals) + ":\n";
  }

  CancellingBackend* user = nullptr;
  ScratchFolder install, data;
  MainWindow window{"Sedimentation Analysis"};

 private:
  std::unique_ptr<platform::Backend> previous_;
  ProgramPathsRecord savedPaths_;
  ShellServicesRecord savedServices_;
};

TEST_P(CancelLeavesFiles, ACancelledOrRefusedCommandLeavesEveryFile) {
  const auto& [command, kind] = GetParam();
  LoadTheData(kind);
  const auto changes = RunCancelled(command);
  EXPECT_TRUE(changes.empty()) << Told() << testing::PrintToString(changes) << "\n"
                               << testing::PrintToString(user->Log());
  if (user->openDialogs == 0) return;
  // Once more, its open-file dialog answered with files that are no input of
  // any kind, named as the loaded scans are, and a save dialog with the name
  // it offers.
  for (const char* name : {"damaged1.RA1", "damaged2.RA1"})
    user->damagedInputs.push_back(data.Write(name, "1 2 3\nx,y\n\x01\x02 nan 1e999\n"));
  const auto damagedChanges = RunCancelled(command);
  EXPECT_TRUE(damagedChanges.empty())
      << "with a damaged input, " << Told() << testing::PrintToString(damagedChanges) << "\n"
      << testing::PrintToString(user->Log());
}

std::string CommandCaseName(const testing::TestParamInfo<CommandAndData>& info) {
  const auto& [command, kind] = info.param;
  return std::string(command.name) + "_" + std::to_string(command.id) + "_" + kind.name;
}

INSTANTIATE_TEST_SUITE_P(WindowCommands, CancelLeavesFiles,
                         testing::Combine(testing::ValuesIn(RegisteredCommands()),
                                          testing::ValuesIn(kDataKinds)),
                         CommandCaseName);

}  // namespace
