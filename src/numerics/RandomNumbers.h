#pragma once
// Random numbers: Gaussian noise for synthetic data, saved fits and Monte
// Carlo replicas; the reproducible uniform stream of the simulated-annealing
// optimisers, whose callers keep the seed; random reorderings of int lists.
//
// The clock-seeded operations (GaussianRandom, GaussianRandomD,
// UniformRandom) each own a combined generator created at its first call from
// TimeSeed and never seeded again. The generators keep unsynchronised state
// and are called from the user-interface thread only.

#include <cstdint>

// The calendar time in whole seconds.
std::uint32_t TimeSeed();

// A combined generator of four 32-bit words: a linear congruential step, an
// xorshift and two multiply-with-carry steps, mixed by further xorshifts
// (after the combined generators of Marsaglia and of Press et al.).
class CombinedRandomState {
 public:
  explicit CombinedRandomState(std::uint32_t seed);
  // One step; the 32 bits of its output.
  std::uint32_t Next();
  // The output scaled into [0, 1).
  double Uniform() { return Next() * 2.3283064365386963e-10; }

 private:
  std::uint32_t u_ = 0, v_ = 0, w1_ = 0, w2_ = 0;
};

// Normal deviates by the polar form of the Box-Muller method. Each polar draw
// gives two deviates: one is returned, the other waits as the spare (kept in
// single precision) and is returned, scaled by that call's sigma, at the next
// call.
template <class Real>
class PolarGaussian {
 public:
  explicit PolarGaussian(std::uint32_t seed) : state_(seed) {}
  Real Draw(Real sigma);

 private:
  CombinedRandomState state_;
  float spare_ = 0.0f;
  bool spareWaiting_ = false;
};

extern template class PolarGaussian<float>;
extern template class PolarGaussian<double>;

// Park and Miller's minimal-standard generator s <- 16807 s mod (2^31 - 1),
// by Schrage's factorisation so that nothing overflows 32 bits.
void MinimalStandardStep(std::int32_t& s);

// The minimal-standard generator behind a shuffle table of 32 entries
// (Bays and Durham), which breaks up its serial correlations.
class ShuffledMinimalStandard {
 public:
  // A value in (0, 1), at most 0.9999998807907104. A seed <= 0, or any seed
  // while the table is still empty, builds the table anew: from -seed for a
  // seed <= -1, else from 1. The seed is the sequence state and changes.
  float Draw(std::int32_t& seed);

 private:
  std::int32_t table_[32] = {};
  std::int32_t last_ = 0;
};

// A normally distributed value with mean 0 and standard deviation sigma.
float GaussianRandom(float sigma);
double GaussianRandomD(double sigma);
// Uniform in [a, b).
float UniformRandom(float a, float b);
// Restarts the three clock-seeded sources from a fixed seed, so that a test
// (or a reproducible run) draws the same numbers every time. The program
// itself keeps clock seeding.
void SeedClockRandomGenerators(std::uint32_t seed);
// Starts the three sources again as the program's first use does, from the
// clock's calendar seconds given: no seed is given (FitSpreads draws from
// its own fixed seed).
void SeedRandomGeneratorsFromTheClock(std::uint32_t clockSeconds);
// The seed GaussianRandom's source last started from: the one given to
// SeedClockRandomGenerators, else the clock's at its first use. A stream
// of PolarGaussian<float> started from it draws what GaussianRandom drew
// right after that start.
std::uint32_t GaussianRandomSeed();
// The random spreads of a fit's simplexes come from a stream that every fit
// starts afresh while one of these lives, from the seed given to
// SeedClockRandomGenerators (a batch run's, a test's), else from a fixed
// seed, never the clock's: the same fit from the same values then
// draws the same spreads whatever was drawn before it. Drawn from the
// program's one stream, they followed every earlier draw: the same fit
// from the same end took other simplexes after another fit than without
// one, evaluated other points and could end elsewhere, and a verdict
// compares an end with what a search from it finds. A fit inside another
// (an annealing schedule's final pass, a refinement's refit) goes on with
// the stream of the fit it runs in. Without one, Draw takes a stream of
// the same seed that goes on from draw to draw (started again by the
// seeding calls above): a search's start never follows the clock.
class FitSpreads {
 public:
  FitSpreads();
  ~FitSpreads();
  FitSpreads(const FitSpreads&) = delete;
  FitSpreads& operator=(const FitSpreads&) = delete;
  // A normally distributed value with mean 0 and standard deviation sigma.
  static float Draw(float sigma);
  // The stream starts again from its seed: a search started from a fit's
  // end draws the spreads a fit started there would (nothing without one).
  static void StartAgain();

 private:
  bool outermost_;
};

// The program-wide shuffled stream; the caller keeps the seed between calls
// and passes a negative seed to start a new sequence.
float SeededUniformRandom(std::int32_t& seed);

// About last*fraction exchanges of random pairs among p[first..last].
// Returns 1, or 0 without doing anything when p is null, first < 1 or
// last < first.
int RandomSwaps(int* p, int first, int last, float fraction);
// p[i] = i below first, and from first on a permutation of first..last whose
// leading part is drawn at random until last*fraction values (those below
// first included) are placed, the rest following in ascending order. Returns
// 1, or 0 without doing anything when p is null, first < 1 or last < first.
int RandomPermutation(int* p, int first, int last, float fraction);
