// The readers of the kernel take only each row's stretch between zeros: a
// kernel stored compact must give the normal equations, the noise means,
// the best-fit signal and the replicas' right-hand sides with the same bits
// as the same kernel held as whole rows.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "NoiseProblemFixture.h"
#include "distributions/BestFitSignal.h"
#include "distributions/DistributionNormalEquations.h"
#include "distributions/MonteCarloReplicas.h"
#include "distributions/ThreadedNormalEquations.h"
#include "numerics/DenseKernels.h"
#include "numerics/OneBasedArrays.h"
#include "state/LoadOptions.h"

namespace {

using noise_problem::Problem;

std::uint64_t ReaderBits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}
std::uint32_t ReaderBits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

constexpr int kCompactColumns = 10, kCompactScans = 5, kCompactRadii = 300, kCompactFitFirst = 11,
              kCompactFitLast = 290;

// Zeros as sedimentation leaves them, and worse: leading runs of every
// length (across the eight-radius blocks of the transpose and the fit
// range's ends), trailing runs, whole rows and one whole column of zeros,
// zeros inside a stretch and -0.0 at a stretch's end.
void CutKernelStretches(Problem& p) {
  float*** K = p.kernel.DenseRows();
  for (int g = 1; g <= p.n; ++g)
    for (int s = 1; s <= p.scans; ++s) {
      float* row = K[g][s];
      const int lead = (g * 37 + s * 11) % 150, trail = p.radii - (g * 13 + s * 7) % 60;
      for (int r = 1; r <= p.radii; ++r)
        if (r <= lead || r > trail || g == 4 || (g + s) % 7 == 0) row[r] = 0.0f;
      if (lead + 5 < trail) row[lead + 5] = 0.0f;
      if (g == 2) row[lead + 1] = -0.0f;
    }
}

// The same problem with its kernel stored compact, grid point by grid point
// from the whole rows.
void StoreKernelCompact(Problem& dense, Problem& compact) {
  noise_problem::Fill(compact, kCompactColumns, kCompactScans, kCompactRadii, kCompactFitFirst,
                      kCompactFitLast, 5u);
  ASSERT_TRUE(compact.kernel.Allocate(kCompactColumns, kCompactScans, kCompactRadii));
  float*** K = dense.kernel.DenseRows();
  for (int g = 1; g <= kCompactColumns; ++g) compact.kernel.StoreColumn(g, K[g]);
  ASSERT_LT(compact.kernel.StoredFloats(), dense.kernel.StoredFloats() * 3 / 4);
}

void ExpectSameReaderBits(const NormalEquationArrays& a, const NormalEquationArrays& b, int m) {
  for (int i = 1; i <= m; ++i) {
    for (int l = 1; l <= m; ++l)
      ASSERT_EQ(ReaderBits(a.NormalMatrix[i][l]), ReaderBits(b.NormalMatrix[i][l]))
          << i << "," << l;
    ASSERT_EQ(ReaderBits(a.NormalVector[i]), ReaderBits(b.NormalVector[i])) << i;
  }
  ASSERT_EQ(ReaderBits(a.DataSquareSum), ReaderBits(b.DataSquareSum));
  for (int g = 1; g <= kCompactColumns; ++g) {
    ASSERT_EQ(ReaderBits(a.KernelGrandMean[g]), ReaderBits(b.KernelGrandMean[g])) << g;
    for (int s = 1; s <= kCompactScans; ++s)
      ASSERT_EQ(ReaderBits(a.KernelScanMean[g][s]), ReaderBits(b.KernelScanMean[g][s]))
          << g << "," << s;
    for (int r = 1; r <= kCompactRadii; ++r)
      ASSERT_EQ(ReaderBits(a.KernelRadialMean[g][r]), ReaderBits(b.KernelRadialMean[g][r]))
          << g << "," << r;
  }
  for (int s = 1; s <= kCompactScans; ++s)
    ASSERT_EQ(ReaderBits(a.DataScanMean[s]), ReaderBits(b.DataScanMean[s]));
}

// The best-fit signal of both problems for the same amplitudes, on the
// common grid.
struct CompactFitOutput {
  OneBasedMatrix<float> model;
  OneBasedArray<float> ti, ri;
  double baseline = 0.0;
};

CompactFitOutput CompactBestFit(const NormalEquationProblem& problem,
                                const NormalEquationArrays& neq,
                                const NoiseEliminationRecord& record) {
  CompactFitOutput out;
  out.model.Resize(1, kCompactScans, 1, kCompactRadii);
  out.ti.Resize(1, kCompactRadii);
  out.ri.Resize(1, kCompactScans);
  OneBasedArray<float> radii(1, kCompactRadii);
  for (int r = 1; r <= kCompactRadii; ++r) radii[r] = static_cast<float>(6.0 + 0.003 * r);
  std::vector<const float*> scanRadii(kCompactScans + 1, radii.data());
  std::vector<int> counts(kCompactScans + 1, kCompactRadii);
  BestFitTargets targets;
  targets.GridRadii = radii.data();
  targets.ScanRadius = scanRadii.data();
  targets.ScanPointCount = counts.data();
  targets.ScanModel = out.model.get();
  targets.TINoise = out.ti.data();
  targets.RINoise = out.ri.data();
  out.baseline = CalculateBestFit(problem, neq, record, targets, 2);
  return out;
}

struct CompactReaderCase {
  const char* name;
  SystematicNoise noise;
  bool fixedFirst;
};

const CompactReaderCase kCompactReaderCases[] = {
    {"none", SystematicNoise::None, false},
    {"baseline", SystematicNoise::Baseline, false},
    {"time-invariant", SystematicNoise::TimeInvariant, false},
    {"radial-invariant", SystematicNoise::RadialInvariant, false},
    {"TI and RI", SystematicNoise::TimeAndRadialInvariant, false},
    {"TI and RI, fixed first column", SystematicNoise::TimeAndRadialInvariant, true},
};

// The threaded build writes its steps to the diagnostics log, which is off
// here: the lines are dropped.
class CompactKernelReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugLog = [](platform::WindowHandle, const std::string&) {};
  }
};

TEST_F(CompactKernelReadersTest, ACompactKernelGivesTheBitsOfTheDenseOne) {
  Problem dense, compact;
  noise_problem::Fill(dense, kCompactColumns, kCompactScans, kCompactRadii, kCompactFitFirst,
                      kCompactFitLast, 5u);
  CutKernelStretches(dense);
  StoreKernelCompact(dense, compact);
  for (const bool wide : {true, false}) {
    const bool earlier = AllowWideVectorKernels(wide);
    for (const CompactReaderCase& c : kCompactReaderCases)
      for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " thread(s)"
                                        << (wide ? "" : ", portable kernels"));
        const NormalEquationProblem pd = dense.Describe(c.noise, 0.25, c.fixedFirst);
        const NormalEquationProblem pc = compact.Describe(c.noise, 0.25, c.fixedFirst);
        NoiseEliminationRecord rd, rc;
        if (threads == 1) {
          ASSERT_TRUE(BuildNormalEquations(pd, dense.neq, rd));
          ASSERT_TRUE(BuildNormalEquations(pc, compact.neq, rc));
        } else {
          ASSERT_TRUE(NormalEquationsThreaded(pd, dense.neq, rd, threads));
          ASSERT_TRUE(NormalEquationsThreaded(pc, compact.neq, rc, threads));
        }
        ExpectSameReaderBits(dense.neq, compact.neq, pd.Unknowns());

        // Amplitudes of both signs and a zero one.
        for (int g = 1; g <= kCompactColumns; ++g)
          dense.neq.DistSolution[g] = compact.neq.DistSolution[g] = g == 6 ? 0.0 : 0.3 * g - 1.0;
        const CompactFitOutput fd = CompactBestFit(pd, dense.neq, rd),
                               fc = CompactBestFit(pc, compact.neq, rc);
        ASSERT_EQ(ReaderBits(fd.baseline), ReaderBits(fc.baseline));
        for (int s = 1; s <= kCompactScans; ++s) {
          ASSERT_EQ(ReaderBits(fd.ri[s]), ReaderBits(fc.ri[s]));
          for (int r = 1; r <= kCompactRadii; ++r)
            ASSERT_EQ(ReaderBits(fd.model[s][r]), ReaderBits(fc.model[s][r])) << s << "," << r;
        }
        for (int r = 1; r <= kCompactRadii; ++r)
          ASSERT_EQ(ReaderBits(fd.ti[r]), ReaderBits(fc.ti[r]));

        NormalEquationArrays outD, outC;
        ASSERT_TRUE(outD.Allocate(kCompactColumns, kCompactScans, kCompactRadii));
        ASSERT_TRUE(outC.Allocate(kCompactColumns, kCompactScans, kCompactRadii));
        NoiseEliminationRecord replicaD, replicaC;
        ReplicaRightHandSide(pd, dense.neq, outD, replicaD);
        ReplicaRightHandSide(pc, compact.neq, outC, replicaC);
        for (int i = 1; i <= pd.Unknowns(); ++i)
          ASSERT_EQ(ReaderBits(outD.NormalVector[i]), ReaderBits(outC.NormalVector[i])) << i;
        ASSERT_EQ(ReaderBits(outD.DataSquareSum), ReaderBits(outC.DataSquareSum));
      }
    AllowWideVectorKernels(earlier);
  }
}

}  // namespace
