// The fit cost cells (bench/cells/cells.tsv): each a whole batch analysis
// in this process, one thread, on the bundled example or on a run of
// bench/tools/CellScans.h (written once into a scratch folder, or read from
// the folder TALUVO_CELL_DATA names, as bench/cells/make-data.sh writes
// it): c(s) by Levenberg-Marquardt and the simplex at noise 5e-3, 1e-4,
// 1e-5 and none, ls-g*(s), the discrete example of the batch reference,
// discrete fits near their data and far from it, and c(s) and a discrete
// fit on 100 scans of 1,000 points. Counters: the Lamm
// solutions the analysis made (the solver's own count, every road's), the
// simulations the report's step text counts, the rmsd and whether the
// report said "converged". The same cells run through any build's batch
// mode by bench/cells/run-cell.sh, which counts the objective's calls and,
// under callgrind, the instructions: the figures to set beside an older
// build's, whose tree has no such benchmark.
//
// Each cell is a process's worth of work: run them side by side with
// --benchmark_filter to save time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tools/CellScans.h"
#include "BatchBenchSupport.h"
#include "state/LammGridSolutions.h"

namespace fs = std::filesystem;
using namespace batch_bench;

namespace {

struct Cell {
  std::string name, parameterFile, dataSet, scans, model, algorithm;
};

fs::path CellsFolder() {
  return fs::path(TALUVO_SOURCE_DIR) / "bench" / "cells";
}

std::vector<Cell> ReadCells() {
  std::vector<Cell> cells;
  std::ifstream in(CellsFolder() / "cells.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    if (fields.size() == 6)
      cells.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  }
  return cells;
}

// The folder of the cell's data set (under work for the example), written
// on first use where TALUVO_CELL_DATA names none.
fs::path DataFolder(const std::string& set, const fs::path& work) {
  // The program writes beside the scans it loads: the example's are copied.
  if (set == "example") {
    fs::create_directories(work / "data");
    for (const auto& entry : fs::directory_iterator(ExampleRun()))
      if (entry.path().extension() == ".RA1")
        fs::copy_file(entry.path(), work / "data" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    return work / "data";
  }
  const char* given = std::getenv("TALUVO_CELL_DATA");
  const fs::path root =
      given != nullptr ? fs::path(given) : fs::temp_directory_path() / "taluvo-cell-data";
  for (const auto& [name, run] : cell_scans::CellRuns())
    if (name == set && !fs::exists(root / name)) cell_scans::WriteRun(root / name, run);
  return root / set;
}

std::string Substituted(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at; (at = text.find(key)) != std::string::npos;)
    text.replace(at, key.size(), value);
  return text;
}

// The parameter file of the cell, as run-cell.sh writes it.
std::string CellParameters(const Cell& c, const fs::path& work) {
  std::string text = ReadAll(CellsFolder() / c.parameterFile);
  std::string s, d, conc;
  if (const std::size_t a = c.model.find(':'); a != std::string::npos) {
    const std::size_t b = c.model.find(':', a + 1);
    s = c.model.substr(0, a);
    d = c.model.substr(a + 1, b - a - 1);
    conc = c.model.substr(b + 1);
  }
  text = Substituted(text, "@OUT@", (work / "results").string());
  text = Substituted(text, "@DATA@", DataFolder(c.dataSet, work).string());
  text = Substituted(text, "@SCANS@", c.scans);
  text = Substituted(text, "@MODEL@", c.model);
  text = Substituted(text, "@ALGORITHM@", c.algorithm);
  text = Substituted(text, "@S@", s);
  text = Substituted(text, "@D@", d);
  return Substituted(text, "@C@", conc);
}

// The first number after "sim #" in the report's step text; -1 without one.
double StepTextSimulations(const std::string& report) {
  const std::string text = XmlText(report, "FittingStepsText");
  const std::size_t at = text.find("sim #");
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 5);
}

void BM_FitCostCell(benchmark::State& state, const Cell& cell) {
  const fs::path work = fs::temp_directory_path() / ("taluvo-fit-cost-" + cell.name);
  fs::remove_all(work);
  fs::create_directories(work / "results");
  const fs::path parameters = work / "parameters.txt";
  std::ofstream(parameters) << CellParameters(cell, work);
  std::string report;
  std::uint64_t solutions = 0;
  for (auto _ : state) {
    BatchRandomSeed = 1;
    BatchDone = false;
    ExitRequested = false;
    const std::uint64_t before = LammGridSolutions.load();
    const int code = RunProgramOnce(state, work, parameters.string());
    if (code < 0) break;
    solutions = LammGridSolutions.load() - before;
    report = ReadAll(work / "results" / "ResultParameters.xml");
    // Exit 8 (not converged) is a verdict, not a failure of the run.
    if ((code != 0 && code != 8) || XmlNumber(report, "RMSD") <= 0.0) {
      const std::string why = "the cell " + cell.name + " ended with exit code " +
                              std::to_string(code) + " or wrote no rmsd";
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.counters["lamm_solutions"] = static_cast<double>(solutions);
  state.counters["simulations"] = StepTextSimulations(report);
  state.counters["rmsd"] = XmlNumber(report, "RMSD");
  state.counters["converged"] = XmlText(report, "FitConvergence") == "converged" ? 1.0 : 0.0;
  fs::remove_all(work);
}

// Registered from the table before Google Benchmark's main runs.
const bool kRegistered = [] {
  for (const Cell& cell : ReadCells())
    benchmark::RegisterBenchmark(("BM_FitCostCell/" + cell.name).c_str(), BM_FitCostCell, cell)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  return true;
}();

}  // namespace
