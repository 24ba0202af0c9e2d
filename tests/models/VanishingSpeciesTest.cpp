// A species the fit takes out of the model: data of the reference solver
// for 4.5 S with an 11 S aggregate at 5 % of the loading, with TI and RI
// offsets and noise, fitted with a second species started at 3 S, 40 kDa
// and 1 % of the loading, everything floating. Where the fit ends with that
// species at no loading, its s and M change nothing in the model: the data
// do not determine them, and the end must say so, naming the species, and
// the parameter report must not give them as floated results.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "models/FitDriver.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/ParameterReport.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/RandomNumbers.h"
#include "state/ParameterVector.h"
#include "support/ReferenceLamm.h"

namespace vanishing_species {

constexpr int kScanCount = 15;
constexpr float kSpeed = 50000.0f;
constexpr float kNoiseLevel = 0.005f;

struct Start {
  float s, M, c;
};

class VanishingSpeciesTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    FitDriverSettings = FitDriverSettingsRecord{};
    SeedClockRandomGenerators(11);
    SetUpVelocityFitCell(kScanCount, 0.005, 900.0, kSpeed);
    FitControl.MINMENISCUS = 5.85f;
    FitControl.MAXMENISCUS = 5.95f;
  }

  // The reference solver's signal of 4.5 S (62 kDa) at 95 % and 11 S
  // (237 kDa) at 5 % of a loading of 1, [scan][point].
  static const std::vector<std::vector<double>>& ReferenceSignal() {
    static const std::vector<std::vector<double>> signal = [] {
      std::vector<double> times, radii;
      for (int j = 1; j <= ScanDataSet.NFILES; ++j)
        times.push_back(ScanDataSet.ScanHeaders[j].Time);
      for (int k = 1; k <= ScanDataSet.ScanPointCount[1]; ++k)
        radii.push_back(ScanDataSet.ScanRadius[1][k]);
      const auto D = [](float s, float M) {
        return static_cast<double>(DFromMassAndS(M, s, 20.0f));
      };
      return reference_lamm::Signal(
          {5.9, 7.2, kSpeed},
          {{4.5e-13, D(4.5f, 62000.0f), 0.95}, {11e-13, D(11.0f, 237000.0f), 0.05}}, times, radii);
    }();
    return signal;
  }

  static void MakeData(unsigned seed) {
    const auto& signal = ReferenceSignal();
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, kNoiseLevel);
    for (int j = 1; j <= ScanDataSet.NFILES; ++j)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k) {
        const float r = ScanDataSet.ScanRadius[j][k];
        ScanDataSet.ScanSignal[j][k] =
            static_cast<float>(
                signal[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k - 1)]) +
            0.03f * std::sin(9.0f * r) + 0.02f * static_cast<float>(j) + noise(random);
      }
  }

  static void SetStart(const std::vector<Start>& species) {
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {};
    for (std::size_t i = 0; i < species.size(); ++i) {
      mp.ComponentOn[i + 1] = 1;
      mp.SedCoefficient[i + 1] = species[i].s;
      mp.MassOrD[i + 1] = species[i].M;
      mp.Concentration[i + 1] = species[i].c;
      mp.SedCoefficientFitted[i + 1] = mp.MassOrDFitted[i + 1] = mp.ConcentrationFitted[i + 1] = 1;
    }
    mp.Meniscus = 5.9f;
    mp.MeniscusFitted = 1;
    FitControl.TINoiseFitted = true;
    mp.RINoiseFitted = true;
    DeriveFitModeFlags();
    PackParameterVector();
  }
};

bool WarnsOfSpecies2() {
  for (const std::string& w : FitOutcome.Warnings)
    if (w.find("species 2 ends at zero loading") != std::string::npos &&
        w.find("its s and M are not determined by the data") != std::string::npos)
      return true;
  return false;
}

// The parameter report's lines of species 2, from its heading to the next.
std::string ReportOfSpecies2() {
  const std::string report = ParameterReportText(false);
  const std::size_t from = report.find("component 2 included");
  return from == std::string::npos ? std::string()
                                   : report.substr(from, report.find("\n\n", from) - from);
}

// Levenberg-Marquardt ended with species 2 at zero loading on every seed,
// "converged", and said nothing; the simplex named "s2" and "M2" as
// changing nothing, not the species nor why. Started near the aggregate,
// species 2 keeps its loading and draws no such warning.
TEST_F(VanishingSpeciesTest, AnEndWithoutTheSecondSpeciesSaysSo) {
  struct Fit {
    OptimizerChoice optimizer;
    unsigned seed;
    Start second;
    bool vanishes;
  };
  const Start small{3.0f, 40000.0f, 0.01f}, nearTheAggregate{10.0f, 200000.0f, 0.04f};
  const Fit fits[] = {{OptimizerChoice::LevenbergMarquardt, 1u, small, true},
                      {OptimizerChoice::LevenbergMarquardt, 2u, small, true},
                      {OptimizerChoice::LevenbergMarquardt, 3u, small, true},
                      {OptimizerChoice::Simplex, 1u, small, true},
                      {OptimizerChoice::Simplex, 2u, small, true},
                      {OptimizerChoice::Simplex, 3u, small, true},
                      {OptimizerChoice::LevenbergMarquardt, 1u, nearTheAggregate, false}};
  for (const Fit& fit : fits) {
    SCOPED_TRACE(testing::Message()
                 << (fit.optimizer == OptimizerChoice::Simplex ? "Simplex" : "LM") << ", seed "
                 << fit.seed << ", species 2 from " << fit.second.s << " S");
    MakeData(fit.seed);
    SetStart({{4.3f, 58000.0f, 1.0f}, fit.second});
    FitDriverSettings.OptimizerKind = fit.optimizer;
    ASSERT_TRUE(FitDriver(nullptr));
    const std::string species2 = ReportOfSpecies2();
    ASSERT_FALSE(species2.empty());
    if (!fit.vanishes) {
      EXPECT_GT(SpeciesLoading(2), 0.01);
      EXPECT_FALSE(WarnsOfSpecies2()) << FitOutcomeNote();
      EXPECT_EQ(species2.find("not determined"), std::string::npos) << species2;
      continue;
    }
    EXPECT_EQ(SpeciesLoading(2), 0.0);
    EXPECT_TRUE(WarnsOfSpecies2()) << FitOutcomeNote();
    // The window's result text and the batch status line show the note.
    EXPECT_NE(FitOutcomeNote().find("species 2 ends at zero loading"), std::string::npos);
    // A species without loading describes a sample without it, which is
    // possible.
    EXPECT_FALSE(FitOutcome.Impossible);
    // Its s and M are no floated result in the report.
    EXPECT_EQ(species2.find("(floated)"), std::string::npos) << species2;
    EXPECT_NE(species2.find("M\t=\t"), std::string::npos) << species2;
    EXPECT_NE(species2.find("(floated, not determined: no loading)"), std::string::npos)
        << species2;
  }
}

}  // namespace vanishing_species
