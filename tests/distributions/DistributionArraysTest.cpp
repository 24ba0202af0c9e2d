// Kernel and normal-equation arrays: shapes, zeroing, reallocation with a
// different size, release, and refusal of sizes that cannot be addressed.

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "distributions/DistributionArrays.h"
#include "support/TestSupport.h"

namespace {

class DistributionArraysTest : public HeadlessTest {
 protected:
  void TearDown() override {
    FreeKernelArray();
    FreeNormalEqArrays();
    HeadlessTest::TearDown();
  }
};

// The bits of a value, so that -0.0 and NaN compare as what they are.
std::uint32_t KernelBits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

struct StretchCase {
  const char* name;
  std::vector<float> row;  // radii 1..R
  int first, last;         // the stretch expected
};

const float kStretchNaN = std::numeric_limits<float>::quiet_NaN();

// A row keeps the values from its first to its last that are not +0.0:
// zeros inside stay, -0.0 and NaN count as values.
const StretchCase kStretchCases[] = {
    {"leading zeros", {0, 0, 0, 1, 2, 3}, 4, 6},
    {"trailing zeros", {1, 2, 0, 0, 0, 0}, 1, 2},
    {"both, with zeros inside", {0, 5, 0, 0, 7, 0}, 2, 5},
    {"all zero", {0, 0, 0, 0, 0, 0}, 1, 0},
    {"no zero", {1, 2, 3, 4, 5, 6}, 1, 6},
    {"-0.0 at both ends", {0, -0.0f, 3, 0, -0.0f, 0}, 2, 5},
    {"NaN alone", {0, 0, kStretchNaN, 0, 0, 0}, 3, 3},
    {"one value at the last radius", {0, 0, 0, 0, 0, 9}, 6, 6},
};

TEST_F(DistributionArraysTest, StoredRowsKeepTheirStretchBetweenZerosBitForBit) {
  const int S = static_cast<int>(std::size(kStretchCases)), R = 6;
  ASSERT_TRUE(AllocKernelArray(2, S, R));
  // Grid point 2 from whole rows; grid point 1 is never written.
  std::vector<std::vector<float>> whole(static_cast<std::size_t>(S) + 1);
  std::vector<const float*> rows(static_cast<std::size_t>(S) + 1, nullptr);
  for (int s = 1; s <= S; ++s) {
    auto& w = whole[static_cast<std::size_t>(s)];
    w.assign(1, 99.0f);  // slot 0 is not part of the row
    const auto& row = kStretchCases[s - 1].row;
    w.insert(w.end(), row.begin(), row.end());
    rows[static_cast<std::size_t>(s)] = w.data();
  }
  DistKernel.StoreColumn(2, rows.data());
  std::size_t stored = 0;
  for (int s = 1; s <= S; ++s) {
    const StretchCase& c = kStretchCases[s - 1];
    SCOPED_TRACE(c.name);
    const KernelRow row = DistKernel.Row(2, s);
    EXPECT_EQ(row.first, c.first);
    EXPECT_EQ(row.last, c.last);
    EXPECT_EQ(row.Empty(), c.first > c.last);
    for (int r = 1; r <= R; ++r)
      EXPECT_EQ(KernelBits(row.At(r)), KernelBits(c.row[static_cast<std::size_t>(r - 1)])) << r;
    if (c.first <= c.last) stored += static_cast<std::size_t>(c.last - c.first + 1);
    EXPECT_TRUE(DistKernel.Row(1, s).Empty());
  }
  EXPECT_EQ(DistKernel.StoredFloats(), stored);

  // Turned dense again for a writer: whole rows with the same bits, zeros
  // elsewhere, and the stretch the whole row.
  float** dense = DistKernel.DenseColumn(2);
  for (int s = 1; s <= S; ++s) {
    SCOPED_TRACE(kStretchCases[s - 1].name);
    for (int r = 1; r <= R; ++r)
      EXPECT_EQ(KernelBits(dense[s][r]),
                KernelBits(kStretchCases[s - 1].row[static_cast<std::size_t>(r - 1)]));
    EXPECT_EQ(DistKernel.Row(2, s).first, 1);
    EXPECT_EQ(DistKernel.Row(2, s).last, R);
  }
  // A grid point stored again from the dense rows gets its stretches back.
  dense[1][6] = 4.0f;
  DistKernel.StoreColumn(2, dense);
  EXPECT_EQ(DistKernel.Row(2, 1).first, 4);
  EXPECT_EQ(DistKernel.Row(2, 1).last, 6);
  EXPECT_EQ(DistKernel.Row(2, 1).At(6), 4.0f);
  EXPECT_TRUE(DistKernel.Row(2, 4).Empty());
}

// The runs of a fit fill the kernel of one grid again and again: after
// Clear it reads as zero, and each refill takes the storage of the last.
TEST_F(DistributionArraysTest, RefillsAfterClearTakeNoMoreStorage) {
  constexpr int G = 3, S = 4, R = 50;
  ASSERT_TRUE(AllocKernelArray(G, S, R));
  std::vector<float> whole(R + 1);
  std::vector<const float*> rows(S + 1, whole.data());
  std::size_t taken = 0;
  for (int cycle = 1; cycle <= 20; ++cycle) {
    SCOPED_TRACE(cycle);
    DistKernel.Clear();
    for (int g = 1; g <= G; ++g) EXPECT_TRUE(DistKernel.Row(g, 1).Empty());
    for (int g = 1; g <= G; ++g) {
      for (int r = 1; r <= R; ++r)
        whole[static_cast<std::size_t>(r)] = static_cast<float>(cycle + g + r);
      DistKernel.StoreColumn(g, rows.data());
    }
    DistKernel.DenseColumn(1)[2][3] = 0.5f;  // a writer's touch after the list
    EXPECT_EQ(DistKernel.Row(3, 4).At(R), static_cast<float>(cycle + 3 + R));
    EXPECT_EQ(DistKernel.Row(1, 2).At(3), 0.5f);
    if (cycle == 1) taken = DistKernel.TakenFloats();
    EXPECT_EQ(DistKernel.TakenFloats(), taken);
  }
}

// The sanitizer build catches a reader that steps out of a row's stretch,
// on either side.
TEST_F(DistributionArraysTest, ReadingOutsideAStretchIsCaughtBySanitizerBuilds) {
  if (!AddressSanitizerRuns()) GTEST_SKIP() << "only the address sanitizer marks a row's ends";
  ASSERT_TRUE(AllocKernelArray(1, 2, 9));
  std::vector<float> whole = {9, 0, 0, 0, 1, 2, 3, 0, 0, 0};
  std::vector<const float*> rows(3, whole.data());
  DistKernel.StoreColumn(1, rows.data());
  const KernelRow row = DistKernel.Row(1, 2);
  ASSERT_EQ(row.first, 4);
  const volatile float* values = row.values;
  EXPECT_DEATH(static_cast<void>(values[row.last + 1]), "use-after-poison");
  EXPECT_DEATH(static_cast<void>(values[row.first - 1]), "use-after-poison");
}

// Taking a column stores what StoreColumn stores and leaves the rows zero,
// ready for the next grid point.
TEST_F(DistributionArraysTest, TakingAColumnStoresItAndClearsTheRows) {
  const int S = static_cast<int>(std::size(kStretchCases)), R = 6;
  ASSERT_TRUE(AllocKernelArray(1, S, R));
  std::vector<std::vector<float>> whole(static_cast<std::size_t>(S) + 1);
  std::vector<float*> rows(static_cast<std::size_t>(S) + 1, nullptr);
  for (int s = 1; s <= S; ++s) {
    auto& w = whole[static_cast<std::size_t>(s)];
    w.assign(1, 0.0f);
    w.insert(w.end(), kStretchCases[s - 1].row.begin(), kStretchCases[s - 1].row.end());
    rows[static_cast<std::size_t>(s)] = w.data();
  }
  DistKernel.TakeColumn(1, rows.data());
  for (int s = 1; s <= S; ++s) {
    const StretchCase& c = kStretchCases[s - 1];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DistKernel.Row(1, s).first, c.first);
    EXPECT_EQ(DistKernel.Row(1, s).last, c.last);
    for (int r = 1; r <= R; ++r) {
      EXPECT_EQ(KernelBits(DistKernel.Row(1, s).At(r)),
                KernelBits(c.row[static_cast<std::size_t>(r - 1)]));
      EXPECT_EQ(KernelBits(rows[static_cast<std::size_t>(s)][r]), 0u) << r;
    }
  }
}

TEST_F(DistributionArraysTest, DenseKernelHasItsShapeAndStartsZeroed) {
  ASSERT_TRUE(AllocKernelArray(3, 2, 4));
  float*** k = DistKernel.DenseRows();
  ASSERT_NE(k, nullptr);
  for (int g = 1; g <= 3; ++g)
    for (int s = 1; s <= 2; ++s) {
      for (int r = 0; r <= 4; ++r) EXPECT_EQ(k[g][s][r], 0.0f);
      EXPECT_EQ(DistKernel.Row(g, s).first, 1);
      EXPECT_EQ(DistKernel.Row(g, s).last, 4);
    }
  k[3][2][4] = 1.5f;
  EXPECT_EQ(DistKernel.Row(3, 2).At(4), 1.5f);

  // A new size releases the old kernel and gives a fresh one reading zero.
  ASSERT_TRUE(AllocKernelArray(5, 1, 2));
  EXPECT_EQ(DistKernel.GridCount(), 5);
  EXPECT_EQ(DistKernel.ScanCount(), 1);
  EXPECT_EQ(DistKernel.RadiusCount(), 2);
  for (int g = 1; g <= 5; ++g) EXPECT_TRUE(DistKernel.Row(g, 1).Empty());
  for (int g = 1; g <= 5; ++g)
    for (int r = 0; r <= 2; ++r) EXPECT_EQ(DistKernel.DenseRows()[g][1][r], 0.0f);

  FreeKernelArray();
  EXPECT_FALSE(DistKernel.Exists());
  EXPECT_EQ(DistKernel.DenseRows(), nullptr);
  FreeKernelArray();  // releasing nothing does nothing
}

// The storage of a released kernel serves the next one: dense rows must
// come back zeroed, stored rows with their own values, for an equal and a
// smaller size, whether the earlier kernel was dense or compact.
TEST_F(DistributionArraysTest, KernelAfterAReleasedOneStartsZeroed) {
  std::vector<float> row(8, 0.0f);
  row[5] = 3.0f;
  std::vector<const float*> rows(4, row.data());
  for (const bool denseBefore : {true, false})
    for (const int grid : {6, 4}) {
      SCOPED_TRACE(testing::Message() << grid << (denseBefore ? " after dense" : " after compact"));
      ASSERT_TRUE(AllocKernelArray(6, 3, 7));
      std::vector<float> full(8, 2.0f);
      std::vector<const float*> fullRows(4, full.data());
      for (int g = 1; g <= 6; ++g) {
        if (denseBefore) {
          float** column = DistKernel.DenseColumn(g);
          for (int s = 1; s <= 3; ++s) std::fill_n(column[s], 8, 2.0f);
        } else {
          DistKernel.StoreColumn(g, fullRows.data());
        }
      }
      FreeKernelArray();
      ASSERT_TRUE(AllocKernelArray(grid, 3, 7));
      DistKernel.StoreColumn(1, rows.data());
      float*** k = DistKernel.DenseRows();
      for (int g = 1; g <= grid; ++g)
        for (int s = 1; s <= 3; ++s)
          for (int r = 1; r <= 7; ++r) EXPECT_EQ(k[g][s][r], g == 1 && r == 5 ? 3.0f : 0.0f);
    }
}

// A kernel the system cannot give is refused without a crash, and said: a
// caller that only finds no result would otherwise end without a word.
TEST_F(DistributionArraysTest, KernelOfUnaddressableSizeIsRefusedAndSaid) {
  ASSERT_TRUE(AllocKernelArray(2, 2, 2));
  EXPECT_TRUE(backend().Log().empty());
  EXPECT_FALSE(AllocKernelArray(INT_MAX, INT_MAX, INT_MAX));
  EXPECT_FALSE(DistKernel.Exists());
  ASSERT_EQ(backend().Log().size(), 1u);
  EXPECT_NE(backend().Log()[0].find("could not be allocated"), std::string::npos)
      << backend().Log()[0];
}

TEST_F(DistributionArraysTest, NormalEquationArraysHaveTheirShapesAndStartZeroed) {
  ASSERT_TRUE(AllocNormalEqArrays(4, 3, 6));
  NormalEquationArrays& neq = NormalEquations;
  EXPECT_EQ(neq.Size, 4);
  for (int i = 1; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) {
      EXPECT_EQ(neq.NormalMatrix[i][j], 0.0);
      EXPECT_EQ(neq.RegularizedMatrix[i][j], 0.0);
      EXPECT_EQ(neq.NnlsReducedMatrix[i][j], 0.0);
    }
    for (int s = 0; s <= 3; ++s) EXPECT_EQ(neq.KernelScanMean[i][s], 0.0);
    for (int r = 0; r <= 6; ++r) EXPECT_EQ(neq.KernelRadialMean[i][r], 0.0);
    EXPECT_EQ(neq.NnlsPassiveSet[i], 0);
  }
  EXPECT_EQ(neq.DataScanMean.hi(), 3);
  EXPECT_EQ(neq.DataRadialMean.hi(), 6);
  EXPECT_EQ(neq.DistSolution.hi(), 4);
  EXPECT_EQ(neq.SavedTikhonovSolution.hi(), 4);

  neq.NormalMatrix[2][3] = 1.0;
  neq.DataSquareSum = 5.0;
  ASSERT_TRUE(AllocNormalEqArrays(2, 1, 1));
  EXPECT_EQ(neq.Size, 2);
  EXPECT_EQ(neq.NormalMatrix[2][2], 0.0);
  EXPECT_EQ(neq.DataSquareSum, 0.0);

  FreeNormalEqArrays();
  EXPECT_FALSE(neq.Exists());
  FreeNormalEqArrays();
}

// A fit releases and allocates arrays of one size again and again; the
// storage is handed on, so what a run left must not reach the next one.
TEST_F(DistributionArraysTest, NormalEquationArraysAfterAReleasedSetStartZeroed) {
  NormalEquationArrays& neq = NormalEquations;
  ASSERT_TRUE(AllocNormalEqArrays(4, 3, 6));
  for (int i = 1; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j)
      neq.NormalMatrix[i][j] = neq.RegularizedMatrix[i][j] = neq.NnlsReducedMatrix[i][j] = 1.0;
    for (int r = 0; r <= 6; ++r) neq.KernelRadialMean[i][r] = 2.0;
    neq.NnlsPassiveSet[i] = 1;
    neq.DistSolution[i] = neq.NormalVector[i] = 3.0;
  }
  neq.DataSquareSum = 5.0;
  neq.RegularizedCount = 4;
  FreeNormalEqArrays();
  EXPECT_FALSE(neq.Exists());
  EXPECT_EQ(neq.NormalMatrix.rows(), 0);
  for (const int n : {4, 3}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(AllocNormalEqArrays(n, 3, 6));
    for (int i = 1; i <= n; ++i) {
      for (int j = 0; j <= n; ++j) {
        EXPECT_EQ(neq.NormalMatrix[i][j], 0.0);
        EXPECT_EQ(neq.RegularizedMatrix[i][j], 0.0);
        EXPECT_EQ(neq.NnlsReducedMatrix[i][j], 0.0);
      }
      for (int r = 0; r <= 6; ++r) EXPECT_EQ(neq.KernelRadialMean[i][r], 0.0);
      EXPECT_EQ(neq.NnlsPassiveSet[i], 0);
      EXPECT_EQ(neq.DistSolution[i], 0.0);
      EXPECT_EQ(neq.NormalVector[i], 0.0);
    }
    EXPECT_EQ(neq.NormalMatrix.rows(), n);
    EXPECT_EQ(neq.DataSquareSum, 0.0);
    EXPECT_EQ(neq.RegularizedCount, 0);
    neq.NormalMatrix[1][1] = 7.0;
    neq.DataSquareSum = 5.0;
    FreeNormalEqArrays();
  }
}

TEST_F(DistributionArraysTest, NormalEquationsOfUnaddressableSizeAreRefusedWithMessage) {
  EXPECT_FALSE(AllocNormalEqArrays(INT_MAX, 1, 1));
  EXPECT_FALSE(NormalEquations.Exists());
  EXPECT_EQ(LogLinesWith("could not allocate arrays, increase memory or take fewer scans").size(),
            1u);
}

}  // namespace
