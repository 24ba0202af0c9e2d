// The chi-square that a distribution's regularisation reads from its normal
// equations is the sum of squares of the residuals the run reports (data
// less best-fit model at every scan's own fitted points), for every model
// and noise the normal equations are built for; so the ratio it names is
// the ratio of the reported residuals.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/ScanReaderOptions.h"
#include "distributions/BestFitSignal.h"
#include "distributions/ContiRunFixture.h"
#include "distributions/ContiRunSedFixture.h"
#include "distributions/DistributionArrays.h"
#include "distributions/DistributionNormalEquations.h"
#include "distributions/NoiseProblemFixture.h"
#include "distributions/RunContiSed.h"
#include "distributions/ScaleRegularization.h"
#include "distributions/StoredDistribution.h"
#include "distributions/SyntheticVelocityData.h"
#include "models/TempParameterFile.h"
#include "state/ProgramFlags.h"

namespace {

namespace sv = synthetic_velocity;

// y'y − 2 x'b + x'Ax of the built system for the amplitudes by kernel
// column (a fixed first column is no unknown).
double ChiSquareOfSystem(const NormalEquationArrays& neq, const std::vector<double>& x,
                         int unknowns, int offset) {
  double chi = neq.DataSquareSum;
  for (int i = 1; i <= unknowns; ++i) {
    const double xi = x[static_cast<std::size_t>(i + offset)];
    chi -= 2.0 * xi * neq.NormalVector[i];
    for (int k = 1; k <= unknowns; ++k)
      chi += xi * neq.NormalMatrix[i][k] * x[static_cast<std::size_t>(k + offset)];
  }
  return chi;
}

// Built on scans whose radii lie between the grid's, the system's
// chi-square of any amplitudes is the sum of squares of the residuals that
// the best-fit signal leaves at the scans' fitted points for them, for
// every noise model and a fixed first column: amplitudes at random, some
// of them 0.
TEST(ScanPointSystem, ChiSquareOfAnyAmplitudesIsTheBestFitsResidualSquares) {
  const struct {
    const char* name;
    SystematicNoise noise;
    bool fixedFirst;
  } cases[] = {{"none", SystematicNoise::None, false},
               {"baseline", SystematicNoise::Baseline, false},
               {"TI", SystematicNoise::TimeInvariant, false},
               {"RI", SystematicNoise::RadialInvariant, false},
               {"TI and RI", SystematicNoise::TimeAndRadialInvariant, false},
               {"TI and RI, fixed first", SystematicNoise::TimeAndRadialInvariant, true}};
  std::mt19937 random(29u);
  std::uniform_real_distribution<double> amplitude(-0.5, 1.5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    noise_problem::Problem p;
    noise_problem::Fill(p, 6, 5, 120, 6, 112, 31u);
    noise_problem::AddScanPoints(p, 32u);
    const NormalEquationProblem problem = p.Describe(c.noise, 0.1, c.fixedFirst);
    NoiseEliminationRecord record;
    ASSERT_TRUE(BuildNormalEquations(problem, p.neq, record));
    const int points = p.scanPoints[1];
    OneBasedMatrix<float> model(1, p.scans, 1, points);
    std::vector<float> ti(static_cast<std::size_t>(p.radii) + 1),
        ri(static_cast<std::size_t>(p.scans) + 1);
    BestFitTargets targets;
    targets.GridRadii = p.gridRadii.data();
    targets.ScanRadius = p.scanRadius.get();
    targets.ScanPointCount = p.scanPoints.data();
    targets.ScanModel = model.get();
    targets.TINoise = ti.data();
    targets.RINoise = ri.data();
    for (int trial = 1; trial <= 3; ++trial) {
      std::vector<double> x(static_cast<std::size_t>(p.n) + 1, 0.0);
      for (int g = 1; g <= p.n; ++g)
        x[static_cast<std::size_t>(g)] = g == trial ? 0.0 : amplitude(random);
      if (c.fixedFirst) x[1] = problem.FixedFirstValue;
      for (int g = 1; g <= p.n; ++g) p.neq.DistSolution[g] = x[static_cast<std::size_t>(g)];
      CalculateBestFit(problem, p.neq, record, targets);
      double squares = 0.0;
      for (int s = 1; s <= p.scans; ++s)
        for (int q = p.scanFitFirst[static_cast<std::size_t>(s)];
             q <= p.scanFitLast[static_cast<std::size_t>(s)]; ++q) {
          const double r = static_cast<double>(p.scanSignal[s][q]) - model[s][q];
          squares += r * r;
        }
      EXPECT_NEAR(ChiSquareOfSystem(p.neq, x, problem.Unknowns(), c.fixedFirst ? 1 : 0), squares,
                  1e-6 * squares)
          << "trial " << trial;
    }
  }
}

struct ChiSquareCase {
  const char* name;
  ModelKind kind;
  float low, high, resolution;  // the grid: s (S), or M (g/mol) for c(M)
  bool resampled;               // absorbance scans: a common grid of its own
  bool ti, ri, baseline;
  bool maxEnt;
  std::function<void()> settings;
};

class ReportedChiSquare : public ContiRunSedTest,
                          public ::testing::WithParamInterface<ChiSquareCase> {
 protected:
  void SetUp() override {
    ContiRunSedTest::SetUp();
    RedrawSuppressed = true;  // no notice boxes
  }
  void TearDown() override {
    RedrawSuppressed = false;
    ScanReaderOptions = ScanReaderOptionsRecord{};
    CorrectionOptions = CorrectionOptionsRecord{};
    ContiRunSedTest::TearDown();
  }

  // Runs the model at the confidence level or ratio p; at every best fit
  // the run makes, the chi-square of the normal equations at the stored
  // amplitudes is compared with the residuals' sum of squares. Returns
  // the last sum of squares.
  double RunComparing(const ChiSquareCase& c, float p) {
    SetModel(c.kind, c.low, c.high, c.resolution, p, 1.2f, 5.8f, 7.2f);
    auto& type = DistributionSettings.RegularizationType;
    type = {};
    type.MaxEntRegularizationOn = c.maxEnt;
    type.SecondDerivativeRegularization = !c.maxEnt;
    double squares = 0.0;
    int fits = 0;
    StoredDistributionServices.CalculateppAFit = [&](platform::WindowHandle) {
      CalculateppAFit();
      ++fits;
      squares = ResidualSquares();
      const double chiSquare = NormalEquationChiSquare();
      EXPECT_NEAR(chiSquare, squares, 1e-6 * squares) << "best fit " << fits;
    };
    EXPECT_EQ(RunContiSed(nullptr), ContiRunOutcome::Stored);
    EXPECT_GT(fits, 0);
    return squares;
  }

  // Σ (data − model)² over every scan's fitted points: what the residual
  // files and the scans' rmsd report.
  static double ResidualSquares() {
    const auto& d = ScanDataSet;
    double sum = 0.0;
    for (int j = 1; j <= d.NFILES; ++j)
      for (int k = d.ScanFirstFitIndex[j]; k <= d.ScanLastFitIndex[j]; ++k) {
        const double r = static_cast<double>(d.ScanSignal[j][k]) - d.ScanModel[j][k];
        sum += r * r;
      }
    return sum;
  }

  // y'y − 2 x'b + x'Ax over the unknowns, x the amplitudes as stored (a
  // fixed first component is no unknown).
  static double NormalEquationChiSquare() {
    const auto& neq = NormalEquations;
    const int offset = NoiseElimination.FixedFirstComponent ? 1 : 0;
    const int m = neq.RegularizedCount;
    double chi = neq.DataSquareSum;
    for (int i = 1; i <= m; ++i) {
      const double xi = neq.DistSolution[i + offset];
      chi -= 2.0 * xi * neq.NormalVector[i];
      for (int k = 1; k <= m; ++k)
        chi += xi * neq.NormalMatrix[i][k] * neq.DistSolution[k + offset];
    }
    return chi;
  }
};

// Twelve scans of 4.5 S and 8 S at 50,000 rpm, 0.003 cm apart, noise 0.005,
// with time- and radial-invariant offsets where the model fits them. Scans
// read as absorbance are resampled onto a common grid 0.001 cm apart,
// whose interpolated values hold about two thirds of the noise of the
// points: built on it, the normal equations gave a chi-square 20 to 30 %
// below the residuals' sum of squares, and a Tikhonov ratio of 1.5 left
// residuals whose squares rose by about 1.35 to 1.4 only. The same cases
// on the scans' own radii (no resampling) hold with either build.
TEST_P(ReportedChiSquare, IsTheResidualsSumOfSquaresAndTheNamedRatioTheirs) {
  const ChiSquareCase& c = GetParam();
  sv::Experiment e;
  e.Scans = 12;
  e.Points = 240;
  e.RadialStep = 0.003;
  e.FirstTime = 1500.0;
  e.Interval = 500.0;
  e.TIScale = c.ti ? 1.0 : 0.0;
  e.RIScale = c.ri ? 1.0 : 0.0;
  const sv::Data data = sv::MakeData(e, {{4.5, 6.0e-7, 0.5}, {8.0, 4.4e-7, 0.3}});
  ScanReaderOptions.AbsorbanceData = c.resampled;
  LoadExperiment(e, data);
  ASSERT_EQ(CommonRadialGrid.GridResampled, c.resampled);
  FitControl.TINoiseFitted = c.ti;
  ModelParameters.RINoiseFitted = c.ri;
  ModelParameters.SystematicNoiseOn = c.ti || c.ri || c.baseline;
  ModelParameters.Baseline = 0.01f;
  if (c.settings) c.settings();

  const double unregularised = RunComparing(c, 0.0f);
  ASSERT_GT(unregularised, 0.0);
  const double regularised = RunComparing(c, 1.5f);
  const RegularizationReachedRecord& named = DistributionResult.LastRegularization;
  ASSERT_TRUE(named.Searched);
  EXPECT_TRUE(named.TargetReached);
  EXPECT_NEAR(named.ReachedRatio, 1.5, 0.5 * kRatioTolerance);
  // The rmsd of the run's residuals squared, over that of the plain fit.
  EXPECT_NEAR(regularised / unregularised, 1.5, 0.5 * kRatioTolerance + 1e-5);
}

void BufferOfFixedSignal() {
  auto& b = CorrectionOptions.BufferMismatch;
  b = BufferMismatchSettingsRecord{};
  b.On = true;
  b.BufferSignal = 0.05;  // a small salt of the record's s and D
  b.BufferSignalFitted = false;
}

void FrictionalRatioGrid() {
  ParameterVector[10] = 1.1f;  // f/f0 from 1.1 to 2 in 3 values
  ParameterVector[6] = 2.0f;
  ParameterVector[8] = 3.0f;
}

// A c(s) case on the grid from 1 to 12 S at resolution 20.
ChiSquareCase SedimentationCase(const char* name, bool resampled, bool ti, bool ri,
                                bool baseline = false, bool maxEnt = false,
                                std::function<void()> settings = {}) {
  return {name,   ModelKind::ContinuousCS, 1.0f, 12.0f, 20.0f, resampled, ti, ri, baseline,
          maxEnt, std::move(settings)};
}

const ChiSquareCase kCases[] = {
    SedimentationCase("CsTiRi", true, true, true),
    SedimentationCase("CsTiRiOnScanRadii", false, true, true),
    SedimentationCase("CsNoNoise", true, false, false),
    SedimentationCase("CsBaseline", true, false, false, true),
    SedimentationCase("CsTi", true, true, false),
    SedimentationCase("CsRi", true, false, true),
    SedimentationCase("CsMaxEntTiRi", true, true, true, false, true),
    SedimentationCase("CsFixedBufferTiRi", true, true, true, false, false, BufferOfFixedSignal),
    {"CM", ModelKind::ContinuousCM, 20000.0f, 400000.0f, 20.0f, true, true, true, false, false, {}},
    {"CsFf0", ModelKind::CSFf0, 1.0f, 12.0f, 8.0f, true, true, true, false, false,
     FrictionalRatioGrid},
    {"LsGStar", ModelKind::LsGStar, 1.0f, 12.0f, 20.0f, true, true, true, false, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Builders, ReportedChiSquare, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChiSquareCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
