#pragma once
// The settings of the discrete fits beside FitControl (the optimiser chosen,
// the simplex's spread, the grid the objective built last, a stop's marks),
// which the objective, the end checks and the displays read as the fit does.

enum class OptimizerChoice { Simplex, SimulatedAnnealing, LevenbergMarquardt };

// Settings of the discrete fits beside FitControl.
struct FitDriverSettingsRecord {
  // Written by the optimiser menu commands and the preferences.
  OptimizerChoice OptimizerKind = OptimizerChoice::Simplex;
  // The partial specific volume floats (only while the inhomogeneous-solvent
  // model is on); it is the apparent vbar while ApparentVbarOn.
  bool VbarFloating = false;
  bool ApparentVbarOn = false;
  float ApparentVbar = 0.73f;
  // Relative spread of a fresh simplex around its first vertex.
  float SimplexRandomization = 0.01f;
  // Tolerance of the simplex runs of a fit and of its error-projection refits.
  static constexpr float SimplexTolerance = 0.0005f;
  // Meniscus and bottom of the radial grid the objective built last (0: none).
  float GridMeniscus = 0.0f;
  float GridBottom = 0.0f;
  // Raised when a fit ends by a key interrupt: the serial fits stop their
  // series, the realtime update of a growing data folder stops.
  bool SerialFitInterrupted = false;
  bool RealtimeUpdateInterrupted = false;
};

extern FitDriverSettingsRecord FitDriverSettings;
