// The velocity runs the fit cost cells fit (bench/cells/): species of f/f0
// 1.25 at the loadings given, solved by the Lamm solver on a fine fixed
// grid, with time- and radial-invariant offsets and Gaussian noise of the
// level given (0: none; the files' seven digits then leave a rounding of
// some 1e-7). Meniscus 5.9 cm, bottom 7.2 cm, radii from 5.95 cm (every
// 0.003 cm unless the run says otherwise), 20 degrees, scans from 600 s
// (every 400 s unless the run says otherwise). Written by the same
// arguments, the files are the same (the noise has a fixed seed), so that
// two builds measured on them fit the same data.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/distributions/SyntheticVelocityData.h"

namespace cell_scans {

// s (S) and D (cm^2/s) of a compact particle of frictional ratio ff0 in
// water at 20 C: M from s through the Svedberg and Stokes laws, then D.
inline synthetic_velocity::Species CompactParticle(double s, double ff0, double loading) {
  const double R = 8.314462e7, T = 293.15, NA = 6.02214e23, pi = 3.14159265358979;
  const double eta = 0.01002, rho = 0.99823, vbar = 0.73;
  const double buoyancy = 1.0 - vbar * rho;
  const double sphere = 6.0 * pi * eta * std::cbrt(3.0 * vbar / (4.0 * pi * NA));
  const double M = std::pow(s * 1e-13 * NA * ff0 * sphere / buoyancy, 1.5);
  return {s, R * T * s * 1e-13 / (M * buoyancy), loading};
}

struct Run {
  int Scans = 45, Points = 400;
  double Noise = 1e-4;
  float Rpm = 55000.0f;
  // s (S) and loading of each species.
  std::vector<std::pair<double, double>> Species;
  // cm between radii and s between scans: a run of more scans or points
  // samples the boundary more densely rather than running past the bottom
  // or on after the boundary has left the radii.
  double RadialStep = 0.003, Interval = 400.0;
};

// Writes the scans of d as absorbance files 00001.RA1, 00002.RA1, ... into
// folder (made), each signal with `digits` digits after the point; false
// where a file could not be written.
inline bool WriteScans(const std::filesystem::path& folder, const synthetic_velocity::Experiment& e,
                       const synthetic_velocity::Data& d, const char* description, int digits) {
  std::filesystem::create_directories(folder);
  for (int j = 1; j <= e.Scans; ++j) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.RA1", j);
    std::ofstream out(folder / name);
    const ScanHeader& h = d.Headers[j];
    char line[128];
    std::snprintf(line, sizeof line, "R 1 20.0 %.0f %.0f %.4e 280 0\n", static_cast<double>(e.Rpm),
                  h.Time, h.Omega2t);
    out << "[T OK]" << description << "\n" << line;
    for (int k = 1; k <= e.Points; ++k) {
      std::snprintf(line, sizeof line, "%9.4f  %.*e   0.00000e+00 \n",
                    static_cast<double>(d.Radii[k]), digits, d.Signal[j][k]);
      out << line;
    }
    if (!out) return false;
  }
  return true;
}

// Writes the run as 00001.RA1, 00002.RA1, ... into folder (made); false
// where a file could not be written.
inline bool WriteRun(const std::filesystem::path& folder, const Run& run) {
  synthetic_velocity::Experiment e;
  e.Meniscus = 5.9;
  e.Bottom = 7.2;
  e.FirstRadius = 5.95;
  e.RadialStep = run.RadialStep;
  e.Scans = run.Scans;
  e.Points = run.Points;
  e.NoiseSd = run.Noise;
  e.Rpm = run.Rpm;
  e.FirstTime = 600.0;
  e.Interval = run.Interval;
  e.Seed = 2026u;
  std::vector<synthetic_velocity::Species> mixture;
  for (const auto& [s, loading] : run.Species) mixture.push_back(CompactParticle(s, 1.25, loading));
  const synthetic_velocity::Data d = synthetic_velocity::MakeData(e, mixture);
  return WriteScans(folder, e, d, "cost cell run", 6);
}

// The data sets the cells name (cells.tsv), "example" aside.
inline std::vector<std::pair<std::string, Run>> CellRuns() {
  std::vector<std::pair<std::string, Run>> runs;
  for (const char* noise : {"5e-3", "1e-4", "1e-5", "0"})
    runs.push_back(
        {std::string("one-") + noise, {45, 400, std::stod(noise), 55000.0f, {{3.0, 0.8}}}});
  runs.push_back({"three-1e-4", {45, 400, 1e-4, 55000.0f, {{2.0, 0.3}, {4.5, 0.5}, {7.5, 0.2}}}});
  // A large run, for what a fit's cost and memory do as the data grow: 100
  // scans of 1,000 points, radii every 0.001 cm (to 6.949 cm) and scans every
  // 150 s (to 15,450 s, the boundary still inside the radii). The radii lie
  // on the program's default radial resolution, the step of the grid the
  // time-invariant noise is fitted on: at a step of 0.0012 cm the noise's
  // random part per radius cannot be taken out and the fits' rmsd stands
  // 1.26 times the noise.
  runs.push_back({"one-5e-3-100x1000", {100, 1000, 5e-3, 55000.0f, {{3.0, 0.8}}, 0.001, 150.0}});
  return runs;
}

}  // namespace cell_scans
