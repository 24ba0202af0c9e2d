// Loading a data set: which files are loaded, their order in time, the
// defaults a load chooses, the settings that follow the kind of data, the
// paths beside the data, and bad files, which never leave a half-loaded set.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LoadTestSupport.h"
#include "data/CommonRadialGrid.h"

namespace {

// Helpers that turn the global ScanDataSet, whose arrays count from 1, into plain vectors, so that
// a test can compare a whole load in one expectation.
class LoadDataTest : public LoadTest {
 protected:
  // Names in the order of loading, which need not be the order in time; TimeOrder gives that one.
  // The entries are compared as bare file names without folder.
  std::vector<std::string> LoadedNames() const {
    std::vector<std::string> names;
    for (int i = 1; i <= ScanDataSet.NFILES; ++i) names.push_back(ScanDataSet.ScanFilePaths[i]);
    return names;
  }
  // Entry k holds the number of the k-th scan in time, not the rank of scan k. Times 3, 1, 2, 1
  // give 2, 4, 3, 1.
  std::vector<int> TimeOrder() const {
    std::vector<int> order;
    for (int k = 1; k <= ScanDataSet.NFILES; ++k) order.push_back(ScanDataSet.ScanTimeOrder[k]);
    return order;
  }
  // The set is whole: every scan has its points, model, noise, residuals.
  void ExpectCompleteSet(int scans) const {
    const auto& d = ScanDataSet;
    // Ends this helper alone, not the calling test, and keeps the loop from indexing scans that
    // were not loaded.
    ASSERT_EQ(d.NFILES, scans);
    for (int i = 1; i <= scans; ++i) {
      const int n = d.ScanPointCount[i];
      ASSERT_GT(n, 0);
      EXPECT_EQ(d.ScanRadius[i].size(), n);
      EXPECT_EQ(d.ScanModel[i].size(), n);
      EXPECT_EQ(d.ScanNoise[i].size(), n);
      // Residuals equal to the signal mean that no model has been subtracted yet, so this helper
      // fits only sets on which no model was run. Checking the last point n also shows that the
      // array is filled to its end.
      EXPECT_EQ(d.ScanResiduals[i][n], d.ScanSignal[i][n]);
      EXPECT_LE(d.ScanFirstFitIndex[i], d.ScanLastFitIndex[i]);
    }
    EXPECT_GT(CommonRadialGrid.CommonGridSize, 0);
  }
};

TEST_F(LoadDataTest, LoadsEveryListStepthFile) {
  // A run of scans 300 s apart: scans recording one moment would be told
  // as copies of each other's headers.
  std::vector<double> times;
  for (int k = 0; k < 25; ++k) times.push_back(100.0 + 300.0 * k);
  // WriteRun writes the files and returns the selection as the loaders take it: the folder first,
  // then the bare file names.
  const FileSelection selection = WriteRun(scratch, NumberedScans(times));
  // Step 4 over 25 files keeps 1, 5, ... 25, which is seven scans.
  ScanDataSet.ListStep = 4;
  LoadAllData(nullptr, selection);
  EXPECT_EQ(LoadedNames(),
            (std::vector<std::string>{"00001.RA1", "00005.RA1", "00009.RA1", "00013.RA1",
                                      "00017.RA1", "00021.RA1", "00025.RA1"}));
  ExpectCompleteSet(7);
  EXPECT_EQ(calls.ProgressRemoved, 1);
  EXPECT_EQ(calls.Plots, 1);
  EXPECT_EQ(calls.TemperatureChecks, 1);

  // A step that keeps one of several names loads it without asking for the
  // equilibrium mode.
  ScanDataSet.ListStep = 30;
  LoadAllData(nullptr, selection);
  EXPECT_EQ(LoadedNames(), std::vector<std::string>{"00001.RA1"});
  EXPECT_FALSE(ScanDataSet.EquilibriumDataMode);
  // The log is not cleared in this test, so this covers the load with step 4 as well.
  EXPECT_TRUE(backend().Log().empty());
}

TEST_F(LoadDataTest, AtMostAThousandFilesPerLoad) {
  std::vector<RunScanFile> scans = NumberedScans(std::vector<double>(1001, 100.0));
  // Shortens the radial range, which keeps the writing and reading of a thousand files quick.
  for (auto& s : scans) s.last = 5.93;  // small files
  const FileSelection selection = WriteRun(scratch, scans);
  LoadTestScans({{6.0, 7.0, 0.01, 100.0}});
  // Taken to compare the loaded set as a whole after the refusal, instead of field by field.
  const LoadedSetPicture before = PictureOfLoadedSet();
  // In realtime mode a refused load must also raise RealtimeLoadFailed, next to the box.
  LoadOptions.RealtimeModeActive = true;
  LoadAllData(nullptr, selection);
  EXPECT_EQ(LogLinesWith("[LOAD ERROR] (error) too many scans selected").size(), 1u);
  EXPECT_EQ(PictureOfLoadedSet(), before);
  EXPECT_TRUE(LoadOptions.RealtimeLoadFailed);
  EXPECT_EQ(calls.ProgressRemoved, 1);

  // Clears the realtime mode and its failure flag before the second load.
  LoadOptions = LoadOptionsRecord{};
  // The limit counts the files after the step: 1001 names at step 2 leave 1, 3, ... 1001, so 501
  // files, and the same selection now loads.
  ScanDataSet.ListStep = 2;
  LoadAllData(nullptr, selection);
  EXPECT_EQ(ScanDataSet.NFILES, 501);
}

TEST_F(LoadDataTest, ScansAreOrderedByTimeKeepingFileOrderForEqualTimes) {
  // Scans 2 and 4 share the time 1.0 and must come out as 2 before 4, so the sort by time has to
  // be stable.
  LoadAllData(nullptr, WriteRun(scratch, NumberedScans({3.0, 1.0, 2.0, 1.0})));
  EXPECT_EQ(TimeOrder(), (std::vector<int>{2, 4, 3, 1}));
}

TEST_F(LoadDataTest, FreshLoadSetsMeniscusBottomAndLimitsOnlyWhereUnset) {
  RunScanFile a;
  a.first = 5.90;
  a.last = 7.20;
  // Same radial range as a. Only the name and the time must differ.
  RunScanFile b = a;
  b.name = "00002.RA1";
  b.time = 2000.0;
  LoadAllData(nullptr, WriteRun(scratch, {a, b}));
  // A reference to the global record, so the checks after the later loads read the values of those
  // loads.
  const auto& m = ModelParameters;
  EXPECT_FLOAT_EQ(m.Meniscus, 5.90f);
  EXPECT_FLOAT_EQ(m.Bottom, 7.20f);
  // Meniscus and bottom are held twice, in ModelParameters and in ParameterVector, and a load must
  // set both alike.
  EXPECT_FLOAT_EQ(ParameterVector[MeniscusSlot], 5.90f);
  EXPECT_FLOAT_EQ(ParameterVector[BottomSlot], 7.20f);
  // 5.905 at first, then kept 0.01 cm clear of the meniscus by the fit
  // indices; the meniscus range ends below the limit the load set.
  EXPECT_FLOAT_EQ(ScanDataSet.FitLeftLim, 5.91f);
  // 0.15 cm below the bottom: 7.20 - 0.15 = 7.05. The last load of this test gives 7.10 - 0.15 =
  // 6.95 in the same way.
  EXPECT_FLOAT_EQ(ScanDataSet.FitRightLim, 7.05f);
  // The ranges derive from the same values: the meniscus may go down to 5.90 - 0.02 = 5.88 and up
  // to 5.905 - 0.001 = 5.904, and the bottom 0.05 cm to either side of 7.20.
  EXPECT_FLOAT_EQ(FitControl.MINMENISCUS, 5.88f);
  EXPECT_FLOAT_EQ(FitControl.MAXMENISCUS, 5.904f);
  EXPECT_FLOAT_EQ(FitControl.MINBOTTOM, 7.15f);
  EXPECT_FLOAT_EQ(FitControl.MAXBOTTOM, 7.25f);

  // A separate folder is what makes the next load count as another cell. Its scans, 5.95 to 7.10
  // cm, lie inside the earlier column, so keeping the old values is possible.
  ScratchFolder other;
  RunScanFile c = a;
  c.first = 5.95;
  c.last = 7.10;
  RunScanFile d = c;
  d.name = "00002.RA1";
  // Another folder: asked whether the earlier cell's values stay; Yes keeps
  // them.
  backend().ClearLog();
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  LoadAllData(nullptr, WriteRun(other, {c, d}));
  EXPECT_EQ(LogLinesWith("Keep the meniscus (5.900 cm), bottom (7.200 cm) and fitting limits "
                         "(5.910 - 7.050 cm) of the earlier data?")
                .size(),
            1u);
  EXPECT_FLOAT_EQ(m.Meniscus, 5.90f);
  EXPECT_FLOAT_EQ(m.Bottom, 7.20f);
  // The kept limit of 5.91 lies before the first point at 5.95 and moves up to it. It does not get
  // the 0.01 cm distance of a fresh load, as the meniscus stays at 5.90. The right limit of 7.05
  // is still covered by the data.
  EXPECT_FLOAT_EQ(ScanDataSet.FitLeftLim, 5.95f);  // raised to the first points
  EXPECT_FLOAT_EQ(ScanDataSet.FitRightLim, 7.05f);

  // The same folder again: no question, the values stay.
  backend().ClearLog();
  LoadAllData(nullptr, WriteRun(other, {c, d}));
  EXPECT_TRUE(LogLinesWith("Keep the meniscus").empty());

  // No: the new cell's own values, as for a first load.
  ScratchFolder third;
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  LoadAllData(nullptr, WriteRun(third, {c, d}));
  EXPECT_FLOAT_EQ(m.Meniscus, 5.95f);
  EXPECT_FLOAT_EQ(m.Bottom, 7.10f);
  EXPECT_FLOAT_EQ(ParameterVector[MeniscusSlot], 5.95f);
  // The 5.95 cm meniscus plus the 0.01 cm kept clear of it, against the 5.95 of the load that kept
  // the earlier cell.
  EXPECT_FLOAT_EQ(ScanDataSet.FitLeftLim, 5.96f);
  EXPECT_FLOAT_EQ(ScanDataSet.FitRightLim, 6.95f);
}

// Scans of another cell: the earlier meniscus and bottom are offered to
// keep only where they can be the new cell's; else the new scans' own are
// taken without asking. Velocity scans may be cut short of the meniscus or
// bottom but show no solution outside them; equilibrium scans show their
// whole column.
TEST_F(LoadDataTest, KeepingTheEarlierCellIsOfferedOnlyForPositionsOfTheNewCell) {
  // The earlier meniscus and bottom, then the kind and radial range of the new scans. The value
  // asked tells whether the question must appear.
  const struct Case {
    const char* name;
    float meniscus, bottom;
    bool equilibrium;
    double first, last;
    bool asked;
  } cases[] = {
      {"velocity scans cut short of both ends", 5.90f, 7.20f, false, 5.95, 7.10, true},
      {"a meniscus at the log-lag limit of light scattering", -6.0f, 7.20f, false, 5.95, 7.10,
       false},
      {"a bottom before the first radius", 5.60f, 5.80f, false, 5.95, 7.10, false},
      {"velocity scans with solution before the earlier meniscus", 6.903f, 7.194f, false, 5.95,
       7.10, false},
      {"velocity scans reaching beyond the earlier bottom", 5.90f, 7.05f, false, 5.95, 7.10, false},
      {"equilibrium scans within the earlier column", 6.905f, 7.195f, true, 6.903, 7.20, true},
      {"a velocity cell for equilibrium scans from 6.903 cm", 5.95f, 7.20f, true, 6.903, 7.20,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Releases the set and zeroes meniscus, bottom and limits, so that the first load of each row
    // finds them unset and no question about an earlier cell comes up.
    FreeDataSet();
    ModelParameters.Meniscus = ModelParameters.Bottom = 0.0f;
    ScanDataSet.FitLeftLim = ScanDataSet.FitRightLim = 0.0f;
    ScratchFolder first;
    // Set back before the first load, since a row for equilibrium scans leaves the mode switched
    // on.
    ScanDataSet.EquilibriumDataMode = false;
    RunScanFile a;
    a.first = 5.90;
    a.last = 7.20;
    LoadAllData(nullptr, WriteRun(first, {a}));
    ASSERT_EQ(ScanDataSet.NFILES, 1);
    // Overwrites what the first load found with the values of the row, in both places where they
    // are kept.
    ModelParameters.Meniscus = ParameterVector[MeniscusSlot] = c.meniscus;
    ModelParameters.Bottom = ParameterVector[BottomSlot] = c.bottom;
    ScratchFolder other;
    RunScanFile b = a;
    b.first = c.first;
    b.last = c.last;
    // A fine step lets a scan starting at 6.903 end exactly at 7.20, after 297 steps; with 0.01 cm
    // it could not.
    b.step = 0.001;
    ScanDataSet.EquilibriumDataMode = c.equilibrium;
    backend().ClearLog();
    // An answer is scripted only for rows in which the box is expected.
    if (c.asked) backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
    LoadAllData(nullptr, WriteRun(other, {b}));
    ASSERT_EQ(ScanDataSet.NFILES, 1);
    EXPECT_EQ(LogLinesWith("Keep the meniscus").size(), c.asked ? 1u : 0u);
    if (c.asked) {
      // The new scans begin and end elsewhere, so these values can only come from the earlier
      // cell.
      EXPECT_FLOAT_EQ(ModelParameters.Meniscus, c.meniscus);
      EXPECT_FLOAT_EQ(ModelParameters.Bottom, c.bottom);
    } else {
      // As for a first load of the new scans.
      EXPECT_FLOAT_EQ(ModelParameters.Meniscus, static_cast<float>(c.first));
      EXPECT_FLOAT_EQ(ModelParameters.Bottom, static_cast<float>(c.last));
    }
  }
  // The last row leaves the global mode on.
  ScanDataSet.EquilibriumDataMode = false;
}

TEST_F(LoadDataTest, InterferenceMixedWithOtherKindsIsRefused) {
  struct Case {
    std::string first, second;
    bool refused;
  };
  // The type letter of the scans is not set here, so the file names make the difference. The
  // letters count in either case, and the cell number does not matter. RI is no interference type
  // and mixes with RA.
  const std::vector<Case> cases = {{"a.IP1", "b.RA1", true},
                                   {"a.RA1", "b.ip1", true},
                                   {"a.RA1", "b.RI1", false},
                                   {"a.IP1", "b.ip2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    backend().ClearLog();
    ScratchFolder folder;
    RunScanFile a, b;
    a.name = c.first;
    b.name = c.second;
    LoadAllData(nullptr, WriteRun(folder, {a, b}));
    EXPECT_EQ(LogLinesWith("[ERROR] (error) mixed data types").size(), c.refused ? 1u : 0u);
    // The refused rows stand first, so their count of 0 is checked before any row has loaded a
    // set.
    EXPECT_EQ(ScanDataSet.NFILES, c.refused ? 0 : 2);
  }
}

TEST_F(LoadDataTest, RunTemperatureFollowsTheFileLoadedLast) {
  RunScanFile a, b;
  // The file order and the time order are opposed on purpose: b is loaded last but recorded first,
  // and its 25 degrees must win. 25 + 273.15 gives the 298.15 K.
  a.temperature = 20.0f;
  a.time = 5000.0;
  b.name = "00002.RA1";
  b.temperature = 25.0f;
  b.time = 100.0;
  LoadAllData(nullptr, WriteRun(scratch, {a, b}));
  EXPECT_FLOAT_EQ(SolventConditions.BufferTemperature, 298.15f);
  // RT is about 2.479e10 in these units, so a tolerance of 1e4 is a relative one of some 4e-7,
  // about what a float temperature allows.
  EXPECT_NEAR(SolventConditions.GasConstantRT, 298.15 * 8.31451e7, 1e4);
}

// Whatever is wrong with a file, the load names it and says why, keeps
// nothing it read, and removes its progress line; the set loaded before
// stays as it was (it was released, and the next Run showed nothing).
TEST_F(LoadDataTest, BadFileIsNamedAndTheSetLoadedBeforeStays) {
  // A damaged text for the second of three files and the start of the reason expected right after
  // the file's path.
  struct Case {
    const char* what;
    std::string text;  // none: the file is missing
    bool missing;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"missing", "", true, "could not open the file"},
      {"empty", "", false, "not a scan file (the file is empty)"},
      {"description only", "a scan without header\n", false, "not a scan file"},
      {"header without data", "scan\nR 1 20.0 50000 1000 2.7E+10 280 2\n", false, "no data lines"},
      {"truncated in the first point", "scan\nR 1 20.0 50000 1000 2.7E+10 280 2\n5.9", false,
       "no data lines"},
      {"garbage", std::string("\x7f\x45\x4c\x46\x02\x01\x01\0\0\0\xff\xfe", 12), false,
       "not a scan file (no header line)"},
      {"not a number",
       "scan\nR 1 20.0 50000 1000 2.7E+10 280 2\n5.9 0.5 0.1\n5.91 nan 0.1\n5.92 0.5 0.1\n", false,
       "line 4 (\"5.91 nan 0.1\") holds \"nan\" as its signal, which is not a decimal number"},
      {"a damaged number",
       "scan\nR 1 20.0 50000 1000 2.7E+10 280 2\n5.9 0.5 0.1\n5.91 1.1.5 0.1\n5.92 0.5 0.1\n",
       false,
       "line 4 (\"5.91 1.1.5 0.1\") holds \"1.1.5\" as its signal, which is not a decimal "
       "number"},
      {"a zero byte",
       std::string("scan\nR 1 20.0 50000 1000 2.7E+10 280 2\n5.9 0.5 0.1\n5.91 0.5\0 0.1\n", 65),
       false, "line 4 holds a zero byte, which no scan file has: the file is damaged"},
      {"a value beyond float range",
       "scan\nR 1 20.0 50000 1000 2.7E+10 280 2\n5.9 0.5 0.1\n5.91 1e39 0.1\n5.92 0.5 0.1\n", false,
       "line 4 (\"5.91 1e39 0.1\") holds \"1e39\" as its signal, which lies beyond the range of "
       "the values held"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backend().ClearLog();
    // ClearLog does not touch the hook counters, and the check below expects exactly one call for
    // this row.
    calls.ProgressRemoved = 0;
    LoadTestScans({{6.0, 7.0, 0.01, 100.0}});  // a set loaded before
    const LoadedSetPicture before = PictureOfLoadedSet();
    ScratchFolder folder;
    // All three files are written whole first and the second is then removed or overwritten. A
    // good file thus comes before the bad one, which shows that what was already read is dropped
    // too.
    FileSelection selection = WriteRun(folder, NumberedScans({100.0, 200.0, 300.0}));
    const std::string bad = folder.File("00002.RA1");
    if (c.missing)
      std::filesystem::remove(bad);
    else
      folder.Write("00002.RA1", c.text);
    LoadOptions.RealtimeModeActive = true;
    // The row before left this flag raised, which would hide a load that fails to set it.
    LoadOptions.RealtimeLoadFailed = false;
    LoadAllData(nullptr, selection);
    const auto boxes = LogLinesWith("[LOAD ERROR]");
    ASSERT_EQ(boxes.size(), 1u);
    // The path, a line break and the reason must follow each other directly. The box text is
    // printed when they do not.
    EXPECT_NE(boxes[0].find(bad + "\n" + c.why), std::string::npos) << boxes[0];
    EXPECT_EQ(PictureOfLoadedSet(), before);
    EXPECT_TRUE(LoadOptions.RealtimeLoadFailed);
    EXPECT_EQ(calls.ProgressRemoved, 1);
  }
}

TEST_F(LoadDataTest, SingleFileAsksForTheEquilibriumMode) {
  ScratchFolder before;
  // Gives a set and a data folder that the refused single load below must leave alone.
  LoadAllData(nullptr, WriteRun(before, NumberedScans({100.0, 200.0})));
  const std::string folderBefore = DataFileLocation.DataFolder;
  RunScanFile s;
  s.name = "eq.RA4";
  const std::string single = scratch.Write(s.name, ScanFileText(s));

  // Two boxes follow each other, the error to acknowledge and then the question, so the answers
  // are scripted in that order.
  backend().ScriptBoxAnswer(platform::BoxAnswer::Ok);
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  // A single file is passed as one entry with its full path, not as a folder followed by names.
  LoadAllData(nullptr, {single});
  EXPECT_EQ(LogLinesWith("[ERROR] (error) only one file selected").size(), 1u);
  EXPECT_EQ(LogLinesWith("[QUESTION] (question) switch to Equilibrium Data Mode?").size(), 1u);
  EXPECT_EQ(ScanDataSet.NFILES, 2);  // the loaded set as it was
  EXPECT_EQ(DataFileLocation.DataFolder, folderBefore);
  EXPECT_FALSE(ScanDataSet.EquilibriumDataMode);

  backend().ScriptBoxAnswer(platform::BoxAnswer::Ok);
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  // Asks for a radial resolution, so that the full count of 131 points below shows that it was not
  // applied.
  ScanDataSet.RadialResolution = 0.005f;
  LoadAllData(nullptr, {single});
  EXPECT_TRUE(ScanDataSet.EquilibriumDataMode);
  ASSERT_EQ(LoadedNames(), std::vector<std::string>{"eq.RA4"});
  EXPECT_EQ(ScanDataSet.ScanPointCount[1], 131);  // no averaging of equilibrium data
  // The data folder is the file's folder, so the set can be listed and
  // loaded again.
  EXPECT_EQ(DataFileLocation.DataFolder, scratch.path().string());
  BuildFileNameList(0);
  backend().ClearLog();
  // A list with one name is loaded without the question, as the empty log shows: the equilibrium
  // mode is already on.
  LoadFromList(nullptr);
  EXPECT_EQ(ScanDataSet.NFILES, 1);
  EXPECT_TRUE(backend().Log().empty());
}

TEST_F(LoadDataTest, SettingsFollowTheKindOfData) {
  struct Case {
    const char* what;
    char type;
    std::string extension;
    ModelKind model;
    bool noise;
    double signalPerConcentration;
  };
  // Noise fitting goes on for interference data and, for the buoyant mass model, with absorbance
  // data too. The factor 3.3 applies to interference without that model; with it the factor is 1.0
  // for both kinds.
  const std::vector<Case> cases = {
      {"absorbance", 'R', ".RA1", ModelKind::NoModel, false, 1.0},
      {"interference", 'P', ".IP1", ModelKind::NoModel, true, 3.3},
      {"interference, buoyant mass", 'P', ".IP1", ModelKind::BuoyantMassEquilibrium, true, 1.0},
      {"absorbance, buoyant mass", 'R', ".RA1", ModelKind::BuoyantMassEquilibrium, true, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    // Zeroes the counters, so that the 0 and 1 expected below belong to this row.
    calls = HookCalls{};
    // Set before the load, because the load picks its defaults by the selected model as well as by
    // the kind of data.
    ModelSelection.Kind = c.model;
    auto scans = NumberedScans({100.0, 200.0}, c.extension);
    for (auto& s : scans) s.type = c.type;
    LoadAllData(nullptr, WriteRun(folder, scans));
    ASSERT_EQ(ScanDataSet.NFILES, 2);
    // The two kinds of noise are switched together, and the noise display is shown or hidden to
    // match. The baseline is fitted in all rows.
    EXPECT_EQ(FitControl.TINoiseFitted, c.noise);
    EXPECT_EQ(ModelParameters.RINoiseFitted, c.noise);
    EXPECT_EQ(ModelParameters.BaselineFitted, 1);
    EXPECT_EQ(ParameterFitted[BaselineSlot], 1);
    EXPECT_EQ(calls.NoiseShown, c.noise ? 1 : 0);
    EXPECT_EQ(calls.NoiseHidden, c.noise ? 0 : 1);
    EXPECT_DOUBLE_EQ(ScanDataSet.SignalPerConcentration, c.signalPerConcentration);
    // Under the buoyant mass model the interference option must be off even for .IP1 files. For
    // other models this check passes without looking at the option.
    EXPECT_FALSE(c.model == ModelKind::BuoyantMassEquilibrium &&
                 ScanReaderOptions.InterferenceData);
  }
}

TEST_F(LoadDataTest, IntensityScansWorkOnTheirThirdColumn) {
  // Set to the opposite of what the load must choose, so that unchanged values cannot pass.
  ModelParameters.InitialConcentrationExperimental = true;
  ModelParameters.InitialConcentrationConstant = false;
  auto scans = NumberedScans({100.0, 200.0}, ".RI1");
  for (auto& s : scans) s.type = 'I';
  LoadAllData(nullptr, WriteRun(scratch, scans));
  ASSERT_EQ(ScanDataSet.NFILES, 2);
  // Data lines are "r signal 0.01": the third column became the signal.
  EXPECT_FLOAT_EQ(ScanDataSet.ScanSignal[1][1], 0.01f);
  // The former signal is not lost: the two columns change places.
  EXPECT_FLOAT_EQ(ScanDataSet.ScanSecondColumn[1][1], 0.5f);
  EXPECT_TRUE(ModelParameters.InitialConcentrationConstant);
  EXPECT_FALSE(ModelParameters.InitialConcentrationExperimental);
}

TEST_F(LoadDataTest, ScanTimesFromOmega2tWhenAsked) {
  auto scans = NumberedScans({1000.0, 2000.0});
  // Chosen so that the times derived from them differ clearly from the recorded ones. At 50000 rpm
  // the squared angular velocity is about 2.74e7, so 1.0e10 gives about 365 s instead of 1000 s,
  // and 2.5e10 about 912 s instead of 2000 s.
  scans[0].omega2t = 1.0e10;
  scans[1].omega2t = 2.5e10;
  const FileSelection selection = WriteRun(scratch, scans);
  ScanDataSet.TimesFromW2t = true;
  LoadAllData(nullptr, selection);
  EXPECT_NEAR(ScanDataSet.ScanHeaders[1].Time, 1.0e10 / Omega2(50000), 0.01);
  EXPECT_NEAR(ScanDataSet.ScanHeaders[2].Time, 2.5e10 / Omega2(50000), 0.01);
  // The time from the file is kept beside the derived one, which allows switching back without
  // reading the files again.
  EXPECT_DOUBLE_EQ(ScanDataSet.ScanHeaders[2].RecordedTime, 2000.0);

  ASSERT_TRUE(ScanDataSet.TimesFromW2t);
  // Clears the option and puts the recorded times back into the loaded headers.
  TimesFromW2tOff(nullptr);
  EXPECT_FALSE(ScanDataSet.TimesFromW2t);
  EXPECT_DOUBLE_EQ(ScanDataSet.ScanHeaders[1].Time, 1000.0);
}

TEST_F(LoadDataTest, FilesBesideTheDataAreNamedAfterTheLoad) {
  const std::string folder = scratch.path().string();
  auto scans = NumberedScans({100.0, 200.0}, ".RA3");
  // First and last file get different extensions, which shows from which of them a path is built.
  scans[1].name = "00002.RB3";
  const FileSelection selection = WriteRun(scratch, scans);
  LoadAllData(nullptr, selection);
  const auto& where = DataFileLocation;
  EXPECT_EQ(where.DataFolder, folder);
  // The parameter and sdist paths take the extension of the last file, RB3, while the notes take
  // that of the first, RA3.
  EXPECT_EQ(where.TempParameterFilePath, folder + "/~tmppars.RB3");
  EXPECT_EQ(where.SdistFilePath, folder + "/sdist.RB3");
  EXPECT_EQ(where.NotesFilePath, folder + "/notes.RA3");

  LoadOptions.OldFilenameConvention = true;
  LoadAllData(nullptr, selection);
  // The old convention builds on the file's own name instead: 00002 of the last file for the
  // parameters, 00001 of the first for the notes.
  EXPECT_EQ(where.TempParameterFilePath, folder + "/00002.~p");
  EXPECT_EQ(where.NotesFilePath, folder + "/00001.not");
}

TEST_F(LoadDataTest, ListFolderReplacesAMissingDataFolder) {
  const FileSelection written = WriteRun(scratch, NumberedScans({100.0, 200.0}));
  FileSelection selection = written;
  // The names stay valid and only the folder entry is wrong, so the load can succeed only by
  // looking in ListFileLocation.
  selection[0] = "C:\\run";  // the folder a list file named
  LoadOptions.UseListFolder = true;
  LoadOptions.ListFileLocation = scratch.path().string() + "/";
  LoadAllData(nullptr, selection);
  EXPECT_EQ(ScanDataSet.NFILES, 2);
  // The folder that worked becomes the data folder, without the trailing slash of
  // ListFileLocation.
  EXPECT_EQ(DataFileLocation.DataFolder, scratch.path().string());
}

TEST_F(LoadDataTest, RestoredAnalysisRunsTheModelAndShowsTheDeviation) {
  // Says yes only when called with atLoad set, so the model runs below only if the load passes
  // that flag.
  OfferRestorePreviousData = [](platform::WindowHandle, bool atLoad) { return atLoad; };
  // Stands in for the model run and puts the model 0.25 below the signal at all points, which
  // makes the mean deviation exactly the 0.250000 expected in the drawn text. It captures this and
  // so must not be called after the test has ended.
  RunModel = [this](platform::WindowHandle) {
    ++calls.RunModel;
    for (int i = 1; i <= ScanDataSet.NFILES; ++i)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[i]; ++k)
        ScanDataSet.ScanModel[i][k] = ScanDataSet.ScanSignal[i][k] - 0.25f;
  };
  DrawingAllowed = true;
  LoadAllData(nullptr, WriteRun(scratch, NumberedScans({100.0, 200.0})));
  EXPECT_EQ(calls.RunModel, 1);
  EXPECT_EQ(LogLinesWith("text (10,50) mean dev = 0.250000  ").size(), 1u);

  DrawingAllowed = false;  // nothing drawn before the first paint
  backend().ClearLog();
  LoadAllData(nullptr, WriteRun(scratch, NumberedScans({100.0, 200.0})));
  EXPECT_TRUE(LogLinesWith("mean dev").empty());
}

TEST_F(LoadDataTest, TimeStampCorrectionReloadsTheRewrittenFilesOnce) {
  const FileSelection selection = WriteRun(scratch, NumberedScans({100.0, 200.0}));
  LoadOptions.TimeStampCheckOn = true;
  // Acts as a check that corrected the files: it builds the list of the files to load again and
  // returns true to ask for the reload.
  TimeStampCheck = [this](platform::WindowHandle) {
    ++calls.TimeStampChecks;
    BuildFileNameList(0);
    return true;
  };
  LoadAllData(nullptr, selection);
  // This hook returns true whenever it is called, so a reload that checked again would find
  // corrections without end. The load from the list must skip the check.
  EXPECT_EQ(calls.TimeStampChecks, 1);
  EXPECT_EQ(calls.Caption,
            "SEDIMENTATION ANALYSIS -> " + scratch.File("00001.RA1") + "...");  // list loaded
  EXPECT_EQ(ScanDataSet.NFILES, 2);
}

TEST_F(LoadDataTest, ListLoadersShowOrRunTheModel) {
  // Recorded in the order 2, 3, 1, so the list built next has another order than the files and the
  // names show which one was followed.
  LoadAllData(nullptr, WriteRun(scratch, NumberedScans({300.0, 100.0, 200.0})));
  BuildFileNameList(0);
  // Forgets the calls of the load above; the counts below are those of LoadFromList.
  calls = HookCalls{};
  LoadFromList(nullptr);
  ExpectCompleteSet(3);
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"00002.RA1", "00003.RA1", "00001.RA1"}));
  // LoadFromList plots the data but runs no model and skips the temperature check. ReloadFromList
  // below does start the model.
  EXPECT_EQ(calls.RunModel + calls.InvokeRunModel, 0);
  EXPECT_EQ(calls.Plots, 1);
  EXPECT_EQ(calls.TemperatureChecks, 0);

  // A load of absorbance data would switch this off, as SettingsFollowTheKindOfData shows. In
  // batch mode the choice must survive.
  ModelParameters.RINoiseFitted = true;  // a batch file's choice
  BatchMode = true;
  LoadFromList(nullptr);
  EXPECT_TRUE(ModelParameters.RINoiseFitted);
  BatchMode = false;

  // A reload may hold other files than the load before it (an averaged
  // scan alone): the caption names the first of them, as after a load.
  calls = HookCalls{};
  // Shortens the list without touching its paths. The loader must go by Count and load two scans.
  FileNameList.Count = 2;
  ReloadFromList(nullptr);
  EXPECT_EQ(calls.InvokeRunModel, 1);
  EXPECT_EQ(ScanDataSet.NFILES, 2);
  EXPECT_EQ(calls.Caption, "SEDIMENTATION ANALYSIS -> " + FileNameList.Paths[1] + "...");
  // Emptied so that the last check sees the caption set by the next reload.
  calls.Caption.clear();
  LoadOptions.MultiSpeedAutoload = true;
  ReloadFromList(nullptr);
  // Still 1 from the reload before: with MultiSpeedAutoload on, the set is reloaded and the
  // caption set, but the model is not started.
  EXPECT_EQ(calls.InvokeRunModel, 1);
  EXPECT_FALSE(calls.Caption.empty());
}

TEST_F(LoadDataTest, FailedReloadIsSilentDuringSerialFits) {
  LoadAllData(nullptr, WriteRun(scratch, NumberedScans({100.0, 200.0})));
  BuildFileNameList(0);
  // Removed after the list was built, so the list names a file that cannot be opened.
  std::filesystem::remove(scratch.File("00002.RA1"));
  const LoadedSetPicture before = PictureOfLoadedSet();
  // With redrawing suppressed the failed reload shows no box, yet it must keep the loaded set just
  // as a reported failure does.
  RedrawSuppressed = true;
  ReloadFromList(nullptr);
  EXPECT_TRUE(LogLinesWith("LOAD ERROR").empty());
  EXPECT_EQ(PictureOfLoadedSet(), before);
  RedrawSuppressed = false;
  // The same missing file gives a box once redrawing is allowed, so the silence above came from
  // the flag.
  LoadFromList(nullptr);
  EXPECT_EQ(LogLinesWith("LOAD ERROR").size(), 1u);
}

// A correlation function of ten points, g(2)-1 falling from 0.9.
std::string DlsText(double time) {
  // A title line and a header line, in which the time is the one value that changes between the
  // test files.
  std::string text = "measurement\nA 20.0 " + std::to_string(time) +
                     " 1.00 1.330000 0.010020 90.000000 6.328000e-07\n";
  for (int k = 0; k < 10; ++k) {
    char line[64];
    // Lag times run from 1e-6 in half decades up to 10^-1.5, about 0.032, while the value falls
    // from 0.9 to about 0.06. A line takes 22 characters, well within the buffer.
    std::snprintf(line, sizeof line, "%.6e %.6f\n", std::pow(10.0, -6.0 + 0.5 * k),
                  0.9 * std::exp(-0.3 * k));
    text += line;
  }
  return text;
}

// Every loader reads every file before it touches the loaded set: one
// damaged number refuses the load, the box names the file, the line and the
// word, and the set loaded before, its model and fit stay as they were (a
// refused load released them, and the next Run showed an empty window).
TEST_F(LoadDataTest, EveryRefusedLoadLeavesTheSetItsModelAndFitAsTheyWere) {
  const std::string damagedScan =
      "scan\nR 1 20.0 50000 1000 2.7E+10 280 2\n5.9 0.5 0.1\n5.91 0.5x 0.1\n5.92 0.5 0.1\n";
  const std::string scanWhy =
      "\nline 4 (\"5.91 0.5x 0.1\") holds \"0.5x\" as its signal, which is not a decimal number";
  const std::string damagedDls = "title\nA 20 10 1 1.33 0.01002 90 6.3e-7\n1e-6 0.5\n1e-5 0.4x\n";
  const std::string dlsWhy =
      "\nline 4 (\"1e-5 0.4x\") holds \"0.4x\" as its correlation value, which is not a decimal "
      "number";
  // Each loader given a damaged file in folder (or in the set loaded before,
  // in before); returns the box's text it must show.
  struct Row {
    // The loader's name as used in the trace, the kind of data already loaded, and the call that
    // must be refused.
    const char* loader;
    bool dlsBefore;  // correlation functions loaded before, else scans
    std::function<std::string(const ScratchFolder& folder, const ScratchFolder& before)> load;
  };
  // Writes three good scans and then overwrites the second, so the damage lies between good files.
  const auto damagedRun = [&](const ScratchFolder& folder) {
    const FileSelection selection = WriteRun(folder, NumberedScans({100.0, 200.0, 300.0}));
    folder.Write("00002.RA1", damagedScan);
    return selection;
  };
  // The good file comes first in the selection and is read before the damaged one, so its data
  // must be dropped again.
  const auto dlsLoad = [&](const ScratchFolder& folder, const ScratchFolder&) {
    folder.Write("good.dlsdat", DlsText(100.0));
    folder.Write("bad.dlsdat", damagedDls);
    LoadDlsData(nullptr, {folder.path().string(), "good.dlsdat", "bad.dlsdat"});
    return folder.File("bad.dlsdat") + dlsWhy;
  };
  const auto newFiles = [&](const ScratchFolder& folder, const ScratchFolder&) {
    LoadAllData(nullptr, damagedRun(folder));
    return folder.File("00002.RA1") + scanWhy;
  };
  // New files and DLS data are tried over both kinds of loaded set, since a load that changes the
  // kind has more to put back if it goes wrong.
  const Row rows[] = {
      {"Load New Files", false, newFiles},
      {"Load New Files", true, newFiles},
      {"a list", false,
       [&](const ScratchFolder& folder, const ScratchFolder&) {
         // Builds the list by hand with full paths, because the damaged run was never loaded and
         // BuildFileNameList works from the loaded set.
         const FileSelection selection = damagedRun(folder);
         FreeFileNameList();
         FileNameList.Count = 3;
         FileNameList.Paths.Resize(1, 3);
         for (int k = 1; k <= 3; ++k) FileNameList.Paths[k] = selection[0] + "/" + selection[k];
         LoadFromList(nullptr);
         return folder.File("00002.RA1") + scanWhy;
       }},
      {"a reload", false,
       [&](const ScratchFolder&, const ScratchFolder& before) {
         // Damages a file of the loaded set itself on disk; what is already in memory must outlast
         // the failed reload.
         before.Write("00002.RA1", damagedScan);
         ReloadFromList(nullptr);
         return before.File("00002.RA1") + scanWhy;
       }},
      {"Add More Files", false,
       [&](const ScratchFolder& folder, const ScratchFolder&) {
         AddMoreFiles(nullptr, damagedRun(folder));
         return folder.File("00002.RA1") + scanWhy;
       }},
      {"load DLS Data", false, dlsLoad},
      {"load DLS Data", true, dlsLoad},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.loader) + (row.dlsBefore ? " over DLS data" : " over scans"));
    // Fresh folders in each turn, so no file of an earlier row can be picked up.
    ScratchFolder before, folder;
    if (row.dlsBefore) {
      before.Write("m1.dlsdat", DlsText(100.0));
      before.Write("m2.dlsdat", DlsText(200.0));
      ASSERT_TRUE(LoadDlsData(nullptr, {before.path().string(), "m1.dlsdat", "m2.dlsdat"}));
    } else {
      LoadAllData(nullptr, WriteRun(before, NumberedScans({100.0, 200.0})));
    }
    ASSERT_EQ(ScanDataSet.NFILES, 2);
    // A model run and fitted over the set.
    for (int i = 1; i <= 2; ++i)
      for (int k = 1; k <= ScanDataSet.ScanPointCount[i]; ++k) {
        // Model and residuals are given values a fresh load would not leave, so a set that was
        // released and loaded again would differ from the picture.
        ScanDataSet.ScanModel[i][k] = 0.25f;
        ScanDataSet.ScanResiduals[i][k] = ScanDataSet.ScanSignal[i][k] - 0.25f;
      }
    const LoadedSetPicture picture = PictureOfLoadedSet();
    // A copy by value. A scan load sets the buffer temperature from its files, so a refused one
    // could change these conditions even with the set intact.
    const SolventConditionsRecord solvent = SolventConditions;
    backend().ClearLog();
    // The text to look for is known only after the call, as the path in it depends on the row's
    // folders.
    const std::string named = row.load(folder, before);
    const auto boxes = LogLinesWith("[LOAD ERROR]");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(named), std::string::npos) << boxes[0];
    EXPECT_EQ(PictureOfLoadedSet(), picture);
    EXPECT_EQ(SolventConditions.RELVISCOSITY, solvent.RELVISCOSITY);
    EXPECT_EQ(SolventConditions.BufferTemperature, solvent.BufferTemperature);
  }
}

TEST_F(LoadDataTest, AddedFilesJoinTheSetInTimeOrder) {
  LoadAllData(nullptr, WriteRun(scratch, NumberedScans({100.0, 300.0})));
  ScratchFolder more;
  RunScanFile late, early;
  late.name = "late.RA1";
  late.time = 400.0;
  late.temperature = 21.0f;
  early.name = "early.RA1";
  early.time = 200.0;
  // The new scans are appended in the order of the selection, late as 3 and early as 4, and only
  // the time order is sorted: 100, 200, 300, 400 s are scans 1, 4, 2, 3.
  AddMoreFiles(nullptr, WriteRun(more, {late, early}));
  ExpectCompleteSet(4);
  EXPECT_EQ(LoadedNames(),
            (std::vector<std::string>{"00001.RA1", "00002.RA1", "late.RA1", "early.RA1"}));
  EXPECT_EQ(TimeOrder(), (std::vector<int>{1, 4, 2, 3}));
  // The 21 degrees of late.RA1 do not become the run's temperature, though it is the latest scan
  // in time.
  EXPECT_FLOAT_EQ(SolventConditions.BufferTemperature, 20.0f + 273.15f);
  EXPECT_EQ(DataFileLocation.DataFolder, scratch.path().string());  // unchanged
  // The folder of the added files is remembered with a trailing slash, apart from the data folder,
  // which stays that of the first load.
  EXPECT_EQ(DataFileLocation.Directory, more.path().string() + "/");
}

TEST_F(LoadDataTest, AddingReportsEveryBadFileAndChangesNothing) {
  LoadAllData(nullptr, WriteRun(scratch, NumberedScans({100.0, 300.0})));
  const LoadedSetPicture before = PictureOfLoadedSet();
  ScratchFolder more;
  more.Write("a.RA1", "");
  more.Write("c.RA1", "garbage");
  RunScanFile good;
  good.name = "b.RA1";
  more.Write(good.name, ScanFileText(good));
  // A good file stands between two bad ones. Reading goes on after the first failure, so both bad
  // files get a box in the order of the selection, and the good one is not added either.
  AddMoreFiles(nullptr, {more.path().string(), "a.RA1", "b.RA1", "c.RA1"});
  const auto boxes = LogLinesWith("[LOAD ERROR]");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find(more.File("a.RA1")), std::string::npos);
  EXPECT_NE(boxes[1].find(more.File("c.RA1")), std::string::npos);
  EXPECT_EQ(PictureOfLoadedSet(), before);
}

TEST_F(LoadDataTest, AddingWarnsOnceOfDifferentTimeStampTags) {
  auto scans = NumberedScans({100.0, 200.0});
  // The tag stands in the description line of the loaded scans; the scans added later do not carry
  // it.
  for (auto& s : scans) s.description = "[T OK] checked";
  LoadAllData(nullptr, WriteRun(scratch, scans));
  // Switched on after the first load, so that the check concerns the added files alone.
  LoadOptions.TimeStampCheckOn = true;
  ScratchFolder more;
  const FileSelection added = WriteRun(more, NumberedScans({300.0, 400.0}));
  AddMoreFiles(nullptr, added);
  const auto boxes = LogLinesWith("time stamp correction discrepancy with previous data!");
  // Both added files differ from the loaded set, but the first one found is named and the second
  // raises no further box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(more.File("00001.RA1")), std::string::npos);
  EXPECT_EQ(ScanDataSet.NFILES, 4);  // the load goes on
}

TEST_F(LoadDataTest, FluorescenceSwitchesScanTimeCorrectionOff) {
  // Switched on beforehand, as the load must turn it off and say so once, not once per scan.
  LammSolverSettings.ScanTimeCorrectionOn = true;
  auto scans = NumberedScans({100.0, 200.0}, ".FI1");
  for (auto& s : scans) s.type = 'F';
  LoadAllData(nullptr, WriteRun(scratch, scans));
  EXPECT_FALSE(LammSolverSettings.ScanTimeCorrectionOn);
  EXPECT_EQ(
      LogLinesWith("scan time correction for fluorescence data not yet implemented, switching off")
          .size(),
      1u);
}

// A run as an instrument computer left it: a list file naming a Windows
// folder, moved to this machine and pointed at its new folder.
TEST_F(LoadDataTest, RunFromAWindowsListFile) {
  // This run is read from the test data folder and not written by the test.
  const auto run = TestDataFolder() / "runs" / "velocity3";
  ASSERT_TRUE(ReadListFile(nullptr, (run / "list.RA1").string()));
  // Reading a list does not look for the files: the Windows path is taken over with forward
  // slashes and its blank, and the check that the files exist comes separately.
  EXPECT_EQ(FileNameList.Paths[1], "C:/xl-a/run 17/00011.RA1");
  EXPECT_FALSE(ListFilesExist());
  // Replaces the folder in all the paths and keeps the file names, after which the files can be
  // opened here.
  SetListFolder(run.string());
  ASSERT_TRUE(ListFilesExist());
  LoadFromList(nullptr);
  ExpectCompleteSet(3);
  EXPECT_TRUE(LogLinesWith("LOAD ERROR").empty());
  EXPECT_EQ(TimeOrder(), (std::vector<int>{1, 2, 3}));
  // The meniscus takes the first radius of the first scan, as in any fresh load.
  EXPECT_FLOAT_EQ(ModelParameters.Meniscus, ScanDataSet.ScanRadius[1][1]);
}

}  // namespace
