// The misfit check against the numerical error of the fit's own model,
// measured on its data: scans made by the reference solver (which shares no
// discretisation with the program) for one species, with Gaussian noise,
// fitted by Levenberg-Marquardt from the truth. Across species, speeds,
// signals and noise the true model must not be warned as a misfit, and a
// misfit of three times the noise (a ripple no parameter absorbs) must be;
// the measured error must not understate the model's real error, and it
// must end below a third of the noise or say which misfits it hides.
// Twenty scans from a short fit of one species keep the table cheap (some
// 30 s in the sanitized build); the radial spacing of 0.003 cm is what the
// noise estimate needs at 50 fringes.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelErrorMeasure.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/SimulateModel.h"
#include "support/ReferenceLamm.h"

namespace {

struct TableSpecies {
  double s;  // S
  double D;  // cm^2/s
};

constexpr int kTableScans = 20;

class ModelErrorTest : public ModelsTest {
 protected:
  // Scans 1..kTableScans spread over the time the boundary takes from the
  // meniscus to the end of the fitted radii.
  static void MakeCell(const TableSpecies& species, float rpm) {
    const double omega = rpm * 3.14159265358979323846 / 30.0;
    const double last = std::log(7.0 / 5.9) / (species.s * 1e-13 * omega * omega);
    SetUpVelocityFitCell(kTableScans, 0.003, last / kTableScans, rpm);
    FitControl.MassInsteadOfD = false;
  }

  static std::vector<std::vector<double>> ReferenceSignal(const TableSpecies& species, float rpm) {
    std::vector<double> times, radii;
    for (int j = 1; j <= ScanDataSet.NFILES; ++j) times.push_back(ScanDataSet.ScanHeaders[j].Time);
    for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
      radii.push_back(ScanDataSet.ScanRadius[1][k]);
    reference_lamm::Numerics numerics;
    numerics.Intervals = 2000;
    return reference_lamm::Signal({5.9, 7.2, rpm}, {{species.s * 1e-13, species.D, 1.0}}, times,
                                  radii, numerics);
  }

  // s, D and the loading floating (the loading as a linear parameter),
  // from the truth; meniscus and bottom held at theirs.
  static void StartAtTheTruth(const TableSpecies& species, double signal) {
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {};
    mp.ComponentOn[1] = 1;
    mp.SedCoefficient[1] = static_cast<float>(species.s);
    mp.MassOrD[1] = static_cast<float>(species.D * 1e7);
    mp.Concentration[1] = static_cast<float>(signal);
    mp.SedCoefficientFitted[1] = mp.MassOrDFitted[1] = mp.ConcentrationFitted[1] = 1;
    mp.Meniscus = 5.9f;
    mp.Bottom = 7.2f;
    mp.MeniscusFitted = mp.BottomFitted = 0;
    FitControl.TINoiseFitted = false;
    mp.RINoiseFitted = false;
    DeriveFitModeFlags();
    PackParameterVector();
  }

  // The rms of the fitted model minus the true signal over the fitted points.
  static double ModelMinusTruth(const std::vector<std::vector<double>>& truth, double signal) {
    const auto& d = ScanDataSet;
    double sum = 0.0;
    long n = 0;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double e = d.ScanModel[j][k] - signal * truth[j - 1][k - 1];
        sum += e * e;
        ++n;
      }
    return std::sqrt(sum / static_cast<double>(n));
  }
};

bool WarnedAsMisfit() {
  for (const std::string& w : FitOutcome.Warnings)
    if (w.find("does not describe the data") != std::string::npos) return true;
  return false;
}

TEST_F(ModelErrorTest, TrueModelPassesAndAMisfitOfThreeTimesTheNoiseIsWarned) {
  const TableSpecies species[] = {{1.5, 9e-7}, {4.5, 6e-7}, {12.0, 4e-7}};
  const float speeds[] = {40000.0f, 55000.0f};
  const double signals[] = {1.0, 20.0, 50.0};  // 1 OD, 20 and 50 fringes
  const float noises[] = {0.001f, 0.005f};
  FitDriverSettings = FitDriverSettingsRecord{};
  FitDriverSettings.OptimizerKind = OptimizerChoice::LevenbergMarquardt;
  unsigned seed = 1;
  for (const TableSpecies& sp : species)
    for (const float rpm : speeds) {
      MakeCell(sp, rpm);
      const std::vector<std::vector<double>> truth = ReferenceSignal(sp, rpm);
      for (const double signal : signals)
        for (const float noise : noises)
          for (const bool misfit : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << sp.s << " S, " << rpm << " rpm, signal " << signal << ", noise "
                         << noise << (misfit ? ", misfit" : ", true model"));
            std::mt19937 random(++seed);
            std::normal_distribution<double> gauss(0.0, noise);
            for (int j = 1; j <= ScanDataSet.NFILES; ++j)
              for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
                const double r = ScanDataSet.ScanRadius[j][k];
                // A ripple of rms 3 x the noise, moving from scan to scan.
                const double ripple =
                    misfit ? 3.0 * noise * std::sqrt(2.0) * std::sin(15.0 * r + j) : 0.0;
                ScanDataSet.ScanSignal[j][k] =
                    static_cast<float>(signal * truth[j - 1][k - 1] + ripple + gauss(random));
              }
            StartAtTheTruth(sp, signal);
            LammSolverSettings = LammSolverSettingsRecord{};
            ASSERT_TRUE(FitDriver(nullptr));
            const FitOutcomeRecord& o = FitOutcome;
            const double estimated = EstimatedDataNoise();
            ASSERT_GE(o.ModelError, 0.0) << FitOutcomeNote();
            // The user's settings are the user's again after a refined fit.
            EXPECT_EQ(LammSolverSettings.PointsPerSigma, LammSolverSettingsRecord{}.PointsPerSigma);
            // Refined until the error lies below a third of the noise, or
            // the report names the misfits it hides (a misfit told as such
            // at the user's discretisation is not refined).
            if (!misfit && o.ModelError > estimated / 3.0) {
              EXPECT_GT(o.UnseenMisfitBelow, 0.0) << FitOutcomeNote();
            } else if (!misfit) {
              EXPECT_EQ(o.UnseenMisfitBelow, 0.0);
            }
            EXPECT_EQ(WarnedAsMisfit(), misfit)
                << "rmsd " << FitControl.CurrentRmsd << ", noise estimated " << estimated
                << ", model error " << o.ModelError << ": " << FitOutcomeNote();
            if (!misfit) {
              // The measured error does not understate the real one: the
              // fitted model lies from the truth by its numerical error and
              // what the noise moves the parameters (a few per cent of it).
              const double real = ModelMinusTruth(truth, signal);
              EXPECT_LT(real, 2.0 * o.ModelError + 0.3 * noise)
                  << "model error " << o.ModelError << ", " << o.Discretization;
            }
          }
    }
}

// A Run measures its model as a fit does, and where the error exceeds a
// third of the noise it simulates the model again on a finer
// discretisation: at 50 fringes and noise 0.001 the default solution of
// 4.5 S at 55,000 rpm lies some 5e-3 from the truth, five times the noise.
TEST_F(ModelErrorTest, ARunIsSimulatedAsFinelyAsItsNoiseAsks) {
  const TableSpecies species{4.5, 6e-7};
  const float rpm = 55000.0f, noise = 0.001f;
  const double signal = 50.0;
  MakeCell(species, rpm);
  const std::vector<std::vector<double>> truth = ReferenceSignal(species, rpm);
  std::mt19937 random(3);
  std::normal_distribution<double> gauss(0.0, noise);
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanSignal[j][k] =
          static_cast<float>(signal * truth[j - 1][k - 1] + gauss(random));
  StartAtTheTruth(species, signal);
  SimulateModel(nullptr);
  const double before = ModelMinusTruth(truth, signal);
  ASSERT_GT(before, 2.0 * noise);
  MeasureSimulatedModel(nullptr);
  const FitOutcomeRecord& o = FitOutcome;
  EXPECT_FALSE(o.Discretization.empty());
  EXPECT_LE(o.ModelError, EstimatedDataNoise() / 3.0);
  EXPECT_LT(ModelMinusTruth(truth, signal), noise / 2.0) << "before " << before;
  EXPECT_EQ(LammSolverSettings.MaxChangePerStep, LammSolverSettingsRecord{}.MaxChangePerStep);
}

}  // namespace
