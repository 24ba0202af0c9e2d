#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "numerics/RandomNumbers.h"
#include "support/TestSupport.h"

namespace {

struct Moments {
  double mean = 0, variance = 0;
};

Moments Sample(int draws, const std::function<double()>& draw) {
  double sum = 0, sumSquares = 0;
  for (int i = 0; i < draws; ++i) {
    const double x = draw();
    sum += x;
    sumSquares += x * x;
  }
  const double mean = sum / draws;
  return {mean, sumSquares / draws - mean * mean};
}

constexpr int kDraws = 200000;

}  // namespace

// Park and Miller's published check of a correct implementation: from seed 1
// the 10000th value is 1043618065.
TEST(MinimalStandard, MatchesThePublishedCheckValueAndExactArithmetic) {
  std::int32_t s = 1;
  for (int i = 0; i < 10000; ++i) MinimalStandardStep(s);
  EXPECT_EQ(s, 1043618065);

  for (std::int32_t seed : {1, 2, 16807, 127772, 127773, 127774, 1043618065, 2147483646}) {
    std::int32_t schrage = seed;
    MinimalStandardStep(schrage);
    EXPECT_EQ(schrage, static_cast<std::int32_t>(16807LL * seed % 2147483647LL)) << seed;
  }
}

// Reference values from an independent big-integer transcription of the
// generators: a wrong constant or shift anywhere changes them. The shuffled
// stream's first value from seed -1 is the widely quoted 0.415999.
TEST(RandomReferenceValues, StreamsMatchAnIndependentTranscription) {
  CombinedRandomState combined(12345);
  for (std::uint32_t want : {2879372732u, 1513455160u, 4101140625u})
    EXPECT_EQ(combined.Next(), want);

  // One polar draw: b·f is returned first, a·f (kept as a float) next.
  PolarGaussian<double> gaussian(12345);
  EXPECT_NEAR(gaussian.Draw(1.0), -1.1687080995821872, 1e-15);
  EXPECT_EQ(gaussian.Draw(1.0), static_cast<double>(1.349095106124878f));

  struct Case {
    std::int32_t seed;
    double values[3];
    std::int32_t seedAfter;
  };
  const Case cases[] = {
      {-1, {0.41599935685098144, 0.09196489075755929, 0.7564104859514211}, 1551901393},
      {-3, {0.8979157036626318, 0.5582491162038637, 0.7669299285704875}, 360736885},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    ShuffledMinimalStandard stream;
    std::int32_t seed = c.seed;
    for (double want : c.values) EXPECT_FLOAT_EQ(stream.Draw(seed), static_cast<float>(want));
    EXPECT_EQ(seed, c.seedAfter);
  }
}

TEST(SeededUniformRandom, RepeatsItsSequenceFromANegativeSeed) {
  std::vector<float> first, second;
  std::int32_t seed = -3;
  for (int i = 0; i < 100; ++i) first.push_back(SeededUniformRandom(seed));
  EXPECT_GT(seed, 0);
  seed = -3;
  for (int i = 0; i < 100; ++i) second.push_back(SeededUniformRandom(seed));
  EXPECT_EQ(first, second);
  seed = -4;
  EXPECT_NE(SeededUniformRandom(seed), first[0]);
}

TEST(SeededUniformRandom, StaysInsideTheOpenUnitInterval) {
  std::int32_t seed = -11;
  float low = 1, high = 0;
  for (int i = 0; i < kDraws; ++i) {
    const float x = SeededUniformRandom(seed);
    low = std::min(low, x);
    high = std::max(high, x);
  }
  EXPECT_GT(low, 0.0f);
  EXPECT_LE(high, 0.9999998807907104f);
  EXPECT_LT(low, 1e-4f);
  EXPECT_GT(high, 1 - 1e-4f);
}

TEST(SeededUniformRandom, ZeroAndFirstPositiveSeedsStartFromOne) {
  const auto firstDraws = [](std::int32_t seed, bool fresh) {
    ShuffledMinimalStandard stream;
    std::int32_t warm = -99;
    if (!fresh) stream.Draw(warm);
    std::vector<float> draws;
    for (int i = 0; i < 5; ++i) draws.push_back(stream.Draw(seed));
    draws.push_back(static_cast<float>(seed));
    return draws;
  };
  const auto fromOne = firstDraws(-1, true);
  EXPECT_EQ(firstDraws(5, true), fromOne);   // a positive seed at the very first call
  EXPECT_EQ(firstDraws(0, false), fromOne);  // zero at any time
  EXPECT_NE(firstDraws(5, false), fromOne);  // later, a positive seed just goes on
  // Seeds whose magnitude is a multiple of the modulus would stall the
  // generator at zero.
  for (std::int32_t seed : {-2147483647, static_cast<std::int32_t>(INT32_MIN)}) {
    ShuffledMinimalStandard stream;
    for (int i = 0; i < 50; ++i) EXPECT_GT(stream.Draw(seed), 0.0f) << seed;
  }
}

TEST(RandomMoments, UniformStreamsHaveTheMeanAndVarianceOfTheUnitInterval) {
  // Standard errors for kDraws values uniform on [0, 1).
  const double meanError = std::sqrt(1.0 / 12 / kDraws);
  const double varianceError = std::sqrt((1.0 / 80 - 1.0 / 144) / kDraws);
  CombinedRandomState combined(12345);
  ShuffledMinimalStandard shuffled;
  std::int32_t seed = -12345;
  const std::pair<const char*, std::function<double()>> streams[] = {
      {"combined", [&] { return combined.Uniform(); }},
      {"shuffled minimal standard", [&] { return shuffled.Draw(seed); }},
  };
  for (const auto& [name, draw] : streams) {
    SCOPED_TRACE(name);
    const Moments m = Sample(kDraws, draw);
    EXPECT_NEAR(m.mean, 0.5, 5 * meanError);
    EXPECT_NEAR(m.variance, 1.0 / 12, 5 * varianceError);
  }
}

TEST(RandomMoments, GaussianDeviatesHaveTheRequestedSpread) {
  for (double sigma : {1.0, 0.25, 3.0}) {
    SCOPED_TRACE(sigma);
    PolarGaussian<double> twofold(99);
    PolarGaussian<float> single(100);
    const double meanError = sigma / std::sqrt(kDraws);
    const double varianceError = sigma * sigma * std::sqrt(2.0 / kDraws);
    for (const Moments& m :
         {Sample(kDraws, [&] { return twofold.Draw(sigma); }),
          Sample(kDraws, [&] { return single.Draw(static_cast<float>(sigma)); })}) {
      EXPECT_NEAR(m.mean, 0.0, 5 * meanError);
      EXPECT_NEAR(m.variance, sigma * sigma, 5 * varianceError);
    }
  }
  // The tails: about 68.3 % within one sigma, 4.55 % beyond two.
  PolarGaussian<double> g(7);
  int within = 0, beyondTwo = 0;
  for (int i = 0; i < kDraws; ++i) {
    const double x = std::fabs(g.Draw(1.0));
    within += x < 1;
    beyondTwo += x > 2;
  }
  EXPECT_NEAR(within / double(kDraws), 0.6827, 0.005);
  EXPECT_NEAR(beyondTwo / double(kDraws), 0.0455, 0.003);
}

TEST(RandomMoments, SameSeedSameStreamOtherSeedOtherStream) {
  CombinedRandomState a(42), b(42), c(43);
  PolarGaussian<double> ga(42), gb(42);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t x = a.Next();
    EXPECT_EQ(x, b.Next());
    differs |= x != c.Next();
    EXPECT_EQ(ga.Draw(2.0), gb.Draw(2.0));
  }
  EXPECT_TRUE(differs);
}

// Each polar draw gives two deviates; the second waits and takes the sigma of
// the call that collects it.
TEST(RandomMoments, TheSpareDeviateIsScaledByTheCollectingCall) {
  PolarGaussian<float> a(5), b(5);
  PolarGaussian<double> d(5);
  for (int pair = 0; pair < 20; ++pair) {
    EXPECT_EQ(a.Draw(1.0f), b.Draw(1.0f));
    const float spare = a.Draw(1.0f);
    EXPECT_EQ(b.Draw(2.0f), 2.0f * spare);
    d.Draw(1.0);
    const double spareD = d.Draw(1.0);
    EXPECT_EQ(static_cast<double>(static_cast<float>(spareD)), spareD);  // kept in single precision
  }
}

TEST(UniformRandom, StaysInItsHalfOpenRange) {
  EXPECT_EQ(UniformRandom(3.0f, 3.0f), 3.0f);
  for (int i = 0; i < 10000; ++i) {
    const float x = UniformRandom(-2.0f, 5.0f);
    ASSERT_GE(x, -2.0f);
    ASSERT_LT(x, 5.0f);
  }
  const Moments g = Sample(20000, [] { return GaussianRandom(2.0f); });
  EXPECT_NEAR(g.variance, 4.0, 0.4);  // clock-seeded: only a loose check
  const Moments gd = Sample(20000, [] { return GaussianRandomD(0.5); });
  EXPECT_NEAR(gd.variance, 0.25, 0.025);
}

namespace {

bool IsPermutationOf(const std::vector<int>& p, int first, int last, int lo, int hi) {
  std::vector<int> part(p.begin() + first, p.begin() + last + 1);
  std::sort(part.begin(), part.end());
  std::vector<int> want(static_cast<std::size_t>(hi - lo + 1));
  std::iota(want.begin(), want.end(), lo);
  return part == want;
}

}  // namespace

TEST(RandomReorderings, RefuseBadArgumentsWithoutTouchingTheArray) {
  struct Case {
    const char* name;
    int first, last;
  };
  for (const Case& k :
       {Case{"first 0", 0, 5}, Case{"last before first", 4, 3}, Case{"negative first", -1, 2}}) {
    SCOPED_TRACE(k.name);
    std::vector<int> p = {-7, -7, -7, -7, -7, -7, -7};
    EXPECT_EQ(RandomSwaps(p.data(), k.first, k.last, 1.0f), 0);
    EXPECT_EQ(RandomPermutation(p.data(), k.first, k.last, 1.0f), 0);
    EXPECT_EQ(p, std::vector<int>(7, -7));
  }
  EXPECT_EQ(RandomSwaps(nullptr, 1, 5, 1.0f), 0);
  EXPECT_EQ(RandomPermutation(nullptr, 1, 5, 1.0f), 0);
}

TEST(RandomReorderings, SwapsKeepTheValuesAndFractionZeroKeepsTheOrder) {
  std::vector<int> p = {0, 10, 11, 12, 13, 14, 15, 16, 17};
  const std::vector<int> original = p;
  EXPECT_EQ(RandomSwaps(p.data(), 1, 8, 0.0f), 1);
  EXPECT_EQ(p, original);
  for (float fraction : {0.5f, 3.0f}) {
    EXPECT_EQ(RandomSwaps(p.data(), 3, 8, fraction), 1);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[2], 11);
    std::vector<int> sorted = p;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, original);
  }
}

TEST(RandomReorderings, PermutationsHoldEveryValueOnce) {
  std::vector<int> p(8, -1);
  EXPECT_EQ(RandomPermutation(p.data(), 3, 3, 0.5f), 1);
  EXPECT_EQ(p, (std::vector<int>{-1, -1, -1, 3, -1, -1, -1, -1}));

  std::vector<int> q(6, -1);
  EXPECT_EQ(RandomPermutation(q.data(), 1, 5, 0.0f), 1);
  EXPECT_EQ(q, (std::vector<int>{-1, 1, 2, 3, 4, 5}));

  struct Case {
    int first, last;
    float fraction;
  };
  for (const Case& k : {Case{1, 10, 1.0f}, Case{4, 12, 0.5f}, Case{2, 30, 2.0f}, Case{5, 6, 1.0f},
                        Case{1, 200, 0.9f}}) {
    SCOPED_TRACE(testing::Message() << k.first << ".." << k.last << " x" << k.fraction);
    for (int repeat = 0; repeat < 20; ++repeat) {
      std::vector<int> r(static_cast<std::size_t>(k.last + 2), -1);
      ASSERT_EQ(RandomPermutation(r.data(), k.first, k.last, k.fraction), 1);
      for (int i = 1; i < k.first; ++i) ASSERT_EQ(r[i], i);
      ASSERT_TRUE(IsPermutationOf(r, k.first, k.last, k.first, k.last));
      ASSERT_EQ(r[0], -1);
      ASSERT_EQ(r[k.last + 1], -1);
    }
  }
}

TEST(ClockSeededGenerators, RepeatAfterTheSeedingHook) {
  SeedClockRandomGenerators(12345);
  const float g1 = GaussianRandom(1.0f);
  const double d1 = GaussianRandomD(1.0);
  const float u1 = UniformRandom(2.0f, 3.0f);
  SeedClockRandomGenerators(12345);
  EXPECT_EQ(GaussianRandom(1.0f), g1);
  EXPECT_EQ(GaussianRandomD(1.0), d1);
  EXPECT_EQ(UniformRandom(2.0f, 3.0f), u1);
  EXPECT_GE(u1, 2.0f);
  EXPECT_LT(u1, 3.0f);
}

// A fit's spreads where no seed was given (the window's fits) come from a
// seed of their own, not the clock's: the same fit started in two
// processes a second apart draws the same spreads (the same c(M) fit ended
// 35.7 noise variances apart in four processes), and the one a batch run
// of the same values draws, while the noise the program makes still
// follows the clock. A seed given is followed by both.
TEST(ClockSeededGenerators, AFitsSpreadsDoNotFollowTheClock) {
  const auto spreads = [] {
    const FitSpreads fit;
    std::vector<float> drawn;
    for (int k = 0; k < 8; ++k) drawn.push_back(FitSpreads::Draw(1.0f));
    return drawn;
  };
  // A search started outside a fit (a simplex spread on its own) draws
  // from the fits' seed too.
  const auto loose = [] {
    std::vector<float> drawn;
    for (int k = 0; k < 8; ++k) drawn.push_back(FitSpreads::Draw(1.0f));
    return drawn;
  };
  SeedRandomGeneratorsFromTheClock(1'700'000'000);
  const std::vector<float> first = spreads();
  const std::vector<float> firstLoose = loose();
  const float noise = GaussianRandom(1.0f);
  SeedRandomGeneratorsFromTheClock(1'700'000'001);
  EXPECT_EQ(spreads(), first);
  EXPECT_EQ(loose(), firstLoose);
  EXPECT_NE(GaussianRandom(1.0f), noise);
  SeedClockRandomGenerators(20061);
  EXPECT_EQ(spreads(), first);
  SeedClockRandomGenerators(12345);
  EXPECT_NE(spreads(), first);
  SeedClockRandomGenerators(1);
}

// The clock follows only what is meant to differ from run to run: noise
// made for data and replicas, and the order curves are drawn in. Every
// search of values (a fit's start and its restarts, the planners, the
// tracking of scratches) draws its spreads from FitSpreads, so that the
// same fit of the same data ends at the same point in every process: a
// discrete fit's cell ends, baselines and constants were spread from the
// clock's stream and ended apart in two processes. The calls are read from
// the source, so that a new search drawing from the clock fails here.
TEST(ClockSeededGenerators, OnlyNoiseAndDrawingFollowTheClock) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"src/data/SyntheticData.cpp", {"GaussianRandom"}},
      {"src/data/RawDataEdits.cpp", {"GaussianRandom"}},
      {"src/data/FitDataFiles.cpp", {"GaussianRandom"}},
      {"src/distributions/MonteCarlo.cpp", {"GaussianRandom"}},
      {"src/plot/CurveDrawing.cpp", {"RandomSwaps", "RandomPermutation"}},
  };
  const char* const clockFed[] = {"GaussianRandom", "GaussianRandomD", "UniformRandom",
                                  "RandomSwaps", "RandomPermutation"};
  const auto nameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  std::map<std::string, std::set<std::string>> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceRoot() / "src")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string path = entry.path().lexically_relative(SourceRoot()).generic_string();
    if (path.rfind("src/numerics/RandomNumbers.", 0) == 0) continue;
    const std::string code = SourceWithoutComments(ReadWholeFile(entry.path().string()));
    for (const std::string name : clockFed)
      for (std::size_t at = code.find(name + "("); at != std::string::npos;
           at = code.find(name + "(", at + 1))
        if (at == 0 || (!nameChar(code[at - 1]) && code[at - 1] != '.')) found[path].insert(name);
  }
  EXPECT_EQ(found, allowed) << "a search drawing from the clock: draw its spreads by FitSpreads";
}
