#pragma once
// A Lamm equation solver for tests, written apart from the program's: a
// vertex-centred finite-volume scheme in the sector-shaped cell, with the
// exponentially fitted flux between neighbouring nodes (exact for a constant
// flux between them, so the equilibrium exponential is the scheme's own
// steady state and a boundary never oscillates), and implicit Euler steps
// extrapolated from one step and two half steps (second order in time, the
// difference of the two controlling the step). Constant rotor speed from
// time zero, ideal non-interacting species, reflecting meniscus and bottom.
// Test data made here show where the program's own discretisation errs,
// which data made by the program's solver cannot.

#include <vector>

namespace reference_lamm {

struct Species {
  double S = 0.0;        // sedimentation coefficient in seconds (4.3 S is 4.3e-13)
  double D = 0.0;        // diffusion coefficient in cm^2/s, zero allowed
  double Loading = 1.0;  // uniform concentration at time zero
};

// A step of a rotor speed course, as a speedsteps.txt line holds it: from
// Start the rotor ramps linearly at Rate from the speed before (0 for the
// first step) to Rpm, then holds it.
struct SpeedStep {
  double Start = 0.0;  // s
  double Rpm = 0.0;
  double Rate = 280.0;  // rpm/s
};

struct Cell {
  double Meniscus = 5.9;  // cm
  double Bottom = 7.2;    // cm
  double Rpm = 50000.0;
};

// A rotor speed course; when not empty the rotor follows it instead of
// running at the cell's Rpm from time zero.
using Course = std::vector<SpeedStep>;

struct Numerics {
  int Intervals = 1000;  // uniform intervals between meniscus and bottom
  // Signal() solves on Intervals and twice as many and extrapolates the two
  // (the scheme's error goes as the square of the interval), unless false.
  bool ExtrapolateGrid = true;
  int Levels = 4;           // order in time: implicit Euler over 1..Levels substeps, extrapolated
  double StepError = 5e-7;  // largest last correction of the extrapolation per step, of the loading
  double FirstStep = 1e-2;  // seconds
};

// The angular velocity of a speed in rpm.
double Omega(double rpm);

// The rotor speed (rpm) at time t: the cell's Rpm, or the course's speed.
double RpmAt(const Cell& cell, const Course& course, double t);

// One species' solution at the nodes (node 0 the meniscus, node Intervals
// the bottom) at each time, for a loading of 1.
struct NodeSolution {
  std::vector<double> Radius;  // the nodes
  std::vector<double> Volume;  // each node's share of the sector, per radian and height
  std::vector<std::vector<double>> AtTimes;  // [time][node]
  long Steps = 0;                            // time steps taken (each three solves)
};

// Solves one species for a loading of 1; times in seconds, ascending, not negative.
NodeSolution SolveSpecies(const Cell& cell, double s, double D, const std::vector<double>& times,
                          const Numerics& numerics = {}, const Course& course = {});

// The signal of all species at the given times (seconds) and radii:
// result[time][radius]. Radii outside the cell read 0. With the defaults the
// result is within about 2e-6 of the loading of the converged solution for
// boundaries as sharp as 5 S with 6e-7 cm^2/s at 50,000 rpm (sharper ones
// want more intervals), taking some 0.2 s a species and some 20 scans in a
// sanitized build. A species solved again for the same cell, times, radii,
// numerics and course (any loading) is taken from the last solves kept.
std::vector<std::vector<double>> Signal(const Cell& cell, const std::vector<Species>& species,
                                        const std::vector<double>& times,
                                        const std::vector<double>& radii,
                                        const Numerics& numerics = {}, const Course& course = {});

// A node solution's value at a radius, by cubic interpolation between nodes.
double ValueAt(const NodeSolution& solution, int timeIndex, double radius);

}  // namespace reference_lamm
