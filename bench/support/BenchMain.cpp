// Google Benchmark's main, strict about unwired links and with the
// executable's stand-ins installed first (BenchMain.h).

#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "state/Links.h"

int main(int argc, char** argv) {
  links::SetStrictUnwired(true);
  bench_support::InstallStandIns();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
