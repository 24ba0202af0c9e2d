#pragma once
// Synthetic sedimentation velocity runs made from the current model: equally
// spaced radii between meniscus and bottom, scans at regular times (after an
// acceleration phase when one is given), the model simulated into them
// (discrete species, or a continuous distribution read from the program's
// distribution file), Gaussian noise added, the scans written as 00001.ra0,
// 00002.ra0, ... into the chosen folder and shown like loaded data.

#include <string>

#include "platform/Platform.h"

struct SyntheticDataRequest {
  bool reuseScans = false;    // simulate over the loaded scans instead of new ones
  float radialStep = 0.001f;  // cm
  float rpm = 50000.0f;
  float acceleration = 200.0f;  // rpm/s; above 0 an acceleration phase, below 0 none
  float noise = 0.0f;           // standard deviation of the added noise
  float interval = 300.0f;      // s between scans
  float firstTime = 0.0f;       // s; 0: the first scan one interval after the start
  int scanCount = 50;
  std::string path;  // a file path in the folder that receives the scans
};

// Why the current meniscus and bottom can hold no generated scans (a
// meniscus at or below 0, a bottom before it), naming the values; empty
// when they can.
std::string SyntheticCellProblem();

// The most a generation makes: scans (each named with five digits), radii
// in a scan, and values in all (radii times scans, each held in five
// arrays). A step of 1e-6 cm made 1.3 million radii in every scan.
inline constexpr int MostGeneratedScans = 10000;
inline constexpr int MostGeneratedRadii = 100000;
inline constexpr double MostGeneratedValues = 2e7;

// Why the request's scans would pass these bounds at the current meniscus
// and bottom (the step positive, the cell sound), naming the values and
// what to enter; empty when they would not.
std::string SyntheticSizeProblem(const SyntheticDataRequest& q);

// Nothing for a scan count below 1. Every other call switches the model to a
// constant initial loading without systematic noise; a radial step that is
// not positive, a cell that SyntheticCellProblem refuses or new scans that
// SyntheticSizeProblem refuses (each with a message) then end it with the
// data set and its folder unchanged. Made scans take the path's folder as
// the set's location (DataFileLocation, FileNameList), as loaded scans take
// theirs. The new scans replace
// the loaded set, of whatever kind; correlation functions' solvent gives way
// to the user's own. A simulation that fails (its message shown, then one
// that nothing was generated) writes no file and leaves no data loaded.
// True when the data set was made and every file written.
bool GenerateSyntheticData(platform::WindowHandle window, const SyntheticDataRequest& request);
