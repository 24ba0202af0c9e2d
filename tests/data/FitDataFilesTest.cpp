// Fits, residuals, noise and the ScanRms table written to files: the output
// names, the fit range, the overwrite question, the absorbance conversion,
// read-back through the scan reader, and writes that fail.

#include <cmath>
#include <filesystem>

#include "DataOpsTestSupport.h"

namespace {

// Saves come from the shared data records and go to a scratch folder, and the files are then
// compared with those same records. A test loads named scans, changes fit indices, models or flags
// in place and calls a save function; scan files come back through ReadScanAt, plain tables
// through FileLines. Scans and points count from 1. An answer to the overwrite question has to be
// scripted before the save that asks it, and messages are counted in the log, which is cleared
// wherever a count must belong to the next save alone.
class FitDataFilesTest : public DataOpsTest {};

TEST_F(FitDataFilesTest, OutputNamesFollowTheMarkerAndTheConvention) {
  LoadNamedScans({{"00017.ra2"}, {"00001.ip3"}});
  // By default the marker replaces the first character of the scan's own name, so 00017.ra2 with
  // 'f' gives f0017.ra2, and the chosen path supplies just the folder. The old convention keeps
  // the chosen name, ignores the marker and takes the extension from the scan: chosen.txt becomes
  // chosen.ip3 for scan 2.
  const struct {
    bool oldConvention;
    int scan;
    char marker;
    const char* expected;
  } cases[] = {
      {false, 1, 'f', "/out/f0017.ra2"}, {false, 2, 'f', "/out/f0001.ip3"},
      {false, 2, 'r', "/out/r0001.ip3"}, {false, 1, 'a', "/out/a0017.ra2"},
      {true, 1, 'f', "/out/chosen.ra2"}, {true, 2, 'r', "/out/chosen.ip3"},
  };
  for (const auto& c : cases) {
    LoadOptions.OldFilenameConvention = c.oldConvention;
    EXPECT_EQ(MarkedOutputPath(c.scan, "/out/chosen.txt", c.marker), c.expected);
  }
}

TEST_F(FitDataFilesTest, FitOverTheFitRangeReadsBackWithItsHeader) {
  LoadNamedScans({{"00017.ra2", 1500.0, 42000.0f, 260.0f, 3}});
  auto& d = ScanDataSet;
  // Points 3 to 8 make six saved points, so point k of the file is point k + 2 of the scan.
  d.ScanFirstFitIndex[1] = 3;
  d.ScanLastFitIndex[1] = 8;
  ASSERT_TRUE(SaveFitData(scratch.File("fit.dat"), false));
  const ReadScan s = ReadScanAt(scratch.File("f0017.ra2"));
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.count, 6);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NEAR(s.radius[k], d.ScanRadius[1][k + 2], 1e-4f);
    EXPECT_NEAR(s.signal[k], d.ScanModel[1][k + 2], 1e-5f);
  }
  EXPECT_EQ(s.header.Description, "[T OK]fitted to 00017.ra2");
  EXPECT_EQ(s.header.Cell, 3);
  EXPECT_FLOAT_EQ(s.header.Rpm, 42000.0f);
  EXPECT_FLOAT_EQ(s.header.Wavelength, 260.0f);
  EXPECT_DOUBLE_EQ(s.header.RecordedTime, 1500.0);

  // Unset fit indices stand for the whole scan.
  d.ScanFirstFitIndex[1] = d.ScanLastFitIndex[1] = 0;
  ASSERT_TRUE(SaveResiduals(scratch.File("res.dat")));
  const ReadScan r = ReadScanAt(scratch.File("r0017.ra2"));
  ASSERT_EQ(r.count, d.ScanPointCount[1]);
  EXPECT_NEAR(r.signal[4], d.ScanResiduals[1][4], 1e-6f);
  EXPECT_EQ(r.header.Description, "[T OK]residuals to 00017.ra2");
}

TEST_F(FitDataFilesTest, ExistingFilesAskOnceAndNoEndsTheSave) {
  LoadNamedScans({{"00001.RA1", 100.0}, {"00002.RA1", 200.0}, {"00003.RA1", 300.0}});
  // The first scan's output is absent and the other two exist, so the question comes up in the
  // middle of the save.
  scratch.Write("f0002.RA1", "old\n");
  scratch.Write("f0003.RA1", "old\n");

  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  EXPECT_FALSE(SaveFitData(scratch.File("x"), false));
  // Scan 1 was written before the question for scan 2 and stays on disk: a refusal ends the save
  // without undoing it.
  EXPECT_TRUE(std::filesystem::exists(scratch.File("f0001.RA1")));
  EXPECT_EQ(ReadWholeFile(scratch.File("f0003.RA1")), "old\n");
  EXPECT_EQ(LogLinesWith("fit not saved").size(), 1u);

  backend().ClearLog();
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);
  EXPECT_TRUE(SaveFitData(scratch.File("x"), false));
  // By now f0001.RA1 exists too, left by the refused save, yet one Yes covers the three files.
  EXPECT_EQ(LogLinesWith("Overwrite all?").size(), 1u);
  EXPECT_EQ(ReadScanAt(scratch.File("f0003.RA1")).result, 1);

  backend().ClearLog();
  OverwriteWithoutAsking = true;
  EXPECT_TRUE(SaveFitData(scratch.File("x"), false));
  EXPECT_TRUE(LogLinesWith("Overwrite").empty());

  // Residual saves always ask, whatever the batch flag says.
  scratch.Write("r0001.RA1", "old\n");
  backend().ClearLog();
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  EXPECT_FALSE(SaveResiduals(scratch.File("x")));
  EXPECT_EQ(LogLinesWith("residuals not saved").size(), 1u);
  EXPECT_EQ(ReadWholeFile(scratch.File("r0001.RA1")), "old\n");
}

TEST_F(FitDataFilesTest, IntensityFitsBecomeAbsorbanceWithoutInfinities) {
  NamedScan scan;
  scan.name = "00005.RI2";
  scan.secondColumn = true;
  LoadNamedScans({scan});
  ScanReaderOptions.IntensityData = true;
  auto& d = ScanDataSet;
  d.ScanHeaders[1].DataType = 'I';
  // The ratio of reference to fitted intensity has no finite logarithm here; the save writes 10 in
  // its place.
  d.ScanModel[1][2] = 0.0f;  // a fitted intensity of zero
  ASSERT_TRUE(SaveFitData(scratch.File("x"), true));
  // The conversion applies to the file alone: its header says 'R' while the loaded scan remains
  // 'I'.
  EXPECT_EQ(d.ScanHeaders[1].DataType, 'I');
  ScanReaderOptions.SpikeFilterOn = false;  // 10.0 is an isolated spike to the reader
  const ReadScan s = ReadScanAt(scratch.File("f0005.RI2"));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.header.DataType, 'R');
  EXPECT_FLOAT_EQ(s.signal[2], 10.0f);
  // Absorbance is the logarithm of the second column over the fitted intensity. The second column
  // itself is saved unchanged as the third column of the file.
  const float expected = std::log10(d.ScanSecondColumn[1][5] / d.ScanModel[1][5]);
  EXPECT_NEAR(s.signal[5], expected, 1e-5f);
  ASSERT_EQ(s.third.size(), d.ScanPointCount[1]);
  EXPECT_NEAR(s.third[5], d.ScanSecondColumn[1][5], 1e-5f);
}

TEST_F(FitDataFilesTest, AFileThatCannotBeWrittenIsReported) {
  LoadNamedScans({{"00001.RA1"}});
  // The save does not create missing folders; it returns false and leaves one message.
  EXPECT_FALSE(SaveFitData(scratch.File("missing/deeper/x"), false));
  EXPECT_EQ(LogLinesWith("could not write").size(), 1u);
}

TEST_F(FitDataFilesTest, NoiseFilesHoldTheWholeNoise) {
  ScanReaderOptions.AbsorbanceData = true;
  LoadNamedScans({{"00001.RA1", 300.0}, {"00002.RA1", 100.0}});
  SetupCommonRadialGrid();
  auto& g = CommonRadialGrid;
  FitControl.TINoiseFitted = true;
  ModelParameters.RINoiseFitted = true;
  for (int j = 1; j <= g.CommonGridSize; ++j) {
    g.TINoise[j] = 0.01f * static_cast<float>(j);
    // The saved noise is the sum of what was removed earlier and what is fitted now: at grid point
    // 3, 0.5 + 0.03 = 0.53.
    g.RemovedTINoise[j] = 0.5f;
  }
  g.RINoise[1] = 0.25f;
  g.RINoise[2] = -0.125f;
  ASSERT_TRUE(SaveTINoise(scratch.File("tinoise.txt")));
  // The chosen .txt extension gives way to that of the loaded scans.
  const ReadScan ti = ReadScanAt(scratch.File("tinoise.RA1"));
  ASSERT_EQ(ti.count, g.CommonGridSize);
  EXPECT_NEAR(ti.signal[3], 0.53f, 1e-5f);
  EXPECT_EQ(ti.header.Description, "[T OK]time-independent noise ");

  ASSERT_TRUE(SaveRINoise(scratch.File("rinoise.txt")));
  // Radially invariant values are indexed by scan but written in time order, so scan 2 at 100 s
  // comes before scan 1 at 300 s.
  EXPECT_EQ(FileLines(scratch.File("rinoise.RA1")),
            (std::vector<std::string>{"100.000000 -0.125000", "300.000000 0.250000"}));

  // Not fitted: nothing happens.
  ModelParameters.RINoiseFitted = false;
  EXPECT_FALSE(SaveRINoise(scratch.File("other.txt")));
  EXPECT_FALSE(std::filesystem::exists(scratch.File("other.RA1")));
}

TEST_F(FitDataFilesTest, ResidualAndNoiseSavesRefuseLightScattering) {
  LoadNamedScans({{"00001.RA1"}});
  DlsDataMode = true;
  // With the noise marked as fitted, the refusal below can come from the data mode and not from a
  // lack of noise.
  FitControl.TINoiseFitted = true;
  EXPECT_FALSE(SaveResiduals(scratch.File("x")));
  EXPECT_FALSE(SaveTINoise(scratch.File("x")));
  EXPECT_EQ(LogLinesWith("not implemented for DLS data").size(), 2u);
}

TEST_F(FitDataFilesTest, ScanRmsTableFindsTheWorstScan) {
  LoadNamedScans({{"00001.RA1", 300.0}, {"00002.RA1", 100.0}, {"00003.RA1", 200.0}});
  auto& d = ScanDataSet;
  // Entry 0 is padding, as scans count from 1. A residual that is constant over a scan has that
  // constant as its rms, so the table's values can be read off here.
  const float levels[] = {0.0f, 0.02f, 0.03f, 0.03f};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= d.ScanPointCount[i]; ++k) d.ScanResiduals[i][k] = levels[i];
  ASSERT_TRUE(WriteScanRmsTable(scratch.File("ScanRms.dat")));
  // Scans 2 and 3 tie; scan 2 comes first in time.
  EXPECT_EQ(WorstScanIndex, 2);
  const auto lines = FileLines(scratch.File("ScanRms.dat"));
  ASSERT_EQ(lines.size(), 3u);
  // Rows follow the recorded times 100, 200 and 300 s, which puts the scans in the order 2, 3, 1.
  EXPECT_EQ(lines[0], "00002.RA1 \t3.000000e-02");
  EXPECT_EQ(lines[2], "00001.RA1 \t2.000000e-02");

  // All residuals zero: no worst scan.
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= d.ScanPointCount[i]; ++k) d.ScanResiduals[i][k] = 0.0f;
  ASSERT_TRUE(WriteScanRmsTable(scratch.File("ScanRms.dat")));
  EXPECT_EQ(WorstScanIndex, 0);

  // An empty fit range ends the table before that scan.
  d.ScanFirstFitIndex[3] = 5;
  d.ScanLastFitIndex[3] = 4;
  ASSERT_TRUE(WriteScanRmsTable(scratch.File("ScanRms.dat")));
  EXPECT_EQ(FileLines(scratch.File("ScanRms.dat")).size(), 1u);
  // A note follows the scans written, and only where one was: it speaks of
  // their rms.
  ASSERT_TRUE(WriteScanRmsTable(scratch.File("ScanRms.dat"), "regularized"));
  EXPECT_EQ(FileLines(scratch.File("ScanRms.dat")),
            (std::vector<std::string>{"00002.RA1 \t0.000000e+00", "# regularized"}));
  // Now the earliest scan has the empty range: no row is written, and therefore no note either.
  d.ScanFirstFitIndex[2] = 5;
  d.ScanLastFitIndex[2] = 4;
  ASSERT_TRUE(WriteScanRmsTable(scratch.File("ScanRms.dat"), "regularized"));
  EXPECT_TRUE(FileLines(scratch.File("ScanRms.dat")).empty());

  EXPECT_FALSE(WriteScanRmsTable(scratch.File("missing/ScanRms.dat")));
  // A table that cannot be opened also leaves the switch for the file off.
  EXPECT_FALSE(ScanRmsFileOn);
  EXPECT_EQ(LogLinesWith("could not open ScanRms file").size(), 1u);
}

}  // namespace
