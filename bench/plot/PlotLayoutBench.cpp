// Building the data plot of a loaded run: one curve a scan, added one by
// one as the main plots add them, each of 1,400 points. Adding a curve
// reads that curve only, so a thousand scans cost four times what 250 do.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "numerics/CCurve.h"
#include "numerics/CVector.h"
#include "plot/CWINPlot.h"

namespace {

struct BenchScan {
  CVector x, y;
  CCurve curve{&x, &y};
};

std::vector<std::unique_ptr<BenchScan>> MakeScans(int scans, int points) {
  std::vector<std::unique_ptr<BenchScan>> all;
  std::vector<float> xs(static_cast<std::size_t>(points)), ys(xs.size());
  for (int s = 0; s < scans; ++s) {
    for (int k = 0; k < points; ++k) {
      const double r = 5.9 + 0.001 * k;
      xs[static_cast<std::size_t>(k)] = static_cast<float>(r);
      ys[static_cast<std::size_t>(k)] =
          static_cast<float>(0.8 / (1 + std::exp(-(r - 6.0 - 0.001 * s) * 30)));
    }
    auto scan = std::make_unique<BenchScan>();
    scan->x = CVector(static_cast<unsigned>(points), xs.data());
    scan->y = CVector(static_cast<unsigned>(points), ys.data());
    all.push_back(std::move(scan));
  }
  return all;
}

void BM_AddScanCurves(benchmark::State& state) {
  const auto scans = MakeScans(static_cast<int>(state.range(0)), 1400);
  for (auto _ : state) {
    CWINPlot plot;
    plot.Place(75, 50, 475, 950);
    for (const auto& scan : scans) plot.AddCurve(&scan->curve);
    benchmark::DoNotOptimize(plot.fYMax);
  }
}
BENCHMARK(BM_AddScanCurves)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
