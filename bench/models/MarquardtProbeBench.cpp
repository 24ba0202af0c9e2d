// The end of a Levenberg-Marquardt fit: the probe on both sides of every
// parameter after the check with wider quotients, and the chi-square it
// takes at each probe point.
//
// BM_EndProbe: a fit of sigmoid boundaries (height, position in the cell
// and width) on 40 scans of 401 points, with and without taking the
// chi-square of the probe's first point above each parameter from the
// check, which evaluated the very same point as a difference point. The
// counter "evaluations" is the objective's calls per fit: in a real fit
// each is a Lamm or distribution run, so the saving is that share of the
// fit's time.
//
// BM_ProbeChiSquare: chi-square over the fitted points of 1,000 scans of
// 481 points, taken out into two fresh vectors per call (copies) or summed
// where the points lie (in place); "copied_bytes" is what each call
// allocates.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "EvenScanSet.h"
#include "data/ScanDataSet.h"
#include "models/LevenbergMarquardt.h"
#include "numerics/OneBasedArrays.h"
#include "state/FitControl.h"

using discrete_bench::MakeEvenScanSet;

namespace {

constexpr double kFirstRadius = 6.0, kStep = 0.0025;

// A boundary at position p[2] moving out by 0.004 cm per scan, of height
// p[1] and width p[3].
float Boundary(int scan, float r, const float* p) {
  const double mid = p[2] + 0.004 * scan;
  return static_cast<float>(p[1] / (1.0 + std::exp((mid - r) / p[3])));
}

void FillModel(const float* p) {
  for (int j = 1; j <= ScanDataSet.NFILES; ++j)
    for (int k = 1; k <= ScanDataSet.ScanPointCount[j]; ++k)
      ScanDataSet.ScanModel[j][k] = Boundary(j, ScanDataSet.ScanRadius[j][k], p);
}

void MakeBoundaryScans(int scans, int points) {
  MakeEvenScanSet(scans, points, kFirstRadius, kStep, 50000.0f, 900.0, 300.0);
  const float truth[4] = {0.0f, 0.8f, 6.3f, 0.02f};
  FillModel(truth);
  for (int j = 1; j <= scans; ++j) {
    ScanDataSet.ScanFirstFitIndex[j] = 1;
    ScanDataSet.ScanLastFitIndex[j] = points;
    for (int k = 1; k <= points; ++k)
      // A fixed pattern in place of noise, the same in every run.
      ScanDataSet.ScanSignal[j][k] =
          ScanDataSet.ScanModel[j][k] + 0.005f * static_cast<float>(std::sin(37.0 * k + 11.0 * j));
  }
}

void BM_EndProbe(benchmark::State& state) {
  const bool reuse = state.range(0) != 0;
  MakeBoundaryScans(40, 401);
  int evaluations = 0;
  MarquardtProblem problem;
  problem.objective = [&evaluations](float* p) {
    ++evaluations;
    FillModel(p);
    return static_cast<float>(std::sqrt(ScanFitChiSquare() / (40.0 * 401.0)));
  };
  problem.fitPoints = ScanFitPoints;
  problem.fitModel = ScanFitModel;
  problem.fitChiSquare = ScanFitChiSquare;
  int fits = 0;
  for (auto _ : state) {
    AllocMarquardtArrays(3);
    SetDiscreteDerivativeSteps({0, 0, 0});
    SetRadialPositionSteps({false, true, false}, ScanRadialStep());
    MarquardtWork.ProbeReusesCheck = reuse;
    OneBasedArray<float> p(1, 3);
    p[1] = 0.7f;
    p[2] = 6.31f;
    p[3] = 0.025f;
    benchmark::DoNotOptimize(MarquardtMinimize(problem, p.data(), 3));
    ++fits;
  }
  FreeMarquardtArrays();
  state.counters["evaluations"] = static_cast<double>(evaluations) / fits;
  state.SetLabel(reuse ? "reusing the check's points" : "evaluating every probe point");
}
BENCHMARK(BM_EndProbe)->Arg(0)->Arg(1)->ArgName("reuse")->Unit(benchmark::kMillisecond);

// What the probe did per point before: every fitted point of data and model
// copied out, then summed.
double ChiSquareOfCopies() {
  std::vector<float> data, model;
  ScanFitPoints(data, model);
  double chisq = 0.0;
  for (std::size_t k = 0; k < data.size() && k < model.size(); ++k) {
    const double r = static_cast<double>(data[k]) - model[k];
    chisq += r * r;
  }
  return chisq;
}

void BM_ProbeChiSquare(benchmark::State& state) {
  const bool inPlace = state.range(0) != 0;
  constexpr int kScans = 1000, kPoints = 481;
  MakeBoundaryScans(kScans, kPoints);
  for (auto _ : state) benchmark::DoNotOptimize(inPlace ? ScanFitChiSquare() : ChiSquareOfCopies());
  state.counters["copied_bytes"] =
      inPlace ? 0.0 : 2.0 * kScans * kPoints * static_cast<double>(sizeof(float));
  state.SetLabel(inPlace ? "summed in place" : "copied out");
}
BENCHMARK(BM_ProbeChiSquare)->Arg(0)->Arg(1)->ArgName("in_place")->Unit(benchmark::kMicrosecond);

}  // namespace
