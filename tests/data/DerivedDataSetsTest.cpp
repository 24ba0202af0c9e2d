// Data sets derived from the loaded scans: the average, pseudo-absorbance
// sets, six-channel sections and scans shifted for rotor stretch; names,
// values read back through the scan reader, and what is refused.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "DataOpsTestSupport.h"
#include "data/DerivedDataSets.h"
#include "data/CRotorSpeedProfile.h"
#include "data/ListFiles.h"
#include "data/SpeedStepsForData.h"

namespace {

// Each test loads scans into the in-memory set, runs one of the derivations on it, and reads the
// files it wrote back through ReadScanAt. Checks look both at those files and at the loaded set,
// because a derivation may change some of its records (names, paths) and must leave others alone.
// The fixture points the data location into the scratch folder, so output named after the loaded
// scans can be found there.
class DerivedDataSetsTest : public DataOpsTest {
 protected:
  void SetUp() override {
    DataOpsTest::SetUp();
    // Set only after the base SetUp, whose ResetDataOpsRecords puts DataFileLocation back to its
    // defaults and would wipe both paths.
    DataFileLocation.TempParameterFilePath = scratch.File("~tmppars.RA1");
    DataFileLocation.DataFolder = scratch.path().string();
  }
  void TearDown() override {
    // The file list is not among the records the base resets assign afresh, so it is released here
    // before they run.
    FreeFileNameList();
    DataOpsTest::TearDown();
  }
  // Two scans of 11 points (6.0 to 6.1 in steps of 0.01) whose second column LoadNamedScans fills
  // with twice the signal, so log10(second / signal) is log10(2) at each point a test leaves
  // untouched.
  static std::vector<NamedScan> IntensityScans() {
    NamedScan a, b;
    a.name = "00005.RI2";
    b.name = "00006.RI2";
    for (NamedScan* s : {&a, &b}) {
      s->type = 'I';
      s->secondColumn = true;
    }
    return {a, b};
  }
};

TEST_F(DerivedDataSetsTest, PseudoAbsorbanceNeverWritesInfinities) {
  LoadNamedScans(IntensityScans());
  ScanReaderOptions.IntensityData = true;
  auto& d = ScanDataSet;
  // Spoiled after loading, since LoadNamedScans derives the second column from the signal. Point 3
  // then divides by zero and point 4 takes the logarithm of a negative ratio; both must come out
  // as the finite value 10.
  d.ScanSignal[1][3] = 0.0f;
  d.ScanSecondColumn[1][4] = -1.0f;
  SaveIntensityAsAbsorbance();
  SaveIntensityAsTwoPseudoAbsorbance();
  // The 10s stand far above neighbours near 0.3, so the filter is off while reading to compare the
  // values as written.
  ScanReaderOptions.SpikeFilterOn = false;
  const ReadScan one = ReadScanAt(scratch.File("00005.Ra2"));
  ASSERT_EQ(one.result, 1);
  EXPECT_EQ(one.header.DataType, 'R');
  // The file is marked as absorbance, but the loaded scan keeps its own type.
  EXPECT_EQ(d.ScanHeaders[1].DataType, 'I');
  EXPECT_FLOAT_EQ(one.signal[3], 10.0f);
  EXPECT_FLOAT_EQ(one.signal[4], 10.0f);
  EXPECT_NEAR(one.signal[5], std::log10(2.0f), 1e-5f);
  ASSERT_EQ(one.third.size(), one.count);
  // The two-set form replaces the first character of the name: S for the set made from the signal
  // column, R for the one made from the second column.
  const ReadScan sample = ReadScanAt(scratch.File("S0005.Ra2"));
  const ReadScan reference = ReadScanAt(scratch.File("R0005.Ra2"));
  ASSERT_EQ(sample.result, 1);
  ASSERT_EQ(reference.result, 1);
  EXPECT_FLOAT_EQ(sample.signal[3], 10.0f);
  // Each column is set against a fixed 1000 instead of the other column. At point 5 the radius is
  // 6.04 and the signal 0.512, giving log10(1000 / 0.512), about 3.29.
  EXPECT_NEAR(sample.signal[5], std::log10(1000.0f / d.ScanSignal[1][5]), 1e-5f);
  EXPECT_FLOAT_EQ(reference.signal[4], 10.0f);
  EXPECT_EQ(ReadScanAt(scratch.File("R0006.Ra2")).result, 1);
}

TEST_F(DerivedDataSetsTest, PseudoAbsorbanceStopsAtTheFirstScanThatIsNotIntensity) {
  auto scans = IntensityScans();
  // Only the name differs from an intensity scan; the header type stays 'I' and the second column
  // is present, so it is the name that stops the run.
  scans[0].name = "00005.RA2";
  LoadNamedScans(scans);
  ScanReaderOptions.IntensityData = true;
  SaveIntensityAsAbsorbance();
  SaveIntensityAsTwoPseudoAbsorbance();
  // Scan 2 would qualify by itself, so the missing files show that the loop ends at scan 1 and
  // does not merely skip it.
  EXPECT_FALSE(std::filesystem::exists(scratch.File("00006.Ra2")));
  EXPECT_FALSE(std::filesystem::exists(scratch.File("S0006.Ra2")));
}

TEST_F(DerivedDataSetsTest, SixChannelSectionsShareTheirCutPoints) {
  NamedScan a, b;
  a.name = "00001.RA1";
  b.name = "00002.RA1";
  a.first = b.first = 5.9;
  a.last = 7.2;
  b.last = 6.5;  // does not reach the second cut
  a.step = b.step = 0.1;
  LoadNamedScans({a, b});
  // A section ends at the first point beyond its cut, and the next begins at that same point. Scan
  // 1 has 14 points, yet the sections hold 5 + 6 + 5 = 16, because 6.3 and 6.8 are each written
  // twice.
  SaveSixChannelSubsets(6.2f, 6.75f);
  const ReadScan inner = ReadScanAt(scratch.File("i00001.RA1"));
  const ReadScan middle = ReadScanAt(scratch.File("m00001.RA1"));
  const ReadScan outer = ReadScanAt(scratch.File("o00001.RA1"));
  ASSERT_EQ(inner.count, 5);   // 5.9 .. 6.3, the first point beyond 6.2
  ASSERT_EQ(middle.count, 6);  // 6.3 .. 6.8
  ASSERT_EQ(outer.count, 5);   // 6.8 .. 7.2
  EXPECT_NEAR(inner.radius[5], 6.3f, 1e-4f);
  EXPECT_NEAR(middle.radius[1], 6.3f, 1e-4f);
  EXPECT_NEAR(outer.radius[1], 6.8f, 1e-4f);
  EXPECT_EQ(outer.header.Description, "[T OK]inner section of 00001.RA1");
  // Scan 2 passes the first cut but ends at 6.5, short of 6.75, so not even its inner section is
  // written.
  EXPECT_FALSE(std::filesystem::exists(scratch.File("i00002.RA1")));

  // Cuts outside the first scan: nothing.
  std::filesystem::remove_all(scratch.path());
  // The folder is made again because is_empty throws on a path that does not exist.
  std::filesystem::create_directories(scratch.path());
  SaveSixChannelSubsets(5.0f, 6.75f);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST_F(DerivedDataSetsTest, ShiftedScansAreNamedAfterTheirSeconds) {
  // The first two times both truncate to 3600, so the second file needs the suffix _2 to avoid
  // overwriting the first.
  auto scans =
      std::vector<NamedScan>{{"00001.RA1", 3600.7}, {"00002.RA1", 3600.2}, {"00003.RA1", 4000.0}};
  LoadNamedScans(scans);
  auto& d = ScanDataSet;
  const std::string out = scratch.File("unstretch/newscandata");
  std::filesystem::create_directories(scratch.File("unstretch"));
  ASSERT_TRUE(ShiftScansForRotorStretch(9.59e-6f, out, true, true));
  const ReadScan first = ReadScanAt(scratch.File("unstretch/3600.RA1"));
  const ReadScan second = ReadScanAt(scratch.File("unstretch/3600_2.RA1"));
  ASSERT_EQ(first.result, 1);
  ASSERT_EQ(second.result, 1);
  // The shift is the stretch coefficient times the square of the speed in thousands of rpm:
  // 9.59e-6 * 50 * 50 = 0.023975, taken off each radius while the signals stay as they are.
  EXPECT_NEAR(first.radius[1], d.ScanRadius[1][1] - 0.023975f, 1e-4f);
  EXPECT_NEAR(second.signal[2], d.ScanSignal[2][2], 1e-5f);
  EXPECT_EQ(first.header.Description, "[T OK]scan 00001.RA1, shift -0.024");
  const float rMid = (FirstRadius(1) + LastRadius(1)) / 2.0f;
  // The speed is raised so that rpm squared times the radius at mid-scan is unchanged by the
  // shift, then cut to a whole number. With rMid 6.05 this gives about 50099.4, stored as 50099.
  EXPECT_FLOAT_EQ(first.header.Rpm, std::floor(std::sqrt(rMid / (rMid - 0.023975f)) * 50000.0f));
  EXPECT_FLOAT_EQ(d.ScanHeaders[1].Rpm, 50000.0f);
  // The loaded set takes over the new file names and the parameter file's folder, although its
  // radii and speeds stay unshifted.
  EXPECT_EQ(d.ScanFilePaths[2], "3600_2.RA1");
  EXPECT_EQ(DataFileLocation.TempParameterFilePath, scratch.File("unstretch/~tmppars.RA1"));
}

// A coupled course is rescaled for the shifted scans as their speeds are,
// and their w^2t with it, so that at 20,000 and at 50,000 rpm the rescaled
// course is written beside them. The check still guards: scans whose w^2t
// already lay off the course by 1 % are refused with the check's words
// before anything is written. Either way the loaded scans keep the course
// they were coupled to.
TEST_F(DerivedDataSetsTest, ACourseRescaledForStretchIsWrittenOnlyWhereTheShiftedScansAgree) {
  struct Row {
    const char* what;
    float low, high;
    double offCourse;  // the last scan's w^2t against its course
    bool written;
  };
  const Row rows[] = {
      {"10,000 then 20,000 rpm", 10000.0f, 20000.0f, 1.0, true},
      {"40,000 then 50,000 rpm", 40000.0f, 50000.0f, 1.0, true},
      {"40,000 then 50,000 rpm, 1 % off", 40000.0f, 50000.0f, 1.01, false},
  };
  int folders = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoadNamedScans({{"00001.RA1", 1000.0, row.low},
                    {"00002.RA1", 2000.0, row.low},
                    {"00003.RA1", 4000.0, row.high},
                    {"00004.RA1", 5000.0, row.high}});
    auto& d = ScanDataSet;
    // Element 0 is a placeholder, as steps count from 1. Step 2 starts at 3000 s, so two scans
    // fall in each step.
    const float starts[] = {0.0f, 0.0f, 3000.0f};
    const float rpms[] = {0.0f, row.low, row.high};
    const float rates[] = {0.0f, 280.0f, 280.0f};
    auto course = std::make_unique<CRotorSpeedProfile>();
    course->SetSteps(2, starts, rpms, rates);
    course->SetFileName(scratch.File("speedsteps.txt"));
    // LoadNamedScans fills in w^2t for a constant 50,000 rpm, which is 25 times too large at
    // 10,000 rpm; the course's own values replace it so that scans and course agree.
    for (int i = 1; i <= d.NFILES; ++i)
      d.ScanHeaders[i].Omega2t = course->Omega2tAt(d.ScanHeaders[i].RecordedTime);
    d.ScanHeaders[4].Omega2t *= row.offCourse;
    // Confirms the row's starting point, and must come before the move below leaves course empty.
    ASSERT_EQ(SpeedCourseProblem(*course, "").empty(), row.offCourse == 1.0);
    d.DataSpeedProfile = std::move(course);
    d.UsingSpeedSteps = true;
    const std::string folder = scratch.File("shifted" + std::to_string(++folders));
    std::filesystem::create_directories(folder);
    backend().ClearLog();
    // Read anew for each row, since loading does not reset it and an earlier shift may have moved
    // it.
    const std::string parameterFile = DataFileLocation.TempParameterFilePath;

    EXPECT_EQ(ShiftScansForRotorStretch(9.59e-6f, folder + "/newscandata", true, false),
              row.written);
    const CRotorSpeedProfile& coupled = *d.DataSpeedProfile;
    EXPECT_FLOAT_EQ(coupled.StepRpm()[2], row.high);
    EXPECT_EQ(coupled.FileName(), scratch.File("speedsteps.txt"));
    const std::string beside = folder + "/speedsteps.txt";
    if (row.written) {
      EXPECT_TRUE(LogLinesWith("box").empty());
      CRotorSpeedProfile saved;
      ASSERT_TRUE(saved.LoadSpeedSteps(beside));
      ASSERT_EQ(saved.SpeedStepCount(), 2);
      EXPECT_GT(saved.StepRpm()[2], row.high);
      const ScanHeader shifted = ReadScanAt(folder + "/4000.RA1").header;
      // Exact equality: header and saved course must carry the same rounded speed, not two
      // separate roundings.
      EXPECT_EQ(shifted.Rpm, saved.StepRpm()[2]);
      EXPECT_NEAR(shifted.Omega2t, saved.Omega2tAt(4000.0), 1e-5 * shifted.Omega2t);
    } else {
      const auto boxes = LogLinesWith("no scans were shifted: the rotor speed profile");
      ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(backend().Log());
      // The prefix 0000 fits all four scan names, so the test does not fix which scan is reported.
      EXPECT_NE(boxes[0].find("rescaled for rotor stretch gives the scan file 0000"),
                std::string::npos)
          << boxes[0];
      EXPECT_TRUE(std::filesystem::is_empty(folder));
      EXPECT_EQ(DataFileLocation.TempParameterFilePath, parameterFile);
    }
  }
}

// The rescaled course goes beside the shifted scans as speedsteps.txt; a
// course of the user's standing there is replaced only where the user,
// asked, agrees: declined, nothing is shifted and the folder stays as it
// was.
TEST_F(DerivedDataSetsTest, ARescaledCourseReplacesAUsersCourseOnlyAsAgreed) {
  const std::string users = "0 10000 280\n3000 20000 280\n";
  for (const platform::BoxAnswer answer : {platform::BoxAnswer::No, platform::BoxAnswer::Yes}) {
    const bool agreed = answer == platform::BoxAnswer::Yes;
    SCOPED_TRACE(agreed ? "agreed" : "declined");
    LoadNamedScans({{"00001.RA1", 1000.0, 10000.0f},
                    {"00002.RA1", 2000.0, 10000.0f},
                    {"00003.RA1", 4000.0, 20000.0f}});
    auto& d = ScanDataSet;
    const float starts[] = {0.0f, 0.0f, 3000.0f}, rpms[] = {0.0f, 10000.0f, 20000.0f},
                rates[] = {0.0f, 280.0f, 280.0f};
    auto course = std::make_unique<CRotorSpeedProfile>();
    course->SetSteps(2, starts, rpms, rates);
    for (int i = 1; i <= d.NFILES; ++i)
      d.ScanHeaders[i].Omega2t = course->Omega2tAt(d.ScanHeaders[i].RecordedTime);
    d.DataSpeedProfile = std::move(course);
    d.UsingSpeedSteps = true;
    const std::string folder = scratch.File(agreed ? "agreed" : "declined");
    std::filesystem::create_directories(folder);
    const std::string steps = folder + "/speedsteps.txt";
    // Binary mode keeps the line ends, so the later comparison is byte for byte; the temporary
    // stream closes at the end of the statement, before the shift looks at the file.
    std::ofstream(steps, std::ios::binary) << users;
    backend().ClearLog();
    // The answer has to be queued before the call, which asks during the shift.
    backend().ScriptBoxAnswer(answer);
    EXPECT_EQ(ShiftScansForRotorStretch(9.59e-6f, folder + "/newscandata", true, false), agreed);
    const auto asked = LogLinesWith(steps +
                                    " already holds a rotor speed profile the program "
                                    "did not write: it is replaced");
    EXPECT_EQ(asked.size(), 1u) << testing::PrintToString(backend().Log());
    if (agreed) {
      CRotorSpeedProfile saved;
      ASSERT_TRUE(saved.LoadSpeedSteps(steps));
      EXPECT_GT(saved.StepRpm()[2], 20000.0f);
      EXPECT_TRUE(std::filesystem::exists(folder + "/4000.RA1"));
    } else {
      EXPECT_EQ(ReadWholeFile(steps), users);
      // The one entry left is the user's own course, so no scan was written before the question
      // was answered.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                              std::filesystem::directory_iterator()),
                1);
      EXPECT_EQ(LogLinesWith("no scans were shifted: " + steps + " is kept as it is").size(), 1u);
    }
  }
}

TEST_F(DerivedDataSetsTest, ShiftWithoutAFolderWritesNothing) {
  LoadNamedScans({{"00001.RA1", 3600.0}});
  EXPECT_FALSE(ShiftScansForRotorStretch(8.62e-6f, "", false, false));
  EXPECT_EQ(LogLinesWith("nothing saved").size(), 1u);
  // A relative path: with an empty folder name, a scan could otherwise land in the working
  // directory.
  EXPECT_FALSE(std::filesystem::exists("3600.RA1"));
  EXPECT_EQ(ScanDataSet.ScanFilePaths[1], "00001.RA1");
  // DLS data are refused even when a target is given; the base TearDown clears the flag again.
  DlsDataMode = true;
  EXPECT_FALSE(ShiftScansForRotorStretch(8.62e-6f, scratch.File("x"), false, false));
  EXPECT_EQ(LogLinesWith("not implemented for DLS data").size(), 1u);
}

TEST_F(DerivedDataSetsTest, AverageReplacesTheSetOnlyWhenSaved) {
  ScanReaderOptions.AbsorbanceData = true;
  // The offset lifts scan 2 by 0.2, so the mean lies 0.1 above scan 1 and cannot be mistaken for
  // either scan.
  LoadNamedScans({{"00001.RA1", 100.0},
                  {"00002.RA1", 200.0, 50000.0f, 280.0f, 1, 'R', 6.0, 6.1, 0.01, nullptr, 0.2f}});
  SetupCommonRadialGrid();
  // No file chosen in the dialog stands for a cancelled save, which must leave both scans loaded.
  backend().ScriptFileDialog(std::nullopt);
  AverageScans(nullptr);
  EXPECT_EQ(ScanDataSet.NFILES, 2);
  // Copied before the second call, because saving replaces the set. The profile counts from 1 and
  // the copy from 0, so mean[2] belongs to point 3.
  const std::vector<float> mean(
      CommonRadialGrid.MeanProfile.data() + 1,
      CommonRadialGrid.MeanProfile.data() + 1 + CommonRadialGrid.CommonGridSize);
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("average.RA1")});
  AverageScans(nullptr);
  ASSERT_EQ(ScanDataSet.NFILES, 1);
  EXPECT_EQ(ScanDataSet.ScanFilePaths[1], "average.RA1");
  ASSERT_EQ(ScanDataSet.ScanPointCount[1], static_cast<int>(mean.size()));
  EXPECT_NEAR(ScanDataSet.ScanSignal[1][3], mean[2], 1e-5f);
}

}  // namespace
