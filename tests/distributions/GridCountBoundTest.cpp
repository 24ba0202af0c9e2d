// Every road by which a grid's count reaches the arrays it sizes meets one
// bound where those arrays are made: a count beyond it is refused naming
// the road it came by, the bound itself is taken. Each road is taken as a
// user takes it: a file beside the scans, the preference file, a saved
// analysis.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "distributions/ContiGrid.h"
#include "distributions/ContiNonid.h"
#include "lamm/CLammIdeal.h"
#include "models/LammPreferenceFile.h"
#include "models/LammSolverSetup.h"
#include "models/SimulationArrays.h"
#include "models/TempParameterFile.h"
#include "numerics/CVector.h"
#include "state/ComputationAbort.h"
#include "state/DistributionSettingsRecords.h"
#include "state/GridCountBound.h"
#include "state/LoadOptions.h"
#include "state/LammSolverSettings.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "support/TestSupport.h"

namespace {

class GridCountBound : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    Reset();
    savedDebugLog_ = DebugLog;
    DebugLog = [](platform::WindowHandle, const std::string&) {};
  }
  void TearDown() override {
    DebugLog = savedDebugLog_;
    Reset();
    HeadlessTest::TearDown();
  }
  static void Reset() {
    FreeSimulationArrays();
    DistributionSettings = DistributionSettingsRecord{};
    LammSolverSettings = LammSolverSettingsRecord{};
    CorrectionOptions = CorrectionOptionsRecord{};
    GridCountSources = GridCountSourcesRecord{};
    GridCountRefusal = GridCountRefusalRecord{};
    ProgramPaths.LammPreferenceFile.clear();
    DataFileLocation.SdistFilePath.clear();
    DataFileLocation.TempParameterFilePath.clear();
    ModelSelection.Kind = ModelKind::NoModel;
    ComputationAbort = false;
    ResetTempParameterFileLinks();
    // The window's menu and the ctot field beside the saved analysis have
    // no part in the counts.
    TempParameterFileLinks.CheckMenuItem = [](platform::WindowHandle, int, bool) {};
    TempParameterFileLinks.LoadCtotBesideParameters = [](platform::WindowHandle,
                                                         const std::string&) {};
  }
  static void WriteValues(const std::string& path, const std::vector<float>& values) {
    CVector(static_cast<unsigned>(values.size()), values.data()).WriteFile(path);
  }

  ScratchFolder scratch;

 private:
  std::function<void(platform::WindowHandle, const std::string&)> savedDebugLog_;
};

struct Road {
  const char* name;
  int most;
  // Whether the road gives a count without as many values (a setting, not
  // a list of values): then 1e9 is given as well.
  bool countAlone;
  // Brings the count to the settings by the road; the source the refusal
  // must name.
  std::function<std::string(double)> give;
  // Makes the arrays the count sizes; true when they were made.
  std::function<bool()> allocate;
};

}  // namespace

TEST_F(GridCountBound, EveryRoadMeetsTheBoundWhereTheArraysAreMade) {
  const std::string sdist = scratch.File("sdist.RA1");
  const std::string preferences = scratch.File("zedarozazururaro.ini");
  const std::string saved = scratch.File("~tmppars.RA1");
  // The Lamm preference file with the default grid size (and the lower
  // limit, so that a chosen grid takes it) at the count.
  const auto lammPreferences = [&](double count) {
    SaveLammEqParameterPreferences(nullptr);
    CVector values;
    values.ReadFile(preferences);
    std::vector<float> v(values.count());
    for (unsigned k = 0; k < values.count(); ++k) v[k] = values[k];
    v[4] = v[6] = v[7] = static_cast<float>(count);
    WriteValues(preferences, v);
    EXPECT_TRUE(ReadLammEqParameterPreferences(nullptr));
    LammSolverSettings.LammGridSize = LammSolverSettings.DefaultLammGridSize;
    return "the Lamm preference file " + preferences;
  };
  ProgramPaths.LammPreferenceFile = preferences;
  const Road roads[] = {
      {"a grid file beside the scans (GridfromFile)", MostDistributionGridPoints, false,
       [&](double count) {
         std::vector<float> s;
         for (int k = 0; k < static_cast<int>(count); ++k) s.push_back(0.1f + 0.01f * k);
         WriteValues(sdist, s);
         DataFileLocation.SdistFilePath = sdist;
         DistributionSettings.GridFromFile = true;
         ModelSelection.Kind = ModelKind::ContinuousCS;
         return "the grid file " + sdist;
       },
       [] { return MakeGridPoints(); }},
      {"the Lamm preference file, to the simulation arrays", MostLammGridSize, true,
       lammPreferences, [] { return AllocSimulationArrays() == 1; }},
      {"the Lamm preference file, to a solver's work arrays", MostLammGridSize, true,
       lammPreferences,
       [] {
         CLammIdeal solver;
         ApplyLammSolverSettings(solver, 1.0f);
         solver.GridSize = LammSolverSettings.DefaultLammGridSize;
         return solver.AllocWorkArrays() == 1;
       }},
      {"a saved analysis, to the non-ideal c(s) model's field", MostLammGridSize, true,
       [&](double count) {
         DataFileLocation.TempParameterFilePath = saved;
         std::vector<float> v = TempParameterValues(false);
         v[198] = static_cast<float>(count);
         WriteValues(saved, v);
         EXPECT_EQ(ReloadParameters(nullptr, saved), 1);
         return "the saved analysis " + saved;
       },
       [] {
         CContiNonid model;
         model.MakeCtotTimeGrid(1000.0);
         return model.AllocateProfileStore(1);
       }},
      {"a saved analysis, to the non-ideal c(s) model's solver grid", MostLammGridSize, true,
       [&](double count) {
         DataFileLocation.TempParameterFilePath = saved;
         std::vector<float> v = TempParameterValues(false);
         v[197] = static_cast<float>(count);
         WriteValues(saved, v);
         EXPECT_EQ(ReloadParameters(nullptr, saved), 1);
         return "the saved analysis " + saved;
       },
       [] {
         // The gate of the field resampled to the solver grid (its
         // solver's own arrays meet the bound of every Lamm equation).
         const CContiNonid model;
         return model.SolverGridAllowed();
       }},
  };
  for (const Road& road : roads) {
    std::vector<double> counts = {static_cast<double>(road.most), road.most + 1.0};
    if (road.countAlone) counts.push_back(1e9);
    for (const double count : counts) {
      SCOPED_TRACE(std::string(road.name) + ", " + std::to_string(count));
      Reset();
      ProgramPaths.LammPreferenceFile = preferences;
      const std::string source = road.give(count);
      const bool made = road.allocate();
      const bool within = count <= road.most;
      EXPECT_EQ(made, within);
      if (within) {
        EXPECT_EQ(GridCountRefusal.What, "");
        continue;
      }
      const std::string& what = GridCountRefusal.What;
      EXPECT_NE(what.find("(from " + source + ")"), std::string::npos) << what;
      EXPECT_NE(what.find(FormatText("%.0f", count)), std::string::npos) << what;
      EXPECT_NE(what.find(" to " + std::to_string(road.most)), std::string::npos) << what;
      EXPECT_TRUE(ComputationAbort);
      // The person at the window reads it too.
      EXPECT_FALSE(LogLinesWith(source).empty());
      backend().ClearLog();
    }
  }
}
