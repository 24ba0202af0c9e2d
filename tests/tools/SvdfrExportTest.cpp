// The table of scans, fit and noise: rows as long as the longest column,
// zeros below a shorter one, the RI noise in its time-order row and the data
// standing in (plus 0.001) for a model that was never computed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/DataTestSupport.h"
#include "data/ScanDataSet.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "tools/SvdfrExport.h"

namespace {

class SvdfrExport : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    FreeDataSet();
    ModelParameters = ModelParametersRecord{};
    // Scan 1 (recorded second) has 3 fit points, scan 2 (recorded first) 2.
    MakeScans(2, {3, 2});
    ScanDataSet.ScanTimeOrder[1] = 2;
    ScanDataSet.ScanTimeOrder[2] = 1;
  }
  // Scans of 4 points at 6.25 to 7 cm, scan i's signal 10 i + k at point k,
  // each fitted from its first point to the one given.
  static void MakeScans(int count, const std::vector<int>& lastFitPoint) {
    FreeDataSet();
    AllocScanSlots(count);
    auto& d = ScanDataSet;
    d.NFILES = count;
    for (int i = 1; i <= count; ++i) {
      d.ScanPointCount[i] = 4;
      d.ScanRadius[i].Resize(1, 4);
      d.ScanSignal[i].Resize(1, 4);
      d.ScanModel[i].Resize(1, 4);
      for (int k = 1; k <= 4; ++k) {
        d.ScanRadius[i][k] = 6.0f + 0.25f * k;
        d.ScanSignal[i][k] = static_cast<float>(10 * i + k);
      }
      d.ScanFirstFitIndex[i] = 1;
      d.ScanLastFitIndex[i] = lastFitPoint[static_cast<std::size_t>(i - 1)];
    }
  }
  void TearDown() override {
    FreeDataSet();
    DataTest::TearDown();
  }
  std::vector<std::vector<double>> Rows() {
    std::vector<std::vector<double>> rows;
    std::ifstream in(folder.File("dfr.dat"));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream values(line);
      std::vector<double> row;
      for (double v; values >> v;) row.push_back(v);
      rows.push_back(row);
    }
    return rows;
  }
  ScratchFolder folder;
};

}  // namespace

TEST_F(SvdfrExport, ColumnsInTimeOrderWithZerosBelowAndDataForAMissingModel) {
  ModelParameters.RINoiseFitted = true;
  CommonRadialGrid.RINoise.Resize(1, 2);
  CommonRadialGrid.RINoise[1] = 0.5f;
  CommonRadialGrid.RINoise[2] = -0.25f;
  ASSERT_EQ(WriteSvdfrData(folder.File("dfr.dat")), 2);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 3u);  // the longest fit range
  for (const auto& row : rows) ASSERT_EQ(row.size(), 9u);
  // No TI column (no common grid); row l: the RI of the l-th scan in time order.
  EXPECT_DOUBLE_EQ(rows[1][2], 0.5);
  EXPECT_DOUBLE_EQ(rows[0][2], -0.25);
  EXPECT_DOUBLE_EQ(rows[2][2], 0.0);
  // First column: scan 2 (earlier), two rows, then zeros.
  EXPECT_DOUBLE_EQ(rows[0][3], 6.25);
  EXPECT_DOUBLE_EQ(rows[0][4], 21.0);
  EXPECT_NEAR(rows[0][5], 21.001, 1e-9);
  EXPECT_DOUBLE_EQ(rows[2][3], 0.0);
  // Second column: scan 1, three rows.
  EXPECT_DOUBLE_EQ(rows[2][7], 13.0);
}

// Three scans loaded in an order whose time order is a rotation, not a swap:
// each RI value must stand in the row of its own scan's columns.
TEST_F(SvdfrExport, EachScansRINoiseStandsBesideItsColumnsInTimeOrder) {
  MakeScans(3, {4, 4, 4});
  auto& d = ScanDataSet;
  // Recorded third, first, second: the earliest is scan 2, then 3, then 1.
  d.ScanTimeOrder[1] = 2;
  d.ScanTimeOrder[2] = 3;
  d.ScanTimeOrder[3] = 1;
  ModelParameters.RINoiseFitted = true;
  CommonRadialGrid.RINoise.Resize(1, 3);
  for (int i = 1; i <= 3; ++i) CommonRadialGrid.RINoise[i] = 0.1f * static_cast<float>(i);
  ASSERT_EQ(WriteSvdfrData(folder.File("dfr.dat")), 3);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t l = 0; l < 3; ++l) {
    const int scan = d.ScanTimeOrder[static_cast<int>(l) + 1];
    // The l-th scan column's first data value tells which scan it is.
    EXPECT_DOUBLE_EQ(rows[0][3 + 3 * l + 1], 10.0 * scan + 1) << l;
    EXPECT_NEAR(rows[l][2], 0.1 * scan, 1e-7) << "row " << l + 1;
  }
  EXPECT_DOUBLE_EQ(rows[3][2], 0.0);
}

TEST_F(SvdfrExport, ComputedModelIsWrittenAsItIs) {
  ScanDataSet.ScanModel[1][1] = 10.5f;
  ASSERT_EQ(WriteSvdfrData(folder.File("dfr.dat")), 2);
  const auto rows = Rows();
  EXPECT_DOUBLE_EQ(rows[0][8], 10.5);
  EXPECT_DOUBLE_EQ(rows[0][5], 0.0);  // scan 2's model stays 0
  EXPECT_DOUBLE_EQ(rows[0][2], 0.0);  // no RI noise fitted
}

// Rows are formatted in blocks that several threads share: the file must be
// the same for any thread count, with no row lost, doubled or reordered at a
// block's edge.
TEST_F(SvdfrExport, SameBytesForAnyThreadCountAcrossBlockEdges) {
  auto& d = ScanDataSet;
  constexpr int kPoints = 41;  // more than two blocks of rows, the last one short
  for (int i = 1; i <= 2; ++i) {
    d.ScanPointCount[i] = kPoints;
    d.ScanRadius[i].Resize(1, kPoints);
    d.ScanSignal[i].Resize(1, kPoints);
    d.ScanModel[i].Resize(1, kPoints);
    for (int k = 1; k <= kPoints; ++k) {
      d.ScanRadius[i][k] = 6.0f + 0.01f * static_cast<float>(k);
      d.ScanSignal[i][k] = static_cast<float>(1000 * i + k) * 1e-3f;
      d.ScanModel[i][k] = static_cast<float>(k) * -1e5f;
    }
    d.ScanLastFitIndex[i] = kPoints;
  }
  const auto fileText = [this](int threads) {
    EXPECT_EQ(WriteSvdfrData(folder.File("dfr.dat"), threads), 2);
    std::ifstream in(folder.File("dfr.dat"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string serial = fileText(1);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPoints));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 9u) << r;
    EXPECT_FLOAT_EQ(static_cast<float>(rows[r][3]), d.ScanRadius[2][static_cast<int>(r) + 1]);
    EXPECT_FLOAT_EQ(static_cast<float>(rows[r][8]), d.ScanModel[1][static_cast<int>(r) + 1]);
  }
  EXPECT_EQ(serial.substr(0, 14), "0.000000e+00 0");
  for (int threads : {2, 3, 8, 64}) EXPECT_EQ(fileText(threads), serial) << threads << " threads";
}

// A table that cannot be written: one "could not open" box, no scans
// reported, nothing left behind.
TEST_F(SvdfrExport, UnwritablePathIsReportedOnce) {
  const std::string path = folder.File("missing/dfr.dat");
  EXPECT_EQ(WriteSvdfrData(path, 4), 0);
  EXPECT_EQ(LogLinesWith("could not open").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path));
}
