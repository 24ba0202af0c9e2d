/*
 * Simulates how a mixture approaches sedimentation equilibrium and finds the first scan close
 * enough to it. SetSystem must come first: it sizes the arrays, builds the scan headers and
 * computes the equilibrium profile. Starting profiles, speed steps and a time scale are optional
 * and must be in place before SimulateAll, which fills one set of scans per species and adds them,
 * weighted by concentration, into TotalScans. EvaluateApproach then compares those totals with
 * EquilibriumProfile inside the fit limits. A refusal noted by SetSystem keeps the solver from
 * running in the later calls.
 */
#include "equilibrium/ApproachToEqSim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "data/CRotorSpeedProfile.h"
#include "data/ScanDataSet.h"
#include "equilibrium/TimeToEqParameters.h"
#include "lamm/CLammIdeal.h"
#include "lamm/LammLists.h"
#include "models/GlobalLammState.h"
#include "models/LammSolverSetup.h"
#include "models/SimulationErrors.h"
#include "numerics/Resampling.h"
#include "state/ModelSelection.h"
#include "ui/Boxes.h"

namespace {

// Grid-size bounds are half and twice the sim's grid parameter; the
// planner's own resolution of the boundary and back-diffusion cut-off.
constexpr float kPlannerPointsPerSigma = 5.0f;
constexpr double kPlannerBackDiffusionLevel = 1e-8;
// The longest simulation planned, in scans (at one every half hour, 208 days).
constexpr int kMostPlannedScans = 10000;

// Both the starting-profile runs and the main run are configured here, so that they share grid and
// cut-off settings.
void ConfigureSolver(CLammIdeal& solver, const CApproachToEqSim& sim, double s, double D) {
  solver.SetIdealModel();
  solver.SetParameters(s, D, sim.Meniscus, sim.Bottom, 1.0, sim.FitLeftLimit, sim.FitRightLimit);
  ApplyLammSolverSettings(solver, 1.0f);
  // The planner's own values are assigned after the general settings so that they prevail over
  // whatever those set.
  solver.MinGridSize = sim.GridParameter / 2;
  solver.MaxGridSize = 2 * sim.GridParameter;
  solver.PointsPerSigma = kPlannerPointsPerSigma;
  solver.ForceBackDiffusionCut = 0;
  // The planned run's bottom is the cell's, whatever a fit does with it.
  solver.LeastFittedBottom = 0.0;
  solver.BackDiffusionLevel = kPlannerBackDiffusionLevel;
  // The planned run starts from rest: its scans carry the ramp.
  solver.SimulateAcceleration = 1;
}

// The planner's runs and its equilibrium profile are those of a sector cell.
// With another cell model selected the solver would refuse every run with
// its own words; the planner says instead what it cannot do, once.
bool RefusedForCellModel() {
  const char* cell = nullptr;
  switch (CurrentGeometry()) {
    case LammGeometry::SectorCell:
      return false;
    case LammGeometry::LinearLamm:
      cell = "linear cell";
      break;
    case LammGeometry::ExternalLoading:
      cell = "external loading cell";
      break;
    case LammGeometry::Geometry282:
      cell = "cell of model 282";
      break;
    case LammGeometry::LinearForceElectrophoresis:
      cell = "electrophoresis column";
      break;
  }
  ErrorBox(std::string("the approach to equilibrium is simulated in a sector-shaped cell only, "
                       "not in the selected model's ") +
           cell + ": select a sector-cell model to plan the run");
  return true;
}

}  // namespace

// Equilibrium concentration at r for a column loaded uniformly at 1. The scale factor conserves
// mass: the integral of the result times r dr from m to b is (b^2 - m^2)/2, as for the uniform
// load. For x = 1 the profile runs from 0.582 at the meniscus to 1.582 at the bottom.
double UnitEquilibriumProfile(double sigma, double m, double b, double r) {
  const double x = sigma * (b * b - m * m);
  // x / (1 - e^-x) tends to 1 as x -> 0; expm1 keeps it accurate there.
  const double scale = x == 0.0 ? 1.0 : x / -std::expm1(-x);
  // Measuring the exponent from the bottom keeps it at or below 0 inside the column for sigma >=
  // 0, so that a large sigma cannot overflow the exponential there.
  return scale * std::exp(sigma * (r * r - b * b));
}

CApproachToEqSim::CApproachToEqSim() = default;
CApproachToEqSim::~CApproachToEqSim() = default;

// Fills the time, ramp and omega^2 t fields of a header for a scan at t seconds after the start.
// The caller must have put the full speed into h.Rpm, because it is replaced only when the scan
// falls within the ramp.
void CApproachToEqSim::SetRampHeaderTimes(ScanHeader& h, double t, float rpm) {
  h.RampAcceleration = kPlannerAcceleration;
  h.Time = h.RecordedTime = t;
  double ramp = rpm / kPlannerAcceleration;
  if (t >= ramp) {
    // The ramp at constant acceleration contributes a third of omega^2 at
    // full speed over its length.
    h.Omega2t =
        kOmegaPerRpmSquared * rpm * rpm * (t - ramp) + kOmegaPerRpmSquared * rpm * rpm * ramp / 3.0;
  } else {
    // The scan is taken while the rotor still accelerates: the ramp so far is only t long. Rpm
    // must be set before Omega2t, which squares it. Halfway up the ramp, Omega2t is 1/24 of
    // full-speed omega^2 times the whole ramp time, against 1/3 at its end, where both branches
    // agree.
    ramp = t;
    h.Rpm = static_cast<float>(kPlannerAcceleration * t);
    h.Omega2t = kOmegaPerRpmSquared * h.Rpm * h.Rpm * t / 3.0;
  }
  h.RampDuration = ramp;
}

// Takes one-based input arrays and copies them. A refusal does not return early: ScanCount stays 0
// and the tables are still sized, so that later loops find them empty rather than unallocated.
bool CApproachToEqSim::SetSystem(platform::WindowHandle window, float maxHours, float bottom,
                                 float meniscus, float fitLimitA, float fitLimitB, int speciesCount,
                                 const float* concentrations, const float* sValues,
                                 const float* dValues, float vbar, float temperatureC,
                                 float rotorSpeed) {
  Window = window;
  // The cell model is checked only here; a model selected afterwards takes effect with the next
  // SetSystem.
  Refused = RefusedForCellModel();
  Bottom = bottom;
  Meniscus = meniscus;
  Vbar = vbar;
  Temperature = temperatureC;
  RotorSpeed = rotorSpeed;
  SpeciesCount = std::max(speciesCount, 0);
  Concentrations.Resize(1, SpeciesCount);
  SValues.Resize(1, SpeciesCount);
  DValues.Resize(1, SpeciesCount);
  for (int j = 1; j <= SpeciesCount; ++j) {
    Concentrations[j] = concentrations[j];
    SValues[j] = sValues[j];
    DValues[j] = dValues[j];
  }

  ScanCount = 0;
  // Scans are counted until the last one reaches or passes the span: with 1800 s between scans,
  // 1.2 hours (4320 s) give 3 scans, the last at 5400 s. The negated comparison below also catches
  // a span that is not a number.
  const double span = static_cast<double>(maxHours) * 3600.0;
  // A span estimated from a species without diffusion or sedimentation is
  // endless: counted scan by scan it never ended.
  if (!Refused && !(span / ScanInterval <= kMostPlannedScans)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the approach to equilibrium cannot be simulated over %g hours (more than %d "
                  "scans): check the s and D of the planned species",
                  static_cast<double>(maxHours), kMostPlannedScans);
    ErrorBox(text);
    Refused = true;
  }
  while (!Refused && span > 0 && static_cast<double>(ScanCount) * ScanInterval < span) ++ScanCount;

  // The limits may come in either order. One outside the column is moved inside it, with a wider
  // margin at the bottom (0.05) than at the meniscus (0.01).
  FitLeftLimit = std::min(fitLimitA, fitLimitB);
  FitRightLimit = std::max(fitLimitA, fitLimitB);
  if (FitLeftLimit < meniscus) FitLeftLimit = meniscus + 0.01f;
  if (FitRightLimit > bottom) FitRightLimit = bottom - 0.05f;

  // The running float sum decides the count, so the last radius may lie a
  // step beyond the bottom.
  PointCount = 1;
  // The running sum sets the count (see above).
  // NOLINTNEXTLINE(cert-flp30-c)
  for (float r = meniscus; r < bottom; r += RadialStep) ++PointCount;
  // Meniscus 6.0, bottom 6.1 and a step of 0.04 give four radii, the last at 6.12. Each is
  // computed from its index, so that rounding does not build up along the grid.
  Radii.Resize(1, PointCount);
  for (int i = 1; i <= PointCount; ++i)
    Radii[i] = meniscus + static_cast<float>(i - 1) * RadialStep;
  // Stays one past the end when no radius exceeds the left limit, which leaves the range from
  // FitFirstIndex to FitLastIndex empty.
  FitFirstIndex = PointCount + 1;
  for (int i = 1; i <= PointCount; ++i)
    if (Radii[i] > FitLeftLimit) {
      FitFirstIndex = i;
      break;
    }
  FitLastIndex = PointCount;
  for (int i = 1; i <= PointCount; ++i)
    if (Radii[i] > FitRightLimit) {
      FitLastIndex = i - 1;
      break;
    }

  // At least one row is kept even without scans.
  TotalScans.Resize(1, std::max(ScanCount, 1), 1, PointCount);
  // Element 0 stays an empty matrix so that species numbers index the vector directly, as in the
  // one-based arrays.
  SpeciesScans.assign(static_cast<std::size_t>(SpeciesCount) + 1, OneBasedMatrix<float>());
  for (int j = 1; j <= SpeciesCount; ++j)
    SpeciesScans[j].Resize(1, std::max(ScanCount, 1), 1, PointCount);
  ScanList.Resize(1, ScanCount);
  for (int k = 1; k <= ScanCount; ++k) ScanList[k] = k;

  ScanHeaders.Resize(1, ScanCount);
  for (int k = 1; k <= ScanCount; ++k) {
    ScanHeader& h = ScanHeaders[k];
    // Starts from a fresh header so that nothing remains from an earlier system.
    h = ScanHeader();
    h.DataType = 'R';
    h.Cell = 1;
    h.Temperature = Temperature;
    h.Rpm = RotorSpeed;
    h.PointCount = PointCount;
    SetRampHeaderTimes(h, static_cast<double>(k) * ScanInterval, RotorSpeed);
  }

  // The species are added into this array, so the sum relies on Resize leaving zeros.
  EquilibriumProfile.Resize(1, PointCount);
  const double omega2 = kOmegaPerRpmSquared * RotorSpeed * RotorSpeed;
  for (int j = 1; j <= SpeciesCount; ++j) {
    // The exponent factor is s omega^2 / (2 D), with 1e-13 turning svedberg into seconds. For
    // omega2 = 1e6, s = 4 and D = 5e-7 it is 0.4 per cm^2.
    const double sigma = omega2 * SValues[j] * 1e-13 / (2.0 * DValues[j]);
    for (int i = 1; i <= PointCount; ++i)
      EquilibriumProfile[i] += static_cast<float>(
          Concentrations[j] * UnitEquilibriumProfile(sigma, Meniscus, Bottom, Radii[i]));
  }
  return !Refused;
}

// Makes one starting profile per species from the first source that applies: profiles passed in, a
// simulated speed history when historyTime is positive, or a computed equilibrium or step. It
// needs the radii and species of SetSystem, and returns false without radii or when the number of
// profiles differs from the number of species.
bool CApproachToEqSim::MakeInitialProfiles(float rotorSpeed, int profileCount, int sourceCount,
                                           const float* sourceRadii,
                                           const float* const* sourceProfiles,
                                           const CRotorSpeedProfile* history, float historyTime,
                                           float stepRadius) {
  if (PointCount < 1) return false;
  if (sourceProfiles != nullptr && profileCount != SpeciesCount) return false;
  InitialScanHeaders.Resize(1, 1);
  ScanHeader& h = InitialScanHeaders[1];
  h = ScanHeader();
  h.DataType = 'R';
  h.Description = "simulated";
  h.Cell = 1;
  h.Temperature = TimeToEqParameters.TemperatureC;
  h.Rpm = rotorSpeed;
  h.PointCount = PointCount;
  h.RampAcceleration = kPlannerAcceleration;
  // With profiles passed in, InitialTime keeps its present value; the other two branches replace
  // it and write the header's times again.
  h.Time = h.RecordedTime = InitialTime;

  InitialProfiles.assign(static_cast<std::size_t>(SpeciesCount) + 1, OneBasedArray<float>());
  if (sourceProfiles != nullptr) {
    for (int j = 1; j <= SpeciesCount; ++j) {
      InitialProfiles[j].Resize(1, PointCount);
      // The source may have its own radii and point count, so each curve is brought onto the
      // planner's grid.
      ResampleCurve(PointCount, Radii.data(), InitialProfiles[j].data(), sourceCount, sourceRadii,
                    sourceProfiles[j]);
    }
  } else if (historyTime > 0) {
    const ScanDataSetRecord& d = ScanDataSet;
    // With scans loaded, the speed of the last one in time order takes the place of the rotorSpeed
    // argument.
    if (d.NFILES > 0) h.Rpm = d.ScanHeaders[d.ScanTimeOrder[d.NFILES]].Rpm;
    InitialTime = historyTime;
    h.Time = h.RecordedTime = InitialTime;
    // The header and the speed profile must be ready before the loop below, because SimulateOne
    // reads both from the object.
    SpeedProfile = std::make_unique<CRotorSpeedProfile>();
    if (history != nullptr && history->VariableSpeed() && history->SpeedStepCount() > 0)
      SpeedProfile->CopyFrom(*history);
    for (int j = 1; j <= SpeciesCount; ++j)
      InitialProfiles[j] = SimulateOne(1.0, SValues[j], DValues[j]);
  } else {
    // A step at or before the first radius asks for the equilibrium profile instead. Neither
    // profile is simulated: 100000 s and 1 s are only the times written into the header.
    const bool equilibrium = stepRadius <= Radii[1];
    InitialTime = equilibrium ? 100000.0f : 1.0f;
    h.Time = h.RecordedTime = InitialTime;
    const double omega2 = kOmegaPerRpmSquared * rotorSpeed * rotorSpeed;
    const double m = Meniscus, b = Bottom;
    for (int j = 1; j <= SpeciesCount; ++j) {
      InitialProfiles[j].Resize(1, PointCount);
      const double sigma = omega2 * SValues[j] * 1e-13 / (2.0 * DValues[j]);
      if (equilibrium) {
        for (int i = 1; i <= PointCount; ++i)
          InitialProfiles[j][i] = static_cast<float>(UnitEquilibriumProfile(sigma, m, b, Radii[i]));
        continue;
      }
      int step = 1;
      for (int i = 1; i <= PointCount; ++i)
        if (Radii[i] > stepRadius) {
          step = i;
          break;
        }
      // The plateau height: the equilibrium constant of the whole column
      // over that of the column below the step.
      const double rs = Radii[step];
      // Evaluated at r = b, the exponential is 1 and only the scale factor remains. The ratio of
      // the two goes from 1 at small sigma to (b^2 - m^2)/(b^2 - rs^2) at large sigma: 13/6.75 =
      // 1.93 for m = 6, rs = 6.5 and b = 7.
      const double whole = UnitEquilibriumProfile(sigma, m, b, b);
      const double below = UnitEquilibriumProfile(sigma, rs, b, b);
      const float height = static_cast<float>(whole / below);
      for (int i = 1; i <= PointCount; ++i) InitialProfiles[j][i] = i < step ? 0.0f : height;
      // Softens the jump over three points, after the plain step has been filled in: for step =
      // 40, points 39, 40 and 41 get 0.2, 0.5 and 0.8 of the height. The tests keep the neighbours
      // inside the array.
      if (step > 1) InitialProfiles[j][step - 1] = 0.2f * height;
      InitialProfiles[j][step] = 0.5f * height;
      if (step < PointCount) InitialProfiles[j][step + 1] = 0.8f * height;
    }
  }
  HasInitialProfiles = true;
  // Comes last because it needs the final time and speed of whichever branch ran. The speed is
  // passed by value, so the header's Rpm may be lowered when InitialTime falls within the ramp.
  SetRampHeaderTimes(h, InitialTime, h.Rpm);
  return true;
}

// Runs one species to the single scan described by InitialScanHeaders and returns its profile
// times c0. That header must therefore be filled first. When the system was refused, no solver is
// made and code 0 is reported.
OneBasedArray<float> CApproachToEqSim::SimulateOne(double c0, double s, double D) {
  OneBasedMatrix<float> scan(1, 1, 1, PointCount);
  OneBasedArray<std::int32_t> list(1, 1);
  list[1] = 1;
  // The flags are global, so they are cleared before the run to keep an earlier failure from being
  // taken for this one's.
  GlobalLammRun.DiscretizationError = 0;
  GlobalLammRun.TridiagError = 0;
  int code = 0;
  if (!Refused) {
    CLammIdeal solver;
    ConfigureSolver(solver, *this, s, D);
    solver.SetOutput(Window, nullptr, InitialScanHeaders.data(), scan.get(), Radii.data(),
                     PointCount, nullptr, nullptr, 0, list.data(), 1, 1, 0, 0, 0, 0.0f, 0, 0.0f, 0);
    if (SpeedProfile && SpeedProfile->VariableSpeed())
      solver.SetRotorSpeedProfile(SpeedProfile.get(), 0.0);
    code = solver.Solve();
  }
  ReportSimulationError(Window, code);
  OneBasedArray<float> result(1, PointCount);
  for (int i = 1; i <= PointCount; ++i) result[i] = static_cast<float>(c0 * scan[1][i]);
  return result;
}

// Copies a one-based schedule and returns the mode unchanged. A count of zero or less empties the
// schedule and switches it off.
int CApproachToEqSim::SetSpeedSteps(int count, const float* start, const float* rpm,
                                    const float* acceleration, int mode) {
  StepCount = std::max(count, 0);
  StepStart.Resize(1, StepCount);
  StepRpm.Resize(1, StepCount);
  StepAcceleration.Resize(1, StepCount);
  for (int i = 1; i <= StepCount; ++i) {
    StepStart[i] = start[i];
    StepRpm[i] = rpm[i];
    StepAcceleration[i] = acceleration[i];
  }
  StepMode = mode;
  HasSpeedSteps = StepCount > 0;
  return mode;
}

// Shortens the part of the run before `end` by `factor`: factor 5 and end 10000 s make it end at
// 2000 s. A factor of 1 or an end that is not positive switches the scaling off.
void CApproachToEqSim::SetTimeScale(float factor, float end) {
  if (factor != 1.0f && end > 0) {
    TimeScaleFactor = factor;
    TimeScaleEnd = end;
    ScaledTimeScaleEnd = end / factor;
    TimeScaleOn = true;
  } else {
    TimeScaleOn = false;
  }
}

// Reads the shared planner parameters, not this object, so it can be true before any profiles
// exist; SimulateAll therefore also tests HasInitialProfiles.
bool CApproachToEqSim::InitialProfileMode() {
  const TimeToEqParametersRecord& p = TimeToEqParameters;
  return p.HistoryMode || p.InitialEqRpm > 0 || p.InitialStep > p.ColumnMeniscus;
}

bool CApproachToEqSim::SimulateAll() {
  // Refused when the system was set: the box has said why.
  if (Refused) {
    // No solver has run to supply a code, so one is set here; a positive value counts as failure.
    SolverError = 4;
    return false;
  }
  // The solver reads the scan headers and speed steps, so they must be compressed before it is set
  // up. No return lies between here and RestoreTimes, which keeps the two calls paired.
  if (TimeScaleOn) CompressTimes();
  SolverError = 0;
  GlobalLammRun.DiscretizationError = 0;
  GlobalLammRun.TridiagError = 0;
  if (SpeciesCount >= 1 && ScanCount >= 1) {
    // The table holds the row pointers of the species' own matrices, so the solver's results land
    // in SpeciesScans without a further copy.
    OneBasedArray<float**> outputs(1, SpeciesCount);
    for (int j = 1; j <= SpeciesCount; ++j) outputs[j] = SpeciesScans[j].get();
    CLammIdeal solver;
    // Set up with the first species; the list runs below receive the s and D values of all
    // species.
    ConfigureSolver(solver, *this, SValues[1], DValues[1]);
    solver.SetOutput(Window, nullptr, ScanHeaders.data(), SpeciesScans[1].get(), Radii.data(),
                     PointCount, nullptr, nullptr, 0, ScanList.data(), ScanCount, 1, 0, 0, 0, 0.0f,
                     0, 0.0f, 0);
    // If loading the first profile fails, a box says so and the run still goes ahead.
    const bool initialMode = InitialProfileMode() && HasInitialProfiles;
    if (initialMode &&
        !solver.SetInitialProfile(PointCount, Radii.data(), InitialProfiles[1].data()))
      ErrorBox("\n\aAttention: error loading initial distribution to CLammIdeal");
    if (HasSpeedSteps)
      solver.LoadSpeedSchedule(StepCount, StepStart.data(), StepRpm.data(), StepAcceleration.data(),
                               StepMode);
    if (initialMode) {
      OneBasedArray<float*> profiles(1, SpeciesCount);
      for (int j = 1; j <= SpeciesCount; ++j) profiles[j] = InitialProfiles[j].data();
      SolverError = CLRunMTListInitialProfilesConst(
          solver, SpeciesCount, SValues.data(), DValues.data(), Vbar, outputs.data(), Radii.data(),
          PointCount, nullptr, nullptr, PointCount, Radii.data(), profiles.data());
    } else {
      SolverError = CLRunMTListConst(solver, SpeciesCount, SValues.data(), DValues.data(), Vbar,
                                     outputs.data(), Radii.data(), PointCount, nullptr, nullptr);
    }
    ReportSimulationError(Window, SolverError);
  }
  // Scans hold each species at unit loading, so concentrations enter only here. The totals are
  // formed even after a solver error; the return value tells the caller.
  for (int k = 1; k <= ScanCount; ++k)
    for (int i = 1; i <= PointCount; ++i) {
      double total = 0.0;
      for (int j = 1; j <= SpeciesCount; ++j) total += Concentrations[j] * SpeciesScans[j][k][i];
      TotalScans[k][i] = static_cast<float>(total);
    }
  if (TimeScaleOn) RestoreTimes();
  return SolverError <= 0;
}

// Moves the schedule onto the shortened time axis. With factor 5 and end 10000 s, a scan at 5000 s
// moves to 1000 s, and one at 12000 s is shifted by -8000 s to 4000 s. Both rules send 10000 s to
// 2000 s, so the order of scans is kept.
void CApproachToEqSim::CompressTimes() {
  const double shift = ScaledTimeScaleEnd - TimeScaleEnd;
  for (int k = 1; k <= ScanCount; ++k) {
    ScanHeader& h = ScanHeaders[k];
    if (h.Time >= TimeScaleEnd) {
      h.Time += shift;
      h.RecordedTime += shift;
      // The time removed is taken off at the header's own speed, so Omega2t falls by omega^2 times
      // the shift's length.
      h.Omega2t += shift * h.Rpm * h.Rpm * kOmegaPerRpmSquared;
    } else {
      // Acceleration grows by the factor by which time shrinks, so the rotor has the same speed at
      // corresponding moments.
      h.RampAcceleration *= TimeScaleFactor;
      h.Time /= TimeScaleFactor;
      h.RecordedTime /= TimeScaleFactor;
      h.RampDuration /= TimeScaleFactor;
      h.Omega2t /= TimeScaleFactor;
    }
  }
  for (int i = 1; HasSpeedSteps && i <= StepCount; ++i) {
    // Step starts follow the same two rules as the scans, which keeps each step in place among
    // them.
    if (StepStart[i] >= TimeScaleEnd) {
      StepStart[i] += static_cast<float>(shift);
    } else {
      StepStart[i] /= TimeScaleFactor;
      StepAcceleration[i] *= TimeScaleFactor;
    }
  }
}

// Undoes CompressTimes up to rounding. Times are still compressed here, so they are compared with
// ScaledTimeScaleEnd: for the same numbers, 4000 s goes back to 12000 s and 1000 s to 5000 s. The
// scale settings must not change between the two calls.
void CApproachToEqSim::RestoreTimes() {
  const double shift = ScaledTimeScaleEnd - TimeScaleEnd;
  for (int k = 1; k <= ScanCount; ++k) {
    ScanHeader& h = ScanHeaders[k];
    if (h.Time >= ScaledTimeScaleEnd) {
      h.Time -= shift;
      h.RecordedTime -= shift;
      h.Omega2t -= shift * h.Rpm * h.Rpm * kOmegaPerRpmSquared;
    } else {
      h.RampAcceleration /= TimeScaleFactor;
      h.Time *= TimeScaleFactor;
      h.RecordedTime *= TimeScaleFactor;
      h.RampDuration *= TimeScaleFactor;
      h.Omega2t *= TimeScaleFactor;
    }
  }
  for (int i = 1; HasSpeedSteps && i <= StepCount; ++i) {
    if (StepStart[i] >= ScaledTimeScaleEnd) {
      StepStart[i] -= static_cast<float>(shift);
    } else {
      StepStart[i] *= TimeScaleFactor;
      StepAcceleration[i] /= TimeScaleFactor;
    }
  }
}

// Integral of the curve times r dr, exact for straight lines between points. It needs evenly
// spaced radii, because the width comes from the first two. The end points carry half hats, hence
// their own weights: two points at 6 and 7 with value 1 give 19/6 + 20/6 = 6.5, which is (49 -
// 36)/2. Fewer than two points give 0.
double CApproachToEqSim::RadialIntegral(const float* values) const {
  if (values == nullptr || PointCount < 2) return 0.0;
  const double h = static_cast<double>(Radii[2]) - Radii[1];
  double sum = h / 6.0 * (3.0 * Radii[1] + h) * values[1];
  for (int i = 2; i <= PointCount - 1; ++i) sum += h * Radii[i] * values[i];
  sum += h / 6.0 * (3.0 * Radii[PointCount] - h) * values[PointCount];
  return sum;
}

// Measures each scan's distance from equilibrium and picks the time at which the rmsd first drops
// below its threshold. It works on TotalScans, so SimulateAll must have run.
void CApproachToEqSim::EvaluateApproach(float rmsdThreshold, float maxDevThreshold) {
  RmsdThreshold = rmsdThreshold;
  MaxDevThreshold = maxDevThreshold;
  ScanTimes.Resize(1, ScanCount);
  ScanHours.Resize(1, ScanCount);
  MaxDeviation.Resize(1, ScanCount);
  Rmsd.Resize(1, ScanCount);
  const double equilibriumMass = RadialIntegral(EquilibriumProfile.data());
  // Step loading puts the mass where the step is, not where the uniform
  // loading would: every scan is compared at the equilibrium's mass.
  const bool rescale = TimeToEqParameters.InitialStep > TimeToEqParameters.ColumnMeniscus;
  for (int k = 1; k <= ScanCount; ++k) {
    double f = 1.0;
    if (rescale) {
      const double mass = RadialIntegral(TotalScans[k]);
      // A scan without mass keeps the factor 1 instead of dividing by zero.
      if (mass != 0.0) f = equilibriumMass / mass;
    }
    ScanTimes[k] = static_cast<float>(ScanHeaders[k].Time);
    ScanHours[k] = ScanTimes[k] / 3600.0f;
    double sum = 0.0, largest = 0.0;
    int n = 0;
    for (int i = 1; i <= PointCount; ++i) {
      // Both limits are exclusive, so points lying exactly on them do not count.
      if (!(Radii[i] > FitLeftLimit && Radii[i] < FitRightLimit)) continue;
      const double e = f * TotalScans[k][i] - EquilibriumProfile[i];
      largest = std::max(largest, std::fabs(e));
      sum += e * e;
      ++n;
    }
    MaxDeviation[k] = static_cast<float>(largest);
    // A fit range without points gives an rmsd of 0.
    Rmsd[k] = n > 0 ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
  }
  // The last scan is the fallback, so the loop need not test it. With a threshold of 0.01, values
  // of 0.02, 0.009 and 0.004 select scan 2. If the last scan is chosen, only its Rmsd tells
  // whether the threshold was reached.
  RmsdScanIndex = ScanCount;
  for (int k = 1; k <= ScanCount - 1; ++k)
    if (Rmsd[k] < rmsdThreshold) {
      RmsdScanIndex = k;
      break;
    }
  // -1 marks a system without scans.
  TimeToRmsd = ScanCount >= 1 ? ScanTimes[RmsdScanIndex] : -1.0f;
}

// Largest ratio, over the scans, of the total to the equilibrium value at the last radius; above 1
// the run overshoots equilibrium there. Returns 0 without points or when the equilibrium value is
// 0, which could not be divided by.
float CApproachToEqSim::BottomOverconcentration() const {
  float largest = 0.0f;
  if (PointCount < 1 || EquilibriumProfile[PointCount] == 0.0f) return largest;
  for (int k = 1; k <= ScanCount; ++k)
    largest = std::max(largest, TotalScans[k][PointCount] / EquilibriumProfile[PointCount]);
  return largest;
}

void CApproachToEqSim::CopyFrom(const CApproachToEqSim* other) {
  // Copying onto itself must stop here: the reset of SpeedProfile below would destroy the source's
  // profile before it is copied.
  if (other == nullptr || other == this) return;
  const CApproachToEqSim& o = *other;
  ScanInterval = o.ScanInterval;
  RadialStep = o.RadialStep;
  ScanCount = o.ScanCount;
  TimeScaleFactor = o.TimeScaleFactor;
  TimeScaleEnd = o.TimeScaleEnd;
  ScaledTimeScaleEnd = o.ScaledTimeScaleEnd;
  TimeScaleOn = o.TimeScaleOn;
  PointCount = o.PointCount;
  FitFirstIndex = o.FitFirstIndex;
  FitLastIndex = o.FitLastIndex;
  Radii = o.Radii;
  EquilibriumProfile = o.EquilibriumProfile;
  TotalScans = o.TotalScans;
  InitialProfiles = o.InitialProfiles;
  HasInitialProfiles = o.HasInitialProfiles;
  SpeciesScans = o.SpeciesScans;
  ScanList = o.ScanList;
  ScanHeaders = o.ScanHeaders;
  InitialScanHeaders = o.InitialScanHeaders;
  // The profile is held by a unique pointer, so this object gets a copy of its own, or none when
  // the source has none.
  SpeedProfile.reset();
  if (o.SpeedProfile) {
    SpeedProfile = std::make_unique<CRotorSpeedProfile>();
    SpeedProfile->CopyFrom(*o.SpeedProfile);
  }
  InitialTime = o.InitialTime;
  Window = o.Window;
  FitLeftLimit = o.FitLeftLimit;
  FitRightLimit = o.FitRightLimit;
  Meniscus = o.Meniscus;
  Bottom = o.Bottom;
  Vbar = o.Vbar;
  Temperature = o.Temperature;
  RotorSpeed = o.RotorSpeed;
  SpeciesCount = o.SpeciesCount;
  Concentrations = o.Concentrations;
  SValues = o.SValues;
  DValues = o.DValues;
  SolverError = o.SolverError;
  GridParameter = o.GridParameter;
  RmsdThreshold = o.RmsdThreshold;
  TimeToRmsd = o.TimeToRmsd;
  MaxDevThreshold = o.MaxDevThreshold;
  ScanTimes = o.ScanTimes;
  ScanHours = o.ScanHours;
  MaxDeviation = o.MaxDeviation;
  Rmsd = o.Rmsd;
  RmsdScanIndex = o.RmsdScanIndex;
  HasSpeedSteps = o.HasSpeedSteps;
  StepCount = o.StepCount;
  StepStart = o.StepStart;
  StepRpm = o.StepRpm;
  StepAcceleration = o.StepAcceleration;
  StepMode = o.StepMode;
  ExponentialParameterization = o.ExponentialParameterization;
  // A source without parameters leaves this object's own values and count as they are.
  if (o.ParameterCount > 0) {
    ParameterValues = o.ParameterValues;
    ParameterCount = o.ParameterCount;
  }
}
