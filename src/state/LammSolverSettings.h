#pragma once
// The numerical settings of the Lamm equation solvers, edited in the dialog
// "Numerical Control of Lamm Equation Solution" and kept as defaults in the
// Lamm preference file of the installation folder. Program-wide; callers copy
// them into a solver's numerics, output and rotor-speed set-up before a run.
// The comments give the dialog's label of each value. The two ways of
// treating the rotor's acceleration (scan times from omega^2 t, or a
// simulated ramp) and the acceleration check belong to the loaded scan set
// (ScanDataSet.TimesFromW2t, RampRotorSpeed, CheckRotorAcceleration).

struct LammSolverSettingsRecord {
  // Radial grid.
  int MinGridSize = 75;             // "lower limit" of the number of grid points
  int MaxGridSize = 2000;           // "upper limit"
  float PointsPerSigma = 5.0f;      // "points per sigma" of the diffusion spread
  int DefaultLammGridSize = 1000;   // "default FE grid size"
  int LammGridSize = 1000;          // grid points in use; model commands restore the default
  bool OptimizeGridSpacing = true;  // "optimize time-invariant grid spacing"
  bool AutoGridSize = true;         // "automatic dynamic grid size"

  // Back-diffusion from the cell end.
  double BackDiffusionLevel = 1e-4;  // "level": equilibrium concentration at the fit limit
  bool BackDiffusionShutOff = true;  // "shut off back-diffusion"

  // Dynamic truncation of the depleted region.
  bool DynamicTruncation = true;  // "dynamically truncate grid"
  double TruncationThreshold =
      1e-6;  // its threshold, a power of ten (the dialog shows the exponent)

  // Time stepping.
  bool FixedTimeStep = false;          // "fix Lamm Eq. simulation timestep"
  double MaxChangePerStep = 1.0;       // "max dc/c"
  double TimeStepIncreaseLimit = 1.0;  // limit of the relative increase of the time step

  // Choice of the finite-element algorithm. After every edit exactly one of
  // FixedGrid and MovingFrame is set.
  bool AutomaticAlgorithm = true;          // "automatic finite element algorithm"
  bool FixedGrid = false;                  // "Claverie algorithm"
  bool MovingFrame = true;                 // "moving hat algorithm"
  bool AutoSGrid = true;                   // "automatic s_grid"
  double AutoSGridValue = 0.0;             // its value, S (sign chooses the first frame interval)
  float SwitchThreshold = 5.0f;            // "normalized s for automatic change", S at 30000 rpm
  float SwitchThresholdOptimized = 60.0f;  // "when optimized"

  // Finite resolution of absorbance scans.
  // "simulate time resolution": scan times corrected for the finite scan
  // time (the loader switches it off for fluorescence data).
  bool ScanTimeCorrectionOn = false;
  float ScanVelocity = 2.43f;            // "scan velocity (cm/min)"
  bool RadialResolutionOn = false;       // "simulate radial resolution"
  float RadialResolutionRange = 0.008f;  // "radial range of convolution (cm)", cm

  // Speed schedules.
  double VariableSpeedDShutOff = 10.0;  // "Variable Speed D shut off at x-fold grid dist"

  // Run state shared with the loaders and the data operations.
  bool LammRunning = false;             // a Lamm computation is running
  bool InitialDataIsFirstScan = false;  // the initial data stand for the first scan
  // The simulation goes on after the last scan until the profile stops
  // changing (or 1e8 s), and that profile becomes the last scan's model:
  // the equilibrium that the velocity run is heading for. Off at start.
  bool SimulatePastLastScan = false;
  // A model solved finer than the settings to measure or refine its error:
  // how many times MaxChangePerStep was divided from the user's value (1
  // for the user's own settings). The solvers whose step the grid already
  // shortens read it to keep the step the user's setting asks on the finer
  // grid.
  double StepRefinement = 1.0;

  bool operator==(const LammSolverSettingsRecord&) const = default;
};

extern LammSolverSettingsRecord LammSolverSettings;

// The smallest radial grid the settings may ask for: below it a finite-element
// solution has too few elements to carry a boundary, and zero or negative
// counts would leave the solvers without a grid. The optimised grid never
// makes fewer points either.
inline constexpr int MinimumLammGridSize = 50;
// The largest radial grid an entry or a restored analysis may ask for: far
// beyond what any cell needs (the automatic grid stays below a few
// thousand points), while every array of a simulation is sized by it (1e9
// would allocate without end).
inline constexpr int MostLammGridSize = 100000;
// The fewest grid points per boundary width (diffusion spread) that still
// give an automatic grid size; zero or negative would give an empty grid.
inline constexpr float MinimumPointsPerSigma = 1.0f;

// Brings the grid settings into their sensible ranges, whatever a damaged
// preference file or an entry put there: grid sizes and the dynamic lower
// limit at least MinimumLammGridSize, the upper limit not below the lower,
// points per sigma at least MinimumPointsPerSigma (a value that is not a
// number becomes the default). Returns true when something was changed.
bool EnforceLammGridMinimums(LammSolverSettingsRecord& settings);

// Held while a Run or Fit computes: the engines and the automatic choice of
// the finite-element method set what their run needs (a fixed time step,
// the grid's own s, the method), and that belongs to the run, not to the
// next one, which would otherwise solve the same model another way. The
// settings as the user left them come back when the hold ends, on any road;
// the grid size in use and the run state stay as the run left them, since
// the simulation arrays are sized by them. Holds nest: the outermost one
// keeps the user's settings.
class UserSolverSettingsHold {
 public:
  UserSolverSettingsHold();
  ~UserSolverSettingsHold();
  UserSolverSettingsHold(const UserSolverSettingsHold&) = delete;
  UserSolverSettingsHold& operator=(const UserSolverSettingsHold&) = delete;

 private:
  const LammSolverSettingsRecord saved_;
  const bool outermost_;
};

// The solver settings as the user left them: those the outermost hold
// keeps while a Run or Fit computes, else LammSolverSettings. What is kept
// for the user (the saved analysis) is written from these, never from what
// a run set for itself.
const LammSolverSettingsRecord& UserLammSolverSettings();
