// The Gram matrix of a block given by its rows, against sums written out:
// shapes with partial register tiles, a row count across the kernel's
// chunks, a scaled sum, each added to what the matrix held. Only the lower triangle
// inside the matrix may change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "numerics/DenseKernels.h"

namespace {

// Each test runs on the wide-vector path (where the processor has it) and on
// the portable one, since a machine without wide vectors takes the latter.
class DenseKernelsTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { earlier_ = AllowWideVectorKernels(GetParam()); }
  void TearDown() override { AllowWideVectorKernels(earlier_); }

 private:
  bool earlier_ = true;
};

INSTANTIATE_TEST_SUITE_P(Paths, DenseKernelsTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& path) {
                           return path.param ? "WideWhereAvailable" : "Portable";
                         });

TEST_P(DenseKernelsTest, GramOfRowsAddsTheLowerTriangleOnly) {
  struct Shape {
    int n, k;
    double alpha;
  } shapes[] = {{1, 1, 1.0}, {7, 3, 1.0}, {17, 130, -0.5}, {79, 257, 1.0}, {102, 1201, 2.0}};
  std::mt19937 rng(5u);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  for (const Shape& shape : shapes) {
    const int n = shape.n, k = shape.k, ld = GramRowStride(n), ldc = n + 2;
    SCOPED_TRACE(testing::Message() << "n = " << n << ", k = " << k << ", alpha " << shape.alpha);
    ASSERT_GE(ld, n);
    std::vector<double> rows(static_cast<std::size_t>(k) * ld, 0.0);
    for (int r = 0; r < k; ++r)
      for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(r) * ld + i] = entry(rng);
    // c starts with known values everywhere, the rows beyond n included.
    constexpr double kMark = 1234.5;
    std::vector<double> c(static_cast<std::size_t>(ldc) * n, kMark);
    if (shape.alpha == 1.0)
      AddGramOfRowsLower(n, k, rows.data(), ld, c.data(), ldc);
    else
      AddScaledGramOfRowsLower(n, k, shape.alpha, rows.data(), ld, c.data(), ldc);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < ldc; ++i) {
        const double got = c[static_cast<std::size_t>(j) * ldc + i];
        if (i < j || i >= n) {
          EXPECT_EQ(got, kMark) << "outside the lower triangle at " << i << ", " << j;
          continue;
        }
        double sum = 0.0, size = 0.0;
        for (int r = 0; r < k; ++r) {
          const double product = rows[static_cast<std::size_t>(r) * ld + i] *
                                 rows[static_cast<std::size_t>(r) * ld + j];
          sum += product;
          size += std::fabs(product);
        }
        EXPECT_NEAR(got, kMark + shape.alpha * sum, 1e-13 * (kMark + size)) << i << ", " << j;
      }
  }
}

// Rows shaped as a velocity run's kernel: values up to a last column that
// varies from row to row, zeros after it (all-zero rows, -0, tails that
// shrink and grow again). The wide path skips the rows a tile's zeros make
// idle; its sums must keep the bits of the dense order: per element, a sum
// over each chunk of 128 rows by multiply-adds, added scaled to c. A value
// that is not finite past a row's zeros must still spoil the sums it meets.
TEST(GramOfRowsWithZeroTails, KeepsTheBitsOfTheDenseSums) {
  // Without 512-bit vectors (not on this processor, or not allowed) the
  // sums take the library's order: the same values then hold to rounding,
  // and a value that is not finite still spoils them.
  const bool wideHere = __builtin_cpu_supports("avx512f");
  for (const bool wide : {false, true}) {
    if (wide && !wideHere) continue;
    SCOPED_TRACE(wide ? "512-bit vectors" : "the library's order");
    const bool earlier = AllowWideVectorKernels(wide);
    constexpr int kChunk = 128;
    std::mt19937 rng(11u);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    struct Case {
      const char* name;
      int n, k;
      double alpha;
      bool infinity;
    } cases[] = {{"one chunk", 37, 90, 1.0, false},
                 {"chunks and partial tiles", 101, 300, 1.0, false},
                 {"scaled", 45, 200, -0.75, false},
                 {"an infinity", 40, 140, 1.0, true}};
    for (const Case& t : cases) {
      SCOPED_TRACE(t.name);
      const int n = t.n, k = t.k, ld = GramRowStride(n), ldc = n;
      std::vector<double> rows(static_cast<std::size_t>(k) * ld, 0.0);
      for (int r = 0; r < k; ++r) {
        // Every seventh row all zero; others up to a last column that
        // falls, then rises with the row.
        const int last = r % 7 == 3 ? -1 : (r < k / 2 ? n - 1 - r % n : (r * 5) % n);
        for (int i = 0; i <= last; ++i)
          rows[static_cast<std::size_t>(r) * ld + i] = r % 11 == 5 && i == last ? -0.0 : entry(rng);
      }
      // The last row ends at column 15, after the last row of its chunk that
      // reaches the tiles from 32 on: its zeros there meet the infinity.
      if (t.infinity) rows[static_cast<std::size_t>(k - 1) * ld + 5] = INFINITY;
      std::vector<double> c(static_cast<std::size_t>(ldc) * n, 0.5);
      std::vector<double> expected = c;
      std::vector<double> size(c.size(), 0.5);
      for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) {
          double& e = expected[static_cast<std::size_t>(j) * ldc + i];
          for (int r = 0; r < k; ++r)
            size[static_cast<std::size_t>(j) * ldc + i] +=
                std::fabs(t.alpha * rows[static_cast<std::size_t>(r) * ld + i] *
                          rows[static_cast<std::size_t>(r) * ld + j]);
          for (int r0 = 0; r0 < k; r0 += kChunk) {
            double sum = 0.0;
            for (int r = r0; r < std::min(k, r0 + kChunk); ++r)
              sum = std::fma(rows[static_cast<std::size_t>(r) * ld + i],
                             rows[static_cast<std::size_t>(r) * ld + j], sum);
            e = std::fma(t.alpha, sum, e);
          }
        }
      AddScaledGramOfRowsLower(n, k, t.alpha, rows.data(), ld, c.data(), ldc);
      int nonFinite = 0;
      for (std::size_t q = 0; q < c.size(); ++q) {
        if (std::isnan(expected[q])) {
          ++nonFinite;
          EXPECT_TRUE(std::isnan(c[q])) << q;
        } else if (wide || !std::isfinite(expected[q])) {
          EXPECT_EQ(c[q], expected[q]) << q;
        } else {
          EXPECT_NEAR(c[q], expected[q], 1e-13 * size[q]) << q;
        }
      }
      EXPECT_EQ(nonFinite > 0, t.infinity);
    }
    AllowWideVectorKernels(earlier);
  }
}

// Float columns into double rows: whole 8 × 8 blocks and the leftover
// columns and radii, each value in its place and nothing else written;
// columns that hold values over a stretch only (beginning or ending inside
// a block, empty, whole) give zeros elsewhere.
TEST_P(DenseKernelsTest, FloatColumnStretchesBecomeRows) {
  for (const auto& [columns, count] : {std::pair{3, 5}, std::pair{8, 8}, std::pair{27, 37}})
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << columns << " columns of " << count << (whole ? ", whole" : ", stretches"));
      std::vector<std::vector<float>> data(static_cast<std::size_t>(columns));
      std::vector<const float*> pointers;
      std::vector<int> begin, end;
      for (int q = 0; q < columns; ++q) {
        for (int k = 0; k < count; ++k)
          data[static_cast<std::size_t>(q)].push_back(100.0f * q + k + 0.25f);
        // Stretches that end one short of a block's end or one past it,
        // begin inside a block, cover a block exactly, or are empty: mixed
        // in the first eight columns, alike in the next eight and the eight
        // after (so that the blocks of eight go whole through the registers).
        constexpr std::pair<int, int> kStretches[] = {{0, 7},  {8, 16}, {1, 9},   {9, 9},
                                                      {0, 99}, {7, 17}, {16, 24}, {3, 23}};
        const int pattern = q < 8 ? q : q < 16 ? 1 : q < 24 ? 0 : q;
        const auto [b0, e0] = kStretches[static_cast<std::size_t>(pattern) % std::size(kStretches)];
        const int b = whole ? 0 : std::min(b0, count);
        const int e = whole ? count : std::min(e0, count);
        begin.push_back(b);
        end.push_back(e);
        pointers.push_back(data[static_cast<std::size_t>(q)].data() + std::min(b, count));
      }
      const int ld = columns + 3;
      std::vector<double> rows(static_cast<std::size_t>(ld) * count, -1.0);
      FloatStretchesToRows(columns, count, pointers.data(), begin.data(), end.data(), rows.data(),
                           ld);
      for (int k = 0; k < count; ++k)
        for (int q = 0; q < ld; ++q) {
          double expected = -1.0;
          if (q < columns) {
            const bool inside =
                k >= begin[static_cast<std::size_t>(q)] && k < end[static_cast<std::size_t>(q)];
            expected = inside ? 100.0 * q + k + 0.25 : 0.0;
          }
          EXPECT_EQ(rows[static_cast<std::size_t>(k) * ld + q], expected) << k << ", " << q;
        }
    }
}

}  // namespace
