#pragma once
// Runs of the model commands through a main window wired as the program
// start wires it, on small velocity scans made in memory: the records the
// model commands read and write at their start values before and after
// each test, nothing painted.

#include <array>
#include <map>
#include <tuple>
#include <vector>

#include "app/ModelCommandsFixture.h"
#include "app/OptionRecords.h"
#include "app/support/ToolPlots.h"
#include "data/LoadSteps.h"
#include "display/DistributionPlot.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/ParameterPacking.h"
#include "state/PaintState.h"

class WindowRunTest : public ContiRunTest {
 protected:
  static constexpr int kRunCommandId = 213;

  void SetUp() override {
    ContiRunTest::SetUp();
    ResetModelCommandRecords();
    ResetOptionRecords();
    PaintState = PaintStateRecord{};
    WireAsTheProgramStartDoes(window);
    // The distribution plot is program-wide: one an earlier test's Run built
    // would otherwise still stand, over a grid this test never made.
    display::ClearDistributionPlots();
  }
  void TearDown() override {
    // Nothing is painted here, so a tool plot a command made waits for a
    // paint that never comes: the next test's first paint would show it.
    ReleaseToolPlotData(window);
    display::ClearDistributionPlots();
    ResetModelCommandRecords();
    ResetOptionRecords();
    PaintState = PaintStateRecord{};
    ContiRunTest::TearDown();
  }

  // The mixture in velocity scans at 50,000 rpm without offsets, the first
  // 1500 s into the run and one every 900 s, at radii from 5.9 cm in a cell
  // from 5.8 to 7.2 cm; the fit range over all of them.
  void LoadVelocityScans(int scans, int points, double radialStep,
                         const std::vector<synthetic_velocity::Species>& mixture) {
    synthetic_velocity::Experiment e;
    e.Scans = scans;
    e.Points = points;
    e.RadialStep = radialStep;
    e.FirstTime = 1500.0;
    e.Interval = 900.0;
    e.TIScale = e.RIScale = 0.0;
    LoadExperiment(e, MadeOnce(e, mixture));
    SetRunTemperature();
    PackParameterVector();
  }

  // The data of the mixture, solved once per process for each experiment:
  // a table that loads the same scans for each of its hundreds of rows
  // otherwise spends a tenth of its time solving them again. The data
  // depend on the experiment and the mixture alone (the seed is the
  // experiment's, the solver's settings are its own).
  static const synthetic_velocity::Data& MadeOnce(
      const synthetic_velocity::Experiment& e,
      const std::vector<synthetic_velocity::Species>& mixture) {
    using Key = std::tuple<int, int, double, std::vector<std::array<double, 3>>>;
    static std::map<Key, synthetic_velocity::Data> made;
    std::vector<std::array<double, 3>> species;
    for (const synthetic_velocity::Species& x : mixture) species.push_back({x.s, x.D, x.c});
    const Key key{e.Scans, e.Points, e.RadialStep, species};
    auto at = made.find(key);
    if (at == made.end()) at = made.emplace(key, synthetic_velocity::MakeData(e, mixture)).first;
    return at->second;
  }

  // Species 1 of the discrete layout: D 6 (1e-7 cm^2/s), 4 S, loading 0.6.
  static void OneDiscreteSpecies() {
    PackParameterVector();
    FitControl.MassInsteadOfD = false;
    ModelParameters.ComponentOn = {0, 1, 0, 0, 0};
    ParameterVector[1] = 6.0f;
    ParameterVector[5] = 4.0f;
    ParameterVector[9] = 0.6f;
    UnpackParameterVector();
    PackParameterVector();
  }

  // The rmsd of a Run; a negative value when it computed none.
  float Run() {
    FitControl.CurrentRmsd = -1.0f;
    window.OnCommand(kRunCommandId);
    return FitControl.CurrentRmsd;
  }

  MainWindow window{"Sedimentation Analysis"};
};
