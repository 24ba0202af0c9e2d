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

#include "../../tests/distributions/SyntheticVelocityData.h"
#include "app/batch/BatchRun.h"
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

// s (S) and D (cm^2/s) of a compact particle of frictional ratio ff0 in
// water at 20 C: M from s through the Svedberg and Stokes laws, then D
// (worked out apart from the program's own conversions).
inline synthetic_velocity::Species CompactParticle(double s, double ff0, double loading) {
  const double R = 8.314462e7, T = 293.15, NA = 6.02214e23, pi = 3.14159265358979;
  const double eta = 0.01002, rho = 0.99823, vbar = 0.73;
  const double buoyancy = 1.0 - vbar * rho;
  const double sphere = 6.0 * pi * eta * std::cbrt(3.0 * vbar / (4.0 * pi * NA));
  const double M = std::pow(s * 1e-13 * NA * ff0 * sphere / buoyancy, 1.5);
  return {s, R * T * s * 1e-13 / (M * buoyancy), loading};
}

// The three species at f/f0 1.25 of the benchmarks' own runs, made by the
// Lamm solver as `e` says and written as absorbance scans 00001.RA1 ... into
// folder.
inline void WriteThreeSpeciesRun(const fs::path& folder, const synthetic_velocity::Experiment& e) {
  const synthetic_velocity::Data d = synthetic_velocity::MakeData(
      e, {CompactParticle(3.0, 1.25, 0.5), CompactParticle(5.5, 1.25, 0.3),
          CompactParticle(9.0, 1.25, 0.15)});
  fs::create_directories(folder);
  for (int j = 1; j <= e.Scans; ++j) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.RA1", j);
    std::ofstream out(folder / name);
    const ScanHeader& h = d.Headers[j];
    char line[128];
    std::snprintf(line, sizeof line, "R 1 20.0 50000 %.0f %.4e 280 0\n", h.Time, h.Omega2t);
    out << "[T OK]three species at f/f0 1.25\n" << line;
    for (int k = 1; k <= e.Points; ++k) {
      std::snprintf(line, sizeof line, "%9.4f  %.5e   0.00000e+00 \n",
                    static_cast<double>(d.Radii[k]), d.Signal[j][k]);
      out << line;
    }
  }
}

// One batch analysis of `parameters` in this process, its simplex spread
// seeded with `seed`; returns the report it wrote into work/results.
inline std::string RunBatchOnce(std::uint32_t seed, const fs::path& work,
                                const std::string& parameters) {
  BatchRandomSeed = seed;
  // A run in this process ends with its exit flags set; the next starts
  // afresh.
  BatchDone = false;
  ExitRequested = false;
  fs::remove(work / "results" / "ResultParameters.xml");
  auto backend = std::make_unique<platform::HeadlessBackend>();
  platform::qt::UseRasterWindows(*backend);
  auto previous = platform::Install(std::move(backend));
  // What the program's start installs before the window: its window links
  // and the shell's steps, the batch run among them (without them the
  // window's start claims the output folder and runs nothing).
  DropLogLinesBeforeTheWindow();
  InstallMainWindowLinks();
  InstallShellServices();
  const std::string program = (work / "taluvo").string();
  const char* argv[] = {program.c_str(), parameters.c_str()};
  ProgramMain(2, argv);
  platform::Install(std::move(previous));
  return ReadAll(work / "results" / "ResultParameters.xml");
}

}  // namespace batch_bench
