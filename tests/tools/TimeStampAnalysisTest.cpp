// The recorded elapsed times checked against the files' modification times:
// the factor of the spans, the rewritten "tcorr_" scans with their list, and
// the cases that change nothing.
#include "tools/TimeStampAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data/DataTestSupport.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileTimes.h"
#include "data/ScanFileWriter.h"
#include "data/SpeedStepsForData.h"

namespace {

using platform::BoxAnswer;

class TimeStampAnalysisTest : public DataTest {
 protected:
  void TearDown() override {
    DataFileLocation = DataFileLocationRecord{};
    DataTest::TearDown();
  }
  // Scans recorded at the given times whose files were written at
  // fileStart + rate x (recorded - first recorded); at 50000 rpm unless
  // speeds are given, each scan's w^2t grown at its own speed since the
  // scan before it.
  void MakeRun(const std::vector<double>& recorded, double rate,
               const std::vector<float>& speeds = {}) {
    const int n = static_cast<int>(recorded.size());
    FreeDataSet();
    AllocScanSlots(n);
    auto& d = ScanDataSet;
    d.NFILES = n;
    DataFileLocation.DataFolder = folder.path().string();
    for (int i = 1; i <= n; ++i) {
      d.ScanFilePaths[i] = FormatName(i);
      d.ScanPointCount[i] = 3;
      for (auto* a : {&d.ScanRadius, &d.ScanSignal}) (*a)[i].Resize(1, 3);
      for (int k = 1; k <= 3; ++k) {
        d.ScanRadius[i][k] = 6.0f + 0.1f * k;
        d.ScanSignal[i][k] = 0.5f * k;
      }
      ScanHeader& h = d.ScanHeaders[i];
      h.Description = "run";
      h.Time = h.RecordedTime = h.StampCorrectedTime = recorded[i - 1];
      if (speeds.empty()) {
        h.Rpm = 50000.0f;
        h.Omega2t = 2.7e7 * recorded[i - 1];
      } else {
        h.Rpm = speeds[i - 1];
        const double before = i == 1 ? 0.0 : recorded[i - 2];
        h.Omega2t = (i == 1 ? 0.0 : d.ScanHeaders[i - 1].Omega2t) +
                    Omega2(h.Rpm) * (recorded[i - 1] - before);
      }
      d.ScanTimeOrder[i] = i;
      const std::string path = folder.File(FormatName(i));
      ASSERT_TRUE(WriteScanFile(path, 3, d.ScanRadius[i].data(), d.ScanSignal[i].data(), nullptr,
                                "run", false, h));
      ScanFileTimes t;
      const double seconds = 1.7e9 + rate * (recorded[i - 1] - recorded[0]);
      t.LastWriteTime = t.LastAccessTime = {static_cast<std::int64_t>(seconds), 0};
      t.FileTimesValid = 1;
      RestoreFileTimes(path, t);
    }
  }
  static double Omega2(double rpm) { return std::pow(rpm * 0.10471975511965977, 2); }
  static std::string FormatName(int i) { return "0000" + std::to_string(i) + ".RA1"; }
  ScratchFolder folder;
};

}  // namespace

TEST_F(TimeStampAnalysisTest, FactorAboveThresholdWritesCorrectedScansAndTheirList) {
  MakeRun({1000.0, 2000.0, 3000.0, 4000.0}, 1.01);
  const TimeStampOutcome o = TimeStampOutliers(false, 1.001);
  EXPECT_NEAR(o.Factor, 1.01, 1e-9);
  EXPECT_EQ(o.Outliers, 0);
  EXPECT_TRUE(std::filesystem::exists(folder.File("timestampanalysis.RA1")));

  backend().ScriptBoxAnswer(BoxAnswer::Ok);   // the report named
  backend().ScriptBoxAnswer(BoxAnswer::Yes);  // save corrected files and reload?
  ASSERT_TRUE(TimeStampCheckWith(nullptr, 1.001, false));
  const std::string list = ReadWholeFile(folder.File("list_corr.RA1"));
  EXPECT_EQ(list, "newformat n=1\n" + folder.path().string() +
                      "\ntcorr_00001.RA1\ntcorr_00002.RA1\ntcorr_00003.RA1\ntcorr_00004.RA1\n");
  const std::string scan = ReadWholeFile(folder.File("tcorr_00003.RA1"));
  EXPECT_NE(scan.find("[TIMESTAMP CORRECTED 1.010000]"), std::string::npos) << scan;
  EXPECT_NEAR(ScanDataSet.ScanHeaders[3].RecordedTime, 3030.0, 1e-6);
  EXPECT_NEAR(ScanDataSet.ScanHeaders[3].Omega2t, 2.7e7 * 3030.0, 1.0);
  // The corrected scans count as checked from now on.
  bool mixed = true;
  EXPECT_TRUE(ReadTimeStampMark(mixed, 1.001));
  EXPECT_FALSE(mixed);
}

TEST_F(TimeStampAnalysisTest, CasesThatChangeNothing) {
  // A recorded span under a minute gives no factor and the manual question.
  MakeRun({1000.0, 1010.0, 1020.0, 1030.0}, 1.5);
  EXPECT_EQ(TimeStampOutliers(false, 1.001).Factor, 0.0);
  backend().ScriptBoxAnswer(BoxAnswer::No);
  EXPECT_FALSE(TimeStampCheckWith(nullptr, 1.001, false));
  EXPECT_EQ(LogLinesWith("enter manually").size(), 1u);

  // A factor exactly at the threshold: no report, nothing written.
  MakeRun({1000.0, 2000.0, 3000.0}, 1.25);
  const double f = TimeStampOutliers(false, 100.0).Factor;
  EXPECT_NEAR(f, 1.25, 1e-9);
  EXPECT_FALSE(TimeStampCheckWith(nullptr, f, false));
  EXPECT_FALSE(std::filesystem::exists(folder.File("timestampanalysis.RA1")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("list_corr.RA1")));

  // Mixed marks: an error, and no list for the caller to load.
  ScanDataSet.ScanHeaders[1].Description = "[T OK] run";
  ScanDataSet.ScanHeaders[3].Description = "[T OK] run";
  EXPECT_FALSE(TimeStampCheckWith(nullptr, 1.001, false));
  EXPECT_EQ(LogLinesWith("some scans time corrected, others not").size(), 1u);
}

TEST_F(TimeStampAnalysisTest, RestoredTimesFollowTheFileTimesOrChangeNothing) {
  MakeRun({1000.0, 2000.0, 3000.0}, 1.1);
  ASSERT_TRUE(RestoreTimesFromFiles(1));
  EXPECT_NEAR(ScanDataSet.ScanHeaders[3].RecordedTime, 1000.0 + 2200.0, 1e-6);
  EXPECT_NEAR(ScanDataSet.ScanHeaders[2].Time, 1000.0 + 1100.0, 1e-6);
  // At one speed every w^2t grows at the reference's speed, to the last bit
  // as the restoring always gave it.
  const float omega = 50000.0f * 0.10471975511965977f;
  const float omega2 = omega * omega;
  EXPECT_EQ(ScanDataSet.ScanHeaders[2].Omega2t, 2.7e7 * 1000.0 + omega2 * 1100.0);
  EXPECT_EQ(ScanDataSet.ScanHeaders[3].Omega2t, 2.7e7 * 1000.0 + omega2 * 2200.0);
  const double before = ScanDataSet.ScanHeaders[2].RecordedTime;
  std::filesystem::remove(folder.File(FormatName(3)));
  EXPECT_FALSE(RestoreTimesFromFiles(1));
  EXPECT_EQ(ScanDataSet.ScanHeaders[2].RecordedTime, before);
  EXPECT_EQ(LogLinesWith("could not open").size(), 1u);
}

// A run of several speeds without a course coupled: each scan's w^2t grows
// at its own header speed since the scan before it, from any reference, so
// the restored times agree with the w^2t record (growing every w^2t at the
// reference's speed made every scan of the other speed contradict it).
TEST_F(TimeStampAnalysisTest, RestoredW2tOfARunOfSeveralSpeedsGrowsAtEachScansSpeed) {
  const std::vector<float> speeds = {20000.0f, 20000.0f, 20000.0f, 50000.0f, 50000.0f, 50000.0f};
  for (int reference : {1, 2, 5}) {
    SCOPED_TRACE(testing::Message() << "reference " << reference);
    MakeRun({1000.0, 2000.0, 3000.0, 4000.0, 5000.0, 6000.0}, 1.1, speeds);
    const double kept = ScanDataSet.ScanHeaders[reference].Omega2t;
    ASSERT_TRUE(RestoreTimesFromFiles(reference));
    const auto& h = ScanDataSet.ScanHeaders;
    EXPECT_EQ(h[reference].Omega2t, kept);
    for (int k = 2; k <= 6; ++k)
      EXPECT_NEAR(h[k].Omega2t - h[k - 1].Omega2t, Omega2(speeds[k - 1]) * 1100.0,
                  1e-6 * Omega2(speeds[k - 1]) * 1100.0)
          << k;
    EXPECT_EQ(SpeedsTheOmega2tContradicts(), std::vector<std::string>{});
  }
}
