// The cumulant analysis of light-scattering files as the window runs it:
// files loaded by the load command, the model chosen from the menu, its
// dialog confirmed as proposed, and Fit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/HookedContiRunFixture.h"
#include "app/ModelCommandsFixture.h"
#include "app/loading/LoadCommands.h"
#include "app/models/ModelCommands.h"
#include "app/params/ParameterCommands.h"
#include "app/run/RunFitCommands.h"
#include "display/MainPlots.h"
#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/ParamsBox.h"
#include "state/ComputationAbort.h"
#include "state/DlsPreferences.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/PaintState.h"
#include "state/ParameterVector.h"
#include "support/TestSupport.h"

namespace {

// Presses the key (sets the abort flag) when the command has not returned
// within the bound: a fit that never ends by itself is then stopped, and the
// test sees the interruption instead of hanging.
class KeyAfterBound {
 public:
  explicit KeyAfterBound(std::chrono::seconds bound)
      : thread_([this, bound] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, bound, [this] { return finished_; })) {
            pressed_ = true;
            ComputationAbort = true;
          }
        }) {}
  ~KeyAfterBound() { Finish(); }
  // The command returned; true when the key had to stop it.
  bool Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
    return pressed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::atomic<bool> pressed_{false};
  std::thread thread_;
};

// The parameter line of a measurement.
struct CumulantFileHeader {
  double celsius = 20.0;
  double refractiveIndex = 1.333;
  double viscosity = 0.01002;  // poise
  double angle = 90.0;         // degrees
  double wavelength = 632.8e-9;
};

class DlsCumulantWindowTest : public HookedContiRunTest {
 protected:
  void SetUp() override {
    // The model records as the program starts with them: what an earlier
    // test's model commands leave (the door's memory of each kind among
    // them) would enter these fits. Freeing the data set calls the links
    // the start installs, which no earlier test may have installed yet.
    InstallWindowlessStartLinks();
    ResetModelCommandRecords();
    FitDriverSettings = FitDriverSettingsRecord{};
    HookedContiRunTest::SetUp();
    FitControl.SaveBestParameters = false;
    AlwaysLoadG2 = false;
    // The parameters as the program starts with them (the load of light
    // scattering switches to D).
    FitControl.MassInsteadOfD = true;
    AllocParameterVector();
    savedRepaint_ = RepaintMainWindow;
    PaintState = PaintStateRecord{};
  }
  void TearDown() override {
    // The load laid out the main plots over this test's scans, which the
    // fixture frees: no later test may lay out plots that point into them.
    display::DestroyMainPlots();
    RepaintMainWindow = savedRepaint_;
    PaintState = PaintStateRecord{};
    FitDriverSettings = FitDriverSettingsRecord{};
    ComputationAbort = false;
    AlwaysLoadG2 = false;
    HookedContiRunTest::TearDown();
  }

  // D (cm^2/s) of a sphere of radius r (m) in water at 20 C.
  static double StokesEinsteinD(double r) {
    const double kB = 1.380649e-23, T = 293.15, eta = 1.002e-3, pi = 3.14159265358979;
    return kB * T / (6.0 * pi * eta * r) * 1e4;
  }
  // q^2 (cm^-2) of a header.
  static double QSquared(const CumulantFileHeader& h) {
    const double pi = 3.14159265358979;
    const double q = 4.0 * pi * h.refractiveIndex * std::sin(h.angle * pi / 360.0) / h.wavelength;
    return q * q * 1e-4;
  }

  // A file of g(2) - 1 = beta exp(-2 D q^2 tau) with seeded noise, lags
  // from 1 microsecond to 0.1 s, 20 per decade.
  std::string WriteMeasurement(const std::string& name, double time, double D, double beta,
                               double noise, unsigned seed,
                               const CumulantFileHeader& h = CumulantFileHeader{}) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    std::string text = "cumulant test " + name + "\n";
    char line[200];
    std::snprintf(line, sizeof line, "A %f %ld 1.00 %f %f %f %e\n", h.celsius,
                  static_cast<long>(time), h.refractiveIndex, h.viscosity, h.angle, h.wavelength);
    text += line;
    const double Q = QSquared(h);
    // One point more than kept: the reader drops the last line.
    for (int k = 0; k <= 101; ++k) {
      const double tau = std::pow(10.0, -6.0 + 0.05 * k);
      const double g2 = beta * std::exp(-2.0 * D * Q * tau) + gauss(random);
      std::snprintf(line, sizeof line, "   %1.5e  %1.5e \n", tau, g2);
      text += line;
    }
    return folder_.Write(name, text);
  }

  void Load(const std::vector<std::string>& paths) {
    backend().ScriptFileDialog(paths);
    CmLoadDLSData(window);
  }

  // Three measurements of 5 nm spheres, amplitude 0.8 in g(2) - 1.
  void LoadThreeFiveNanometreFiles(double noise) {
    const double D = StokesEinsteinD(5e-9);
    Load({WriteMeasurement("a.dlsdat", 0.0, D, 0.8, noise, 1),
          WriteMeasurement("b.dlsdat", 60.0, D, 0.8, noise, 2),
          WriteMeasurement("c.dlsdat", 120.0, D, 0.8, noise, 3)});
    ASSERT_EQ(ScanDataSet.NFILES, 3);
  }

  // Model > Dynamic Light Scattering > Cumulant Analysis, and its dialog
  // confirmed as it proposes itself.
  void ChooseCumulantAnalysisAsProposed() {
    CmCumulantAnalysis(window);
    ASSERT_EQ(ModelSelection.Kind, ModelKind::CumulantAnalysis);
    platform::FormState entries;
    entries.checked = {{MassOrDFitId(1), 1}};
    backend().ScriptForm(entries);
    CmParametersCommand(window);
  }

  // Fit, stopped by a key when it has not ended within the bound; true
  // when it ended by itself.
  bool FitEndsByItself() {
    KeyAfterBound key{std::chrono::seconds(kEventWaitSeconds)};
    CmFit(window);
    return !key.Finish();
  }

  ScratchFolder folder_;

 private:
  std::function<void(platform::WindowHandle)> savedRepaint_;
};

// Three measurements of 5 nm spheres, the cumulant analysis with its
// dialog as proposed and D ticked: the amplitude is solved linearly at
// every evaluation. It was solved against a decay divided by the previous
// amplitude, so the concentration shrank from cycle to cycle under an
// unchanged curve (to "c = 0.000" under an amplitude of 0.89) and the
// restarted simplex never found two cycles alike. The fit now ends by
// itself at D and at the amplitude of the field correlation, sqrt(0.8).
TEST_F(DlsCumulantWindowTest, FitWithTheDialogDefaultsEndsAtDiffusionAndAmplitude) {
  for (const OptimizerChoice optimizer :
       {OptimizerChoice::Simplex, OptimizerChoice::LevenbergMarquardt}) {
    SCOPED_TRACE(optimizer == OptimizerChoice::Simplex ? "simplex" : "Levenberg-Marquardt");
    FitDriverSettings.OptimizerKind = optimizer;
    LoadThreeFiveNanometreFiles(1e-3);
    ChooseCumulantAnalysisAsProposed();
    ASSERT_TRUE(ModelParameters.LinearConcentrations);
    ASSERT_TRUE(ModelParameters.MassOrDFitted[1]);

    ASSERT_TRUE(FitEndsByItself());

    const double D = StokesEinsteinD(5e-9);
    EXPECT_NEAR(ModelParameters.MassOrD[1] * 1e-7, D, 0.01 * D);
    EXPECT_NEAR(ModelParameters.Concentration[1], std::sqrt(0.8), 0.01);
    EXPECT_NEAR(ModelParameters.Baseline, 0.0f, 0.005f);
    // Converged, and at the noise of the data: no warning either.
    EXPECT_EQ(FitOutcomeNote(), "");
    EXPECT_TRUE(PaintState.FitResultPending);
  }
}

// The concentration unticked in the dialog: the amplitude stays at its
// start while the data's is sqrt(0.8). The fit ended at an rmsd eight times
// the data's noise with D 30 % off, and said nothing. It now says that the
// model does not describe the data.
TEST_F(DlsCumulantWindowTest, FitWithAFixedWrongAmplitudeSaysTheRmsdIsFarAboveTheNoise) {
  LoadThreeFiveNanometreFiles(1e-3);
  CmCumulantAnalysis(window);
  platform::FormState entries;
  entries.checked = {{MassOrDFitId(1), 1}, {ConcentrationFitId(1), 0}};
  backend().ScriptForm(entries);
  CmParametersCommand(window);
  ASSERT_FALSE(ModelParameters.LinearConcentrations);

  ASSERT_TRUE(FitEndsByItself());

  EXPECT_NE(FitOutcomeNote().find("times the noise of the data"), std::string::npos)
      << FitOutcomeNote();
}

// Data of one size fitted as two species of equal, fixed amounts with both
// D floating: the fit ends with the two D together, where the data fix
// only their mean. The fit names the pair instead of leaving it wherever
// the simplex stopped.
TEST_F(DlsCumulantWindowTest, FitNamesTwoValuesThatTradeAgainstEachOther) {
  LoadThreeFiveNanometreFiles(1e-2);
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  FitControl.MassInsteadOfD = false;
  ModelParametersRecord& mp = ModelParameters;
  mp.ComponentOn = {0, 1, 1, 0, 0};
  mp.Concentration = {0, std::sqrt(0.8f), 0.5f, 0, 0};
  mp.ConcentrationFitted = {0, 0, 0, 0, 0};
  mp.MassOrD = {0, 3.0f, 6.0f, 0, 0};
  mp.MassOrDFitted = {0, 1, 1, 0, 0};
  mp.SedCoefficientFitted = {0, 0, 0, 0, 0};
  mp.LinearConcentrations = false;
  PackParameterVector();

  ASSERT_TRUE(FitEndsByItself());

  EXPECT_NE(FitOutcomeNote().find("D1 and D2 trade against each other"), std::string::npos)
      << FitOutcomeNote();
}

// A header value that the analysis divides by or takes a logarithm of
// must be usable: a file of wavelength 0 loaded without a word, and Run
// then showed "rmsd=-nan". The load is refused, naming the field and its
// value, and leaves no data.
TEST_F(DlsCumulantWindowTest, LoadRefusesHeaderValuesTheAnalysisCannotUse) {
  struct Case {
    const char* name;
    CumulantFileHeader header;
    const char* message;
  };
  const auto with = [](auto change) {
    CumulantFileHeader h;
    change(h);
    return h;
  };
  const Case cases[] = {
      {"wavelength 0", with([](auto& h) { h.wavelength = 0.0; }),
       "wavelength 0 m: must be a positive number"},
      {"angle 0", with([](auto& h) { h.angle = 0.0; }),
       "scattering angle 0 degrees: must lie above 0 and at most 180"},
      {"angle beyond 180", with([](auto& h) { h.angle = 270.0; }),
       "scattering angle 270 degrees: must lie above 0 and at most 180"},
      {"refractive index 0", with([](auto& h) { h.refractiveIndex = 0.0; }),
       "refractive index 0: must be a positive number"},
      {"temperature below absolute zero", with([](auto& h) { h.celsius = -300.0; }),
       "temperature -300 C: must lie above -273.15 C"},
      {"negative viscosity", with([](auto& h) { h.viscosity = -0.01; }),
       "viscosity -0.01 P: must be a positive number"},
  };
  const double D = StokesEinsteinD(5e-9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().ClearLog();
    Load({WriteMeasurement("good.dlsdat", 0.0, D, 0.8, 1e-3, 1),
          WriteMeasurement("bad.dlsdat", 60.0, D, 0.8, 1e-3, 2, c.header)});
    EXPECT_EQ(LogLinesWith("LOAD ERROR").size(), 1u);
    EXPECT_EQ(LogLinesWith(c.message).size(), 1u);
    EXPECT_FALSE(LogLinesWith("bad.dlsdat\n" + std::string(c.message)).empty());
    EXPECT_EQ(ScanDataSet.NFILES, 0);
  }
}

// A Run or Fit whose model holds values that are no numbers (here a
// measurement whose wavelength became 0 after the load) ends as failed:
// one box, no result text, and the parameters of the last good state.
// The Fit showed "Nelder-Mead not converged" first, after 5000 evaluations
// of NaN, and left the NaN text on screen.
TEST_F(DlsCumulantWindowTest, RunOrFitGivingNoNumbersFailsAndKeepsTheLastGoodState) {
  LoadThreeFiveNanometreFiles(1e-3);
  ChooseCumulantAnalysisAsProposed();
  RunModelCommand(window);
  ASSERT_TRUE(PaintState.FitResultPending);
  const auto good = ParameterVector;
  DlsRecords[2].DlsSetting7 = 0.0f;
  for (const bool fit : {false, true}) {
    SCOPED_TRACE(fit ? "Fit" : "Run");
    backend().ClearLog();
    PaintState = PaintStateRecord{};
    if (fit)
      CmFit(window);
    else
      RunModelCommand(window);
    EXPECT_EQ(LogLinesWith(fit ? "box [FIT FAILED]" : "box [RUN FAILED]").size(), 1u);
    EXPECT_TRUE(LogLinesWith("Nelder-Mead not converged").empty());
    EXPECT_FALSE(PaintState.FitResultPending);
    EXPECT_FALSE(PaintState.FitResultShown);
    for (int k = 1; k <= ParameterCount; ++k) EXPECT_EQ(ParameterVector[k], good[k]) << k;
    EXPECT_TRUE(std::isfinite(ModelParameters.Baseline));
    EXPECT_TRUE(std::isfinite(ModelParameters.Concentration[1]));
  }
}

}  // namespace
