// A window fit and what a second process makes of it: the same scans loaded
// in a process started afresh, the analysis the fit saved restored through
// the load's questions, then a Run (or the same Fit again). Program-wide
// records start empty only in a new process, so the steps run in copies of
// this program (a disabled test each copy is started with).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/CsAnalysisFixture.h"
#include "app/loading/LoadCommands.h"
#include "app/run/RunFitCommands.h"
#include "data/ScanFileWriter.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/FitDriver.h"
#include "models/FitEndJudge.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelErrorMeasure.h"
#include "models/FitDriverSettings.h"
#include "numerics/Hydrodynamics.h"
#include "state/DistributionSettingsRecords.h"
#include "state/DistributionResultRecords.h"
#include "state/FitOutcome.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

namespace sv = synthetic_velocity;
namespace fs = std::filesystem;

constexpr const char* kStepVariable = "TALUVO_WINDOW_FIT_STEP";

// What a copy is asked to do, from its environment: the step ("fit": load
// the scans afresh and fit; "run": load them, restore the saved analysis and
// Run), the folder of the scans, and the case: model ("cs" or "cm", whose
// Run enters the fit's end by hand, as c(M) keeps no saved analysis),
// optimiser ("lm" or "simplex"), regularisation ("maxent" or "none") and
// noise. By hand, e.g. TALUVO_WINDOW_FIT_STEP="fit FOLDER cm lm maxent
// 1e-5" with --gtest_also_run_disabled_tests, then the same with "run".
struct Step {
  std::string what, folder, model, optimizer, regularization;
  double noise = 1e-5;
};

Step StepOfThisCopy() {
  Step s;
  const char* text = std::getenv(kStepVariable);
  if (text == nullptr) return s;
  std::istringstream in(text);
  in >> s.what >> s.folder >> s.model >> s.optimizer >> s.regularization >> s.noise;
  return s;
}

class WindowFitStep : public CsAnalysisTest {
 protected:
  // The molar mass of 5 S at f/f0 1.2 in the model's solvent.
  static float Mass() {
    ChooseCs(5.85f);
    return CalculateMff02(5.0f, 1.2f);
  }
  // Six scans of a 5 S species (f/f0 1.2) as files 00001.RA1 ... in the folder.
  static std::vector<std::string> WriteScans(const std::string& folder, double noise) {
    sv::Experiment e = sv::SixScans();
    e.NoiseSd = noise;
    const float mass = Mass();
    sv::Data d = sv::MakeData(e, {{5.0, DFromMassAndFF0(mass, 20.0f, 1.2f), 0.8}});
    std::vector<float> signal(static_cast<std::size_t>(e.Points) + 1);
    std::vector<std::string> names;
    for (int j = 1; j <= e.Scans; ++j) {
      for (int k = 1; k <= e.Points; ++k)
        signal[static_cast<std::size_t>(k)] = static_cast<float>(d.Signal[j][k]);
      char name[16];
      std::snprintf(name, sizeof name, "%05d.RA1", j);
      const std::string path = (fs::path(folder) / name).string();
      if (!fs::exists(path)) {
        EXPECT_TRUE(WriteScanFile(path, e.Points, d.Radii.data(), signal.data(), nullptr,
                                  "synthetic", false, d.Headers[j]));
      }
      names.push_back(path);
    }
    return names;
  }

  void Load(const std::vector<std::string>& scans) {
    backend().ScriptFileDialog(scans);
    backend().ScriptEntry("1");  // every file
    CmLoadNewFiles(*window);
    ASSERT_EQ(ScanDataSet.NFILES, 6);
  }

  // The model as ContiFitEndResults sets it: the meniscus floated from
  // 5.87 cm, TI and RI noise fitted, a 10-point grid.
  void ChooseModel(const Step& s) {
    const bool cm = s.model == "cm";
    const float mass = Mass();
    window->OnCommand(cm ? 235 : 275);
    ASSERT_EQ(ModelSelection.Kind, cm ? ModelKind::ContinuousCM : ModelKind::ContinuousCS);
    PackParameterVector();
    ParameterVector[1] = cm ? mass * std::pow(0.2f, 1.5f) : 1.0f;
    ParameterVector[2] = 0.68f;
    ParameterVector[3] = 0.73f;
    ParameterVector[5] = cm ? mass * std::pow(2.0f, 1.5f) : 10.0f;  // 5 S a grid point
    ParameterVector[7] = 1.0f;
    ParameterVector[9] = 10.0f;
    ParameterVector[11] = 1.2f;
    ParameterVector[12] = 0.01002f;
    ParameterVector[13] = 5.87f;
    ParameterVector[14] = 7.2f;
    UnpackParameterVector();
    for (int slot = 1; slot <= ParameterCount; ++slot) ParameterFitted[slot] = 0;
    ParameterFitted[MeniscusSlot] = 1;
    FitControl.TINoiseFitted = true;
    ModelParameters.RINoiseFitted = true;
    ModelParameters.SystematicNoiseOn = true;
    FitControl.MINMENISCUS = 5.8f;
    FitControl.MAXMENISCUS = 5.895f;
    if (s.regularization == "maxent") window->OnCommand(295);
    if (s.regularization == "none") {
      DistributionSettings.RegularizationType = RegularizationTypeRecord{};
      ParameterVector[2] = 0.0f;
    }
    UnpackParameterVector();
    PackParameterVector();
  }

  void Choose(OptimizerChoice& kind, const Step& s) {
    kind = s.optimizer == "lm" ? OptimizerChoice::LevenbergMarquardt : OptimizerChoice::Simplex;
  }

  // What the command left, one "name value" a line.
  static void Write(const std::string& path) {
    std::ofstream out(path);
    out.precision(10);
    out << "rmsd " << std::hexfloat << FitControl.CurrentRmsd << std::defaultfloat << "\n";
    out << "points " << FittedPointCount() << "\n";
    out << "noise " << EndCheckNoise() << "\n";
    out << "meniscus " << std::hexfloat << ModelParameters.Meniscus << std::defaultfloat << "\n";
    out << "discretization " << FitOutcome.Discretization << "\n";
    out << "own " << FitOutcome.RefinedOnItsOwn << "\n";
    out << "note " << ModelErrorNote() << "\n";
    out << "regularized " << DistributionResult.LastRegularization.Searched << "\n";
  }
};

TEST_F(WindowFitStep, DISABLED_StepOfACopy) {
  const Step s = StepOfThisCopy();
  ASSERT_FALSE(s.what.empty()) << "runs only in a copy the tests below start";
  const std::vector<std::string> scans = WriteScans(s.folder, s.noise);
  if (s.what == "fit") {
    Load(scans);
    ChooseModel(s);
    Choose(FitDriverSettings.OptimizerKind, s);
    CmFit(*window);
    Write(s.folder + "/fit.txt");
    return;
  }
  if (s.model == "cm") {
    // c(M) keeps no saved analysis: the user enters the fit's end.
    Load(scans);
    ChooseModel(s);
    std::ifstream fit(s.folder + "/fit.txt");
    std::string name, value;
    while (fit >> name && std::getline(fit, value))
      if (name == "meniscus") ModelParameters.Meniscus = std::strtof(value.c_str(), nullptr);
    PackParameterVector();
  } else {
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // load previous analysis?
    backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // restore parameters from ... ?
    Load(scans);
  }
  Choose(FitDriverSettings.OptimizerKind, s);
  window->OnCommand(kRunCommand);
  Write(s.folder + "/" + s.what + ".txt");
}

// Runs one step (Step's words) in a copy of this program; its exit code.
int InACopy(const std::string& step) {
  std::vector<std::string> environment;
  // Not the shard of a sharded run, which may hold no step.
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string(*e).starts_with("GTEST_")) environment.emplace_back(*e);
  environment.push_back(std::string(kStepVariable) + "=" + step);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> arguments{self, "--gtest_filter=WindowFitStep.DISABLED_StepOfACopy",
                                     "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The copy's own test report is not this test's.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  return spawned != 0 ? -1 : WaitForChildWithin(pid, kEventWaitSeconds);
}

// What a step wrote, by name.
std::map<std::string, std::string> Written(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string name, value;
  while (in >> name && std::getline(in, value)) values[name] = value.empty() ? "" : value.substr(1);
  return values;
}

double Number(const std::map<std::string, std::string>& values, const std::string& name) {
  const auto at = values.find(name);
  return at == values.end() ? std::nan("") : std::strtod(at->second.c_str(), nullptr);
}

// A maximum-entropy c(s) fit at noise 1e-5 in the window, refined on a
// finer discretisation; the same scans loaded in a fresh process, the
// saved analysis restored, then Run: the fit's own chi-square, on the
// end's discretisation. The end read back was refused by the Run that
// followed: the stored distribution read with the scans had set the grid's
// point counts, which the end had been read with at the record's defaults,
// so the Run refined on its own, 4.4 (simplex) to 5.0 (LM) noise
// variances off the fit (0.2-0.8 without the regularisation).
TEST(WindowFitInTwoProcesses, ARunFromTheSavedAnalysisInAFreshProcessComputesTheFit) {
  ScratchFolder scans;
  const std::string folder = scans.path().string();
  ASSERT_EQ(InACopy("fit " + folder + " cs lm maxent 1e-5"), 0);
  ASSERT_EQ(InACopy("run " + folder + " cs lm maxent 1e-5"), 0);
  const auto fit = Written(folder + "/fit.txt");
  const auto run = Written(folder + "/run.txt");
  ASSERT_EQ(fit.size(), run.size()) << "the steps ran not as asked";
  ASSERT_EQ(fit.size(), 8u) << "the steps ran not as asked";
  ASSERT_EQ(fit.at("regularized"), "1");
  ASSERT_NE(fit.at("discretization").find("finer"), std::string::npos) << "not refined";
  EXPECT_EQ(run.at("discretization"), fit.at("discretization"));
  EXPECT_EQ(run.at("own"), "");
  EXPECT_EQ(run.at("meniscus"), fit.at("meniscus"));
  const double noise = Number(fit, "noise"), points = Number(fit, "points");
  const double apart = points *
                       (std::pow(Number(run, "rmsd"), 2) - std::pow(Number(fit, "rmsd"), 2)) /
                       (noise * noise);
  EXPECT_LT(std::fabs(apart), 0.1) << "noise variances apart; the Run's words: " << run.at("note");
}

}  // namespace
