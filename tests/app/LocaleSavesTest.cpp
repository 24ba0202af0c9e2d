// The files the window saves read back the same in another locale: Save Fit
// Data (the saved parameters "~tmppars", the fitted scans, the residuals)
// and the preference file, written by a program started in a German locale
// and reloaded by one started in the C locale, and the reverse. The
// toolkit takes the user's locale from the environment when it starts, so
// each side runs in a process of its own, started afresh with that
// environment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/ProgramStartLinks.h"
#include "app/datacmds/SaveCommands.h"
#include "app/models/ContinuousModelCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "app/models/ModelCommands.h"
#include "app/options/PreferenceFile.h"
#include "app/window/MainWindow.h"
#include "data/DataOpsTestSupport.h"
#include "data/ScanReaderOptions.h"
#include "platform/qt/GuiRuntime.h"
#include "models/FitOutcomeChecks.h"
#include "models/ParameterPacking.h"
#include "state/DistributionSettingsRecords.h"
#include "state/MainPlotLayout.h"
#include "state/ModelParameters.h"
#include "state/ProgramPaths.h"

namespace fs = std::filesystem;

namespace {

// The values saved, each with a fraction that a decimal comma would lose.
constexpr float kSavedMeniscus = 5.9123f;
constexpr float kSavedFrictionalRatio = 1.2579f;
constexpr float kSavedSmax = 20.5f;
constexpr float kSavedRadialResolution = 0.0025f;
constexpr float kSavedLiveUpdateInterval = 2.5f;
constexpr float kSavedSpikeThreshold = 0.25f;

// The folder both sides of a round trip use; the children inherit it.
constexpr const char* kSharedFolderVariable = "TALUVO_LOCALE_SAVES_FOLDER";

// Sets a variable for the children started meanwhile and puts the old value
// back afterwards (this process's own locale is not touched).
class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentValue() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class LocaleSaves : public DataOpsTest {
 protected:
  void SetUp() override {
    DataOpsTest::SetUp();
    WireAsTheProgramStartDoes(window);
    LoadNamedScans({NamedScan{.name = "00001.RA1", .time = 1000.0},
                    NamedScan{.name = "00002.RA1", .time = 1300.0}});
    savedPaths_ = ProgramPaths;
  }
  void TearDown() override {
    ProgramPaths = savedPaths_;
    DataOpsTest::TearDown();
  }

  // The program starts its toolkit, which takes the locale of the
  // environment, and works in the folder.
  void StartIn(const fs::path& folder) {
    platform::qt::EnsureGuiApplication();
    DataFileLocation.DataFolder = folder.string();
    DataFileLocation.TempParameterFilePath = (folder / "~tmppars.RA1").string();
    DataFileLocation.Extension = ".RA1";
    ProgramPaths.PreferenceFile = (folder / "taluvoparams.ini").string();
  }

  // A child ends here: its own scratch folder goes (no destructor runs).
  [[noreturn]] void EndChild(const std::string& failures) {
    std::error_code ec;
    fs::remove_all(scratch.path(), ec);
    std::fputs(failures.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(failures.empty() ? 0 : 1);
  }

  // A c(s) fit's parameters and some preferences, saved through the window's
  // Save Fit Data (saved parameters, fits, residuals, fit parameters) and
  // the preference file the program writes when it ends.
  [[noreturn]] void SaveAndEnd(const fs::path& folder) {
    StartIn(folder);
    InstallModelCommandsForReload(window);
    CmContinuousCSDistribution(window);
    SetSlot(13, kSavedMeniscus);
    SetSlot(11, kSavedFrictionalRatio, 1);
    SetSlot(5, kSavedSmax);
    UnpackParameterVector();
    StampResultOfModelInForce();  // the model arrays stand for a completed Run
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // "save in ~tmppars ?"
    for (const char* name : {"f0000x.RA1", "r0000x.RA1", "fitparams.RA1"})
      backend().ScriptFileDialog(std::vector<std::string>{(folder / name).string()});
    CmSaveFitData(window);

    ScanDataSet.RadialResolution = kSavedRadialResolution;
    MainDisplayOptions.LiveUpdateInterval = kSavedLiveUpdateInterval;
    ScanReaderOptions.SpikeThresholdAbsorbance = kSavedSpikeThreshold;
    std::string failures;
    if (!WritePreferences(window)) failures += "the preference file was not written\n";
    for (const char* name : {"~tmppars.RA1", "f0001.RA1", "r0002.RA1", "taluvoparams.ini"})
      if (!fs::exists(folder / name)) failures += std::string(name) + " was not written\n";
    EndChild(failures);
  }

  // Reloads the saved parameters through the window's command, reads the
  // fitted scans and the preference file, and compares with what was saved.
  [[noreturn]] void ReloadAndEnd(const fs::path& folder) {
    StartIn(folder);
    InstallModelCommandsForReload(window);
    std::string failures;
    const auto expect = [&failures](const char* what, double read, double saved) {
      if (std::fabs(read - saved) > 1e-5 * std::fabs(saved))
        failures += std::string(what) + " read back as " + std::to_string(read) + ", saved " +
                    std::to_string(saved) + "\n";
    };
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // "restore parameters from ... ?"
    CmReloadSavedFitParameters(window);
    expect("the meniscus", ModelParameters.Meniscus, kSavedMeniscus);
    expect("f/f0", DistributionSettings.StartingFrictionalRatio, kSavedFrictionalRatio);
    expect("smax", DistributionSettings.Smax, kSavedSmax);

    for (int i = 1; i <= 2; ++i) {
      const ReadScan fit = ReadScanAt((folder / ("f000" + std::to_string(i) + ".RA1")).string());
      if (fit.result != 1 || fit.count != ScanDataSet.ScanPointCount[i]) {
        failures += "the fit of scan " + std::to_string(i) + " did not read back whole\n";
        continue;
      }
      for (int k = 1; k <= fit.count; k += 3) {
        expect("a fitted scan's radius", fit.radius[k], ScanDataSet.ScanRadius[i][k]);
        expect("a fitted scan's value", fit.signal[k], ScanDataSet.ScanModel[i][k]);
      }
    }

    if (!ReadPreferences(window)) failures += "the preference file was not read\n";
    expect("the radial resolution", ScanDataSet.RadialResolution, kSavedRadialResolution);
    expect("the live update interval", MainDisplayOptions.LiveUpdateInterval,
           kSavedLiveUpdateInterval);
    expect("the spike threshold", ScanReaderOptions.SpikeThresholdAbsorbance, kSavedSpikeThreshold);
    EndChild(failures);
  }

  MainWindow window{"w"};

 private:
  ProgramPathsRecord savedPaths_;
};

}  // namespace

// Each side is a death test in the style that starts the test program
// afresh: the child runs this body again up to its own statement, with the
// environment set for it here. Its own scratch folder differs, so the files
// go to the parent's, named by a variable the children inherit; nothing
// before a statement may remove what an earlier child wrote.
TEST_F(LocaleSaves, WhatTheWindowSavesInOneLocaleReadsBackTheSameInAnother) {
  const TestLocale german = LocaleForTests("de_DE.UTF-8", scratch.path() / "locales");
  if (!german.missing.empty()) GTEST_SKIP() << german.missing;
  const bool child = std::getenv(kSharedFolderVariable) != nullptr;
  const EnvironmentValue shared(
      kSharedFolderVariable, child ? std::getenv(kSharedFolderVariable) : scratch.path().string());
  const fs::path folder = std::getenv(kSharedFolderVariable);
  // LOCPATH stays set for the C side too: a child then finds the compiled
  // locale at once instead of compiling it again.
  std::optional<EnvironmentValue> localePath;
  if (!german.folder.empty()) localePath.emplace("LOCPATH", german.folder);
  // The toolkit's folders of the children lie there too.
  const fs::path runtime = folder / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const EnvironmentValue runtimeFolder("XDG_RUNTIME_DIR", runtime.string());
  const EnvironmentValue configFolder("XDG_CONFIG_HOME", (folder / "config").string());
  const EnvironmentValue cacheFolder("XDG_CACHE_HOME", (folder / "cache").string());

  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Trip {
    const char* writer;
    const char* reader;
  };
  for (const Trip trip : {Trip{german.name.c_str(), "C"}, Trip{"C", german.name.c_str()}}) {
    const fs::path files = folder / (std::string(trip.writer) + "-to-" + trip.reader);
    fs::create_directories(files);
    {
      const EnvironmentValue locale("LC_ALL", trip.writer);
      EXPECT_EXIT(SaveAndEnd(files), testing::ExitedWithCode(0), "") << "saved in " << trip.writer;
    }
    {
      const EnvironmentValue locale("LC_ALL", trip.reader);
      EXPECT_EXIT(ReloadAndEnd(files), testing::ExitedWithCode(0), "")
          << "saved in " << trip.writer << ", read in " << trip.reader;
    }
  }
  GTEST_FLAG_SET(death_test_style, style);
}
