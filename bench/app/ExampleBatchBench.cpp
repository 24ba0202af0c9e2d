// The bundled example's whole batch (c(s) with meniscus and f/f0 fitted by
// Levenberg-Marquardt, maximum entropy, 40 scans) in this process, on 1
// and on 8 threads: how far the run's time falls with the threads. Pin the
// run to as many cores as threads (taskset) for figures that compare.

#include <benchmark/benchmark.h>

#include <string>

#include "BatchBenchSupport.h"

namespace {

using namespace batch_bench;

void BM_ExampleBatch(benchmark::State& state) {
  const auto threads = static_cast<int>(state.range(0));
  const fs::path work =
      fs::temp_directory_path() / ("taluvo-example-batch-bench-" + std::to_string(threads));
  fs::remove_all(work);
  fs::create_directories(work / "results");
  fs::create_directories(work / "data");
  for (const auto& entry : fs::directory_iterator(ExampleRun()))
    if (entry.path().extension() == ".RA1")
      fs::copy_file(entry.path(), work / "data" / entry.path().filename());
  std::string text = ReadAll(ExampleRun() / "cs-analysis.txt");
  PointAt(text, work, work / "data", "Levenberg-Marquardt",
          XmlText(text, "StartingFrictionalRatio"));
  Replace(text, "NumberComputationThreads", std::to_string(threads));
  const fs::path parameters = work / "cs-analysis.txt";
  std::ofstream(parameters) << text;
  std::string report;
  for (auto _ : state) report = RunBatchOnce(state, 1, work, parameters.string());
  if (HasExampleNumbers(state, report)) {
    state.counters["rmsd"] = XmlNumber(report, "RMSD");
    state.counters["ff0"] = XmlNumber(report, "FrictionalRatio");
  }
  fs::remove_all(work);
}

}  // namespace

BENCHMARK(BM_ExampleBatch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
