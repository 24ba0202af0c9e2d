// What the batch benchmarks share: the bundled example run, parameter files
// edited key by key, synthetic runs written as scan files, and one batch
// analysis run in this process with its report read back.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "../tools/CellScans.h"
#include "../../tests/distributions/SyntheticVelocityData.h"
#include "app/batch/BatchRun.h"
#include "app/batch/BatchStatus.h"
#include "app/batch/RunResources.h"
#include "app/start/ProgramStart.h"
#include "app/start/ShellServiceSteps.h"
#include "app/window/MainWindow.h"
#include "platform/HeadlessBackend.h"
#include "platform/qt/RasterWindows.h"
#include "state/ProgramFlags.h"

namespace batch_bench {

namespace fs = std::filesystem;

inline fs::path ExampleRun() {
  return fs::path(TALUVO_SOURCE_DIR) / "examples" / "velocity";
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of element `key` of a report; empty when it has none.
inline std::string XmlText(const std::string& xml, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(xml, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return {};
  return m[1];
}

// The number of element `key`; -1 when the report has none.
inline double XmlNumber(const std::string& xml, const std::string& key) {
  const std::string text = XmlText(xml, key);
  return text.empty() ? -1.0 : std::stod(text);
}

// Sets the value of `key` in a parameter file's text.
inline void Replace(std::string& text, const std::string& key, const std::string& value) {
  text = std::regex_replace(text, std::regex("<" + key + ">[^<]*</" + key + ">"),
                            "<" + key + ">" + value + "</" + key + ">");
}

// Points a parameter file at work/results and the data folder, with the
// optimiser and f/f0 start of the fit.
inline void PointAt(std::string& text, const fs::path& work, const fs::path& data,
                    const std::string& algorithm, const std::string& start) {
  Replace(text, "AllDoneFlagFile", (work / "results" / "alldone.txt").string());
  Replace(text, "OutputResultsDirectory", (work / "results").string());
  Replace(text, "DataDirectory", data.string());
  Replace(text, "FittingAlgorithm", algorithm);
  Replace(text, "StartingFrictionalRatio", start);
}

// The three species at f/f0 1.25 of the benchmarks' own runs, made by the
// Lamm solver as `e` says and written as absorbance scans 00001.RA1 ... into
// folder.
inline void WriteThreeSpeciesRun(const fs::path& folder, const synthetic_velocity::Experiment& e) {
  const synthetic_velocity::Data d = synthetic_velocity::MakeData(
      e, {cell_scans::CompactParticle(3.0, 1.25, 0.5), cell_scans::CompactParticle(5.5, 1.25, 0.3),
          cell_scans::CompactParticle(9.0, 1.25, 0.15)});
  cell_scans::WriteScans(folder, e, d, "three species at f/f0 1.25", 5);
}

// The bundled example's numbers (README): a run of its parameter file that
// reports others, or none, did not run the analysis it is timed as.
constexpr double kExampleRmsd = 0.004951;
constexpr double kExampleMeniscus = 5.899892;
constexpr double kExampleFf0 = 1.256618;

// One batch run of the program in this process, its report removed first;
// its exit code, or -1 where the system's limits leave a run less than it
// needs (`state` skipped with the reason).
inline int RunProgramOnce(benchmark::State& state, const fs::path& work,
                          const std::string& parameters) {
  fs::remove(work / "results" / "ResultParameters.xml");
  // What the program's start installs before the window: its window links
  // and the shell's steps, the batch run among them (without them the
  // window's start claims the output folder and runs nothing), and the
  // limits a run needs.
  if (AcquireRunResources().Any()) {
    state.SkipWithError("the system's limits leave a batch run less than it needs");
    return -1;
  }
  DropLogLinesBeforeTheWindow();
  InstallMainWindowLinks();
  InstallShellServices();
  auto backend = std::make_unique<platform::HeadlessBackend>();
  platform::qt::UseRasterWindows(*backend);
  auto previous = platform::Install(std::move(backend));
  const std::string program = (work / "taluvo").string();
  const char* argv[] = {program.c_str(), parameters.c_str()};
  const int code = ProgramMain(2, argv);
  platform::Install(std::move(previous));
  return code;
}

// One batch analysis of `parameters` in this process, its simplex spread
// seeded with `seed`; returns the report it wrote into work/results. A run
// that ended with a failure code or wrote no report with an rmsd and f/f0
// stops the benchmark (`state` skipped with the reason) and returns an empty
// text: a benchmark never times a run that did not happen.
inline std::string RunBatchOnce(benchmark::State& state, std::uint32_t seed, const fs::path& work,
                                const std::string& parameters) {
  if (state.error_occurred()) return {};
  BatchRandomSeed = seed;
  // A run in this process ends with its exit flags set; the next starts
  // afresh.
  BatchDone = false;
  ExitRequested = false;
  const fs::path report = work / "results" / "ResultParameters.xml";
  const int code = RunProgramOnce(state, work, parameters);
  if (code < 0) return {};
  const std::string xml = ReadAll(report);
  std::string missing;
  if (code != 0)
    missing = "the batch run of " + parameters + " ended with exit code " + std::to_string(code) +
              (BatchStatus.Reason.empty() ? "" : ": " + BatchStatus.Reason);
  else if (XmlNumber(xml, "RMSD") <= 0.0 || XmlNumber(xml, "FrictionalRatio") <= 0.0)
    missing = "the batch run of " + parameters + " wrote no report with an rmsd and f/f0 into " +
              report.parent_path().string();
  if (missing.empty()) return xml;
  state.SkipWithError(missing.c_str());
  return {};
}

// Stops the benchmark unless `report` holds the bundled example's numbers
// to the six decimals the program writes; false when it stopped.
inline bool HasExampleNumbers(benchmark::State& state, const std::string& report) {
  if (state.error_occurred()) return false;
  const double rmsd = XmlNumber(report, "RMSD"), meniscus = XmlNumber(report, "Meniscus"),
               ff0 = XmlNumber(report, "FrictionalRatio");
  if (std::fabs(rmsd - kExampleRmsd) <= 5e-7 && std::fabs(meniscus - kExampleMeniscus) <= 5e-7 &&
      std::fabs(ff0 - kExampleFf0) <= 5e-7)
    return true;
  char why[192];
  std::snprintf(why, sizeof why,
                "the example's run reported rmsd %.6f, meniscus %.6f, f/f0 %.6f, not %.6f, %.6f, "
                "%.6f",
                rmsd, meniscus, ff0, kExampleRmsd, kExampleMeniscus, kExampleFf0);
  state.SkipWithError(why);
  return false;
}

}  // namespace batch_bench
