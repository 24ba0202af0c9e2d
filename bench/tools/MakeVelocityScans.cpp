// Writes a sedimentation velocity run like the bundled example but with any
// number of scans, for measuring what a large analysis costs in time and
// memory: 4.3, 6.6 and 10.5 S (f/f0 1.25) at 0.60, 0.18 and 0.05, meniscus
// 5.9 cm, bottom 7.2 cm, radii 5.95 to 7.147 cm every 0.003 cm, 50,000 rpm,
// 20 degrees, scans from 600 s to about 12,300 s (the example's span) in
// whole seconds, noise 0.005 with time- and radial-invariant offsets.
//
//   taluvo_make_scans <folder> <scan count>
//
// The scans are 00001.RA1, 00002.RA1, ... in the folder, which must exist.
//
// The signal is that of the tests' own Lamm solver (tests/support/
// ReferenceLamm.h) on the same radii to its own error of some 1e-4: ten scans
// less that solution and less the offsets leave an rms of 0.0047, the noise
// less the degrees the offsets take.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "data/ScanFileWriter.h"
#include "data/ScanHeader.h"
#include "lamm/CLammIdeal.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/OneBasedArrays.h"
#include "state/Links.h"

namespace {

constexpr double kMeniscus = 5.9, kBottom = 7.2;
constexpr double kFirstRadius = 5.95, kStep = 0.003;
constexpr int kPoints = 400;
constexpr float kRpm = 50000.0f;

void AddSpecies(OneBasedArray<ScanHeader>& headers, OneBasedArray<float>& radii, int scans,
                double s, double amount, std::vector<double>& signal) {
  const float mass = CalculateMff02(static_cast<float>(s), 1.25f);
  const double D = DFromMassAndS(mass, static_cast<float>(s), 20.0f);
  OneBasedMatrix<float> out(1, scans, 1, kPoints);
  CLammIdeal solver;
  solver.SetIdealModel();
  solver.SetParameters(s, D, kMeniscus, kBottom, 1.0, 5.97f, 7.1f);
  solver.SetOutput(nullptr, nullptr, headers.data(), out.get(), radii.data(), kPoints, nullptr,
                   nullptr, 0, nullptr, scans, 1, 0, 1, 0, 2.43f, 0, 0.008f, 0);
  solver.SetNumerics(500, 4000, 10.0f, 0, 1e-4, 1, 1, 1, 1.0f, 0, 0, 0, 1e-6, 1.0, 1, 0, 0, 1.0,
                     0.1, 0.3, 1.0, 2000, 0, 0, 1, 1e-4f, 1e-6, 1, 1.0, 2.0, 5.0, 60.0);
  solver.SetSolvent(293.15, 0.73, 0.99823, 1.0);
  solver.Solve();
  for (int j = 1; j <= scans; ++j)
    for (int k = 1; k <= kPoints; ++k)
      signal[static_cast<std::size_t>((j - 1) * kPoints + k - 1)] += amount * out[j][k];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 2) {
    std::fprintf(stderr, "usage: %s <folder> <scan count of at least 2>\n", argv[0]);
    return 2;
  }
  // Nothing here is wired to a window: a call of a link ends the program
  // rather than leaving a hole in the scans it writes.
  links::SetStrictUnwired(true);
  const std::string folder = argv[1];
  const int scans = std::atoi(argv[2]);
  const double interval = std::floor((12300.0 - 600.0) / (scans - 1));
  const double omega = kRpm * std::numbers::pi / 30.0;
  OneBasedArray<ScanHeader> headers(1, scans);
  for (int j = 1; j <= scans; ++j) {
    ScanHeader& h = headers[j];
    h.Description = "generated run: 4.3 S monomer, 6.6 S dimer, 10.5 S aggregate";
    h.DataType = 'R';
    h.Cell = 1;
    h.Rpm = kRpm;
    h.Temperature = 20.0f;
    h.Wavelength = 280.0f;
    h.Time = h.RecordedTime = 600.0 + (j - 1) * interval;
    h.Omega2t = omega * omega * h.Time;
    h.RampAcceleration = 1e6;
    h.PointCount = kPoints;
  }
  OneBasedArray<float> radii(1, kPoints);
  for (int k = 1; k <= kPoints; ++k) radii[k] = static_cast<float>(kFirstRadius + (k - 1) * kStep);
  std::vector<double> signal(static_cast<std::size_t>(scans) * kPoints, 0.0);
  AddSpecies(headers, radii, scans, 4.3, 0.60, signal);
  AddSpecies(headers, radii, scans, 6.6, 0.18, signal);
  AddSpecies(headers, radii, scans, 10.5, 0.05, signal);

  std::mt19937 random(49u);
  std::normal_distribution<double> gauss(0.0, 0.005);
  std::uniform_real_distribution<double> offset(-0.05, 0.05);
  std::vector<double> ti(kPoints);
  for (double& v : ti) v = offset(random);
  // One-based like radii: the writer reads row[1..kPoints].
  std::vector<float> row(kPoints + 1);
  for (int j = 1; j <= scans; ++j) {
    const double ri = offset(random);
    for (int k = 1; k <= kPoints; ++k)
      row[static_cast<std::size_t>(k)] =
          static_cast<float>(signal[static_cast<std::size_t>((j - 1) * kPoints + k - 1)] +
                             ti[static_cast<std::size_t>(k - 1)] + ri + gauss(random));
    char name[16];
    std::snprintf(name, sizeof name, "/%05d.RA1", j);
    if (!WriteScanFile(folder + name, kPoints, radii.data(), row.data(), nullptr, nullptr, true,
                       headers[j]))
      return 1;
  }
  return 0;
}
