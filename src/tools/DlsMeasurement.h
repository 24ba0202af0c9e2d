#pragma once
// One light-scattering measurement as an instrument's export gives it,
// before it is written as a DLS data file: what every export reader makes
// and every importer writes.

#include <string>
#include <vector>

#include "data/DlsDataFile.h"

// The settings an export may lack, in the units of the DLS record.
struct DlsMeasurementSettings {
  float refractiveIndex = 1.333f;
  float viscosity = 0.01002f;  // poise
  float wavelength = 0;        // m
  float angle = 90;            // degrees
  float temperature = 20;      // C
  float time = 0;              // s
  float countRate = 1.0f;      // Hz
};

// One measurement as read, before it is written.
struct DlsMeasurement {
  std::vector<float> lags;    // s
  std::vector<float> values;  // g(2)-1
  DlsRecord record;
  std::string title;
};

// The most correlator channels an import takes; a channel count the user
// gives lies in 1 to this.
inline constexpr int MostDlsChannels = 1000;
