// What a fit of equilibrium scans leaves at its end is its end's: after the
// roads that evaluate elsewhere once its simplex has ended (the line search
// along the mass, what the data leave open of it), the scans' models, the
// systematic noise and the rmsd are those a Run at the end's mass makes.

#include <gtest/gtest.h>

#include <cmath>

#include "equilibrium/EqBuoyantMass.h"
#include "equilibrium/EquilibriumScans.h"
#include "models/EndResults.h"
#include "models/ParameterPacking.h"
#include "numerics/RandomNumbers.h"
#include "state/ParameterVector.h"

namespace eqtest {

namespace {

class EquilibriumFitEndResults : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    EqBuoyantState = EqBuoyantStateRecord{};
    ModelSelection.Kind = ModelKind::BuoyantMassEquilibrium;
    FitControl.MassInsteadOfD = true;
    SeedClockRandomGenerators(5);
  }
  void TearDown() override {
    EqBuoyantState = EqBuoyantStateRecord{};
    ModelsTest::TearDown();
  }
};

TEST_F(EquilibriumFitEndResults, AreThoseOfARunAtTheEnd) {
  // Three speeds with an offset per scan and a ripple common to all.
  LoadRun({.rpms = {12000, 18000, 24000}, .species = {{60000, 0.6}}, .noise = 0.003});
  ScanDataSetRecord& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= d.ScanPointCount[i]; ++k)
      d.ScanSignal[i][k] += 0.02f * i + 0.01f * std::sin(300.0f * d.ScanRadius[i][k]);
  SetupCommonRadialGrid();
  ModelParameters.MassOrD[1] = 45000.0f;
  ModelParameters.MassOrDFitted[1] = 1;
  PackParameterVector();
  ParameterFitted[1] = 1;
  ASSERT_TRUE(FitEqBuoyantMass(nullptr));
  EndResults fit = TakeEndResults(false, false);
  fit.reported = static_cast<float>(EqBuoyantState.StoredRmsd);

  ClearEndResults();
  EqBuoyantState.StoredRmsd = 0.0;
  ParameterFitted[1] = 0;
  ASSERT_TRUE(RunEqBuoyantMass(nullptr));
  ExpectSameEndResults(fit, TakeEndResults(false, false));
  EXPECT_NEAR(EqBuoyantState.StoredRmsd, fit.reported, 1e-5 * fit.reported);
}

}  // namespace

}  // namespace eqtest
