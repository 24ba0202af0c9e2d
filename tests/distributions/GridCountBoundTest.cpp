// Every road by which a grid's count reaches the arrays it sizes meets one
// bound where those arrays are made: a count beyond it is refused naming
// the road it came by, the bound itself is taken. Each road is taken as a
// user takes it: a file beside the scans, the preference file, a saved
// analysis.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "distributions/ContiGrid.h"
#include "distributions/ContiNonid.h"
#include "distributions/DistributionArrays.h"
#include "lamm/CLammIdeal.h"
#include "models/LammNumericsDialog.h"
#include "models/LammPreferenceFile.h"
#include "models/LammSolverSetup.h"
#include "models/ParameterPacking.h"
#include "models/SimulationArrays.h"
#include "models/TempParameterFile.h"
#include "numerics/CVector.h"
#include "platform/FormDialog.h"
#include "state/ComputationAbort.h"
#include "state/DistributionSettingsRecords.h"
#include "state/GridCountBound.h"
#include "state/LoadOptions.h"
#include "state/LammSolverSettings.h"
#include "state/MemoryShortage.h"
#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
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
  // The s x f/f0 model's entries as its dialog leaves them: the resolution
  // and the f/f0 count in their slots, unpacked into the settings.
  static void SetSxFf0Entries(float resolution, float ff0Count) {
    ModelSelection.Kind = ModelKind::CSFf0;
    AllocParameterVector();
    ParameterVector[1] = 1.0f;
    ParameterVector[5] = 10.0f;
    ParameterVector[9] = resolution;
    ParameterVector[10] = 1.2f;
    ParameterVector[6] = 2.0f;
    ParameterVector[8] = ff0Count;
    UnpackParameterVector();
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
      {"the model's dialog, to the f/f0 values of an s x f/f0 grid", MostDistributionGridPoints,
       true,
       [&](double count) {
         SetSxFf0Entries(10.0f, static_cast<float>(count));
         DataFileLocation.SdistFilePath = sdist;
         return GridCountSourceText({});
       },
       [] { return MakeGridPoints(); }},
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
      EXPECT_NE(what.find(" to " + std::to_string(road.most) + ";"), std::string::npos) << what;
      EXPECT_TRUE(ComputationAbort);
      // The person at the window reads it too.
      EXPECT_FALSE(LogLinesWith(source).empty());
      backend().ClearLog();
    }
  }
}

// Each count of an s x f/f0 grid within its bound still made a million
// points: what the kernel and the normal equations are sized by, the
// product, is bound where they are made, and the refusal is shown.
TEST_F(GridCountBound, AnSxFf0GridIsBoundByTheProductOfItsCounts) {
  const struct {
    float resolution, ff0;
    bool made;
  } grids[] = {{100.0f, 100.0f, true}, {137.0f, 73.0f, false}, {1000.0f, 1000.0f, false}};
  for (const auto& g : grids) {
    SCOPED_TRACE(std::to_string(g.resolution) + " x " + std::to_string(g.ff0));
    Reset();
    DistributionGrid = DistributionGridRecord{};
    backend().ClearLog();
    DataFileLocation.SdistFilePath = scratch.File("sdist.RA1");
    SetSxFf0Entries(g.resolution, g.ff0);
    EXPECT_EQ(MakeGridPoints(), g.made);
    if (g.made) {
      EXPECT_EQ(DistributionSettings.Grid2DSize, 10000);
      EXPECT_EQ(GridCountRefusal.What, "");
      continue;
    }
    const std::string points = FormatText("%.0f", static_cast<double>(g.resolution * g.ff0));
    const std::string& what = GridCountRefusal.What;
    EXPECT_NE(what.find("s x f/f0 grid " + points), std::string::npos) << what;
    EXPECT_NE(what.find(" to " + std::to_string(MostTwoDimensionalGridPoints) + ";"),
              std::string::npos)
        << what;
    EXPECT_FALSE(LogLinesWith("s x f/f0 grid " + points).empty());
    EXPECT_TRUE(DistributionGrid.Grid2DS.empty());
  }
}

// A kernel the system cannot give is said where the allocation fails, as
// well as noted for the batch report: the run that finds no kernel ended
// without a word.
TEST_F(GridCountBound, AKernelTheSystemRefusesIsSaid) {
  MemoryShortage = MemoryShortageRecord{};
  // Beyond any address space: refused before the system is asked.
  EXPECT_FALSE(AllocKernelArray(1000000, 1000000, 1000000));
  EXPECT_NE(MemoryShortage.What.find("kernel"), std::string::npos) << MemoryShortage.What;
  EXPECT_FALSE(LogLinesWith("the distribution's kernel of 1000000 grid points").empty());
  MemoryShortage = MemoryShortageRecord{};
}

namespace {

// A 4 S species solved with the solver settings in force for one scan of
// 40 points, 1500 s into a run at 50000 rpm; the solve's code.
int SolveOneScanWithTheSettings() {
  ScanHeader header;
  header.Rpm = 50000.0f;
  header.Temperature = 20.0f;
  header.Time = header.RecordedTime = 1500.0;
  header.Omega2t = std::pow(50000.0 * 3.14159265358979323846 / 30.0, 2.0) * header.Time;
  header.RampAcceleration = 1e6;
  header.PointCount = 40;
  OneBasedArray<ScanHeader> headers(1, 1);
  headers[1] = header;
  OneBasedArray<float> radii(1, 40);
  for (int k = 1; k <= 40; ++k) radii[k] = 6.0f + 0.02f * static_cast<float>(k);
  OneBasedMatrix<float> out(1, 1, 1, 40);
  CLammIdeal solver;
  solver.SetIdealModel();
  solver.SetParameters(4.0, 6e-7, 5.95, 7.2, 1.0, radii[1], radii[40]);
  solver.SetOutput(nullptr, nullptr, headers.data(), out.get(), radii.data(), 40, nullptr, nullptr,
                   0, nullptr, 1, 1, 0, 1, 0, 2.43f, 0, 0.008f, 0);
  solver.SetSolvent(293.15, 0.73, 1.0, 1.0);
  ApplyLammSolverSettings(solver, 1.0f);
  return solver.Solve();
}

}  // namespace

// Every value of the Lamm preference file, whatever it means, taken to a
// solve at 1e9: a solve either refuses it, naming the file, before it sizes
// a grid, a loop or an array by it, or runs within a bounded address
// space. Grid sizes of 1e9 filled a vector of a billion radii (2 GB, a
// minute) before the work arrays refused them.
TEST_F(GridCountBound, EveryLammPreferenceValueIsBoundBeforeASolveSizesByIt) {
  const std::string preferences = scratch.File("zedarozazururaro.ini");
  ProgramPaths.LammPreferenceFile = preferences;
  SaveLammEqParameterPreferences(nullptr);
  CVector written;
  written.ReadFile(preferences);
  ASSERT_EQ(static_cast<int>(written.count()), LammPreferenceValueCount);
  std::vector<float> defaults(written.count());
  for (unsigned k = 0; k < written.count(); ++k) defaults[k] = written[k];
  const std::string source = "the Lamm preference file " + preferences;
  // One child for them all (each fork copies the sanitizer's large maps):
  // it names each value on standard error before its solve, and its exit
  // code is 0, or 1 + the number of the first case that failed.
  const float values[] = {1e9f, -1e9f};
  const int outcome = RunInBoundedChild(
      [&] {
        for (std::size_t index = 0; index < defaults.size(); ++index) {
          for (std::size_t j = 0; j < std::size(values); ++j) {
            std::fprintf(stderr, "value %zu at %g\n", index, static_cast<double>(values[j]));
            Reset();
            ProgramPaths.LammPreferenceFile = preferences;
            std::vector<float> v = defaults;
            v[index] = values[j];
            WriteValues(preferences, v);
            ReadLammEqParameterPreferences(nullptr);
            const int code = SolveOneScanWithTheSettings();
            // A solve that ran, or one refused naming the file.
            const bool met =
                GridCountRefusal.What.empty()
                    ? code == 0
                    : GridCountRefusal.What.find("(from " + source + ")") != std::string::npos;
            if (!met) return static_cast<int>(index * std::size(values) + j) + 1;
          }
        }
        return 0;
      },
      std::size_t{512} << 20);
  EXPECT_EQ(outcome, 0);
}

// Every number field of the Lamm solver's dialog at 1e9, read from the
// dialog's own items: the dialog refuses it with the focus on that field,
// or a solve on what it stored runs within a bounded address space. The
// solve's own bound would refuse a grid too, but without naming the field
// the user typed it in.
TEST_F(GridCountBound, EveryLammDialogFieldIsBoundBeforeASolveSizesByIt) {
  std::vector<int> fields;
  for (const platform::FormItem& item : LammPBoxItems())
    if (item.kind == platform::FormControl::Edit && !item.readOnly) fields.push_back(item.id);
  ASSERT_GE(fields.size(), 3u);
  // One child for them all; its exit code is 0, or 1 + the index of the
  // first field that was not bound.
  const int outcome = RunInBoundedChild(
      [&] {
        for (std::size_t index = 0; index < fields.size(); ++index) {
          const int id = fields[index];
          std::fprintf(stderr, "field %d at 1e9\n", id);
          Reset();
          ClearLammPBoxTransfer(LammPBoxTransfer);
          backend().ClearLog();
          platform::FormState entry;
          entry.texts[id] = "1e9";
          backend().ScriptForm(entry);
          backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // not kept as the defaults
          CmLammEquationParameters(nullptr);
          const std::size_t refusals = LogLinesWith("] refused, focus ").size();
          if (refusals > 0) {
            if (LogLinesWith("] refused, focus " + std::to_string(id)).size() != refusals)
              return static_cast<int>(index) + 1;
            continue;
          }
          if (SolveOneScanWithTheSettings() != 0 || !GridCountRefusal.What.empty())
            return static_cast<int>(index) + 1;
        }
        return 0;
      },
      std::size_t{512} << 20);
  EXPECT_EQ(outcome, 0) << "field " << (outcome > 0 ? fields[outcome - 1] : 0);
}
