/*
 * Searches for the rotor speed course that brings a simulated column to equilibrium soonest. A
 * parameter vector is turned into speeds at time knots, these into steps the rotor can follow, and
 * the steps are simulated and scored in hours; a restarted simplex, optionally after simulated
 * annealing, minimises that score. Plan, best parameters and last simulation live in
 * TimeToEqParameters, while abort requests and the best score pass through FitControl. Both
 * searches finish by simulating their result again, so that the stored time belongs to the stored
 * parameters. BeginSpeedCoursePlan has to clear the failure count before a plan, and
 * FailedCoursesNote reports it afterwards.
 */
#include "equilibrium/SpeedCourseOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "state/ProgramPaths.h"
#include "data/CRotorSpeedProfile.h"
#include "data/FilePathParts.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/SpeedSeries.h"
#include "equilibrium/ApproachToEqSim.h"
#include "equilibrium/TimeToEqParameters.h"
#include "models/FitDriver.h"
#include "models/NelderMead.h"
#include "models/SimulatedAnnealing.h"
#include "state/FitOutcome.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "numerics/RandomNumbers.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

SpeedPlanningLinksRecord SpeedPlanningLinks;
SpeedOptimizationStateRecord SpeedOptimizationState;

namespace {

// Tolerances of one simplex run, of the annealing steps, and of the
// agreement of two restarts.
constexpr float kSimplexTolerance = 1e-5f;
constexpr float kAnnealTolerance = 0.0005f;
constexpr float kRestartValueTolerance = 1e-5f;
constexpr float kRestartParameterTolerance = 1e-4f;
// Relative spread of a fresh simplex around its first vertex, and the
// absolute spread added where a parameter is near 0.
constexpr float kSimplexSpread = 0.15f;

bool Rounding() {
  return TimeToEqParameters.RpmStep > 1.0f;
}
// Without rounding the step is 1 rpm, which BuildSpeedSteps still uses as the smallest change of
// speed that earns a step.
float RoundingStep() {
  return Rounding() ? TimeToEqParameters.RpmStep : 1.0f;
}

// A temperature of 0 means no annealing; AnnealSpeedCourse relies on this when it calls
// OptimizeSpeedCourse for its closing simplex.
bool AnnealingChosen() {
  return FitDriverSettings.OptimizerKind == OptimizerChoice::SimulatedAnnealing &&
         TimeToEqParameters.RpmStep < 100.0f && FitControl.AnnealTemperature > 0.0f;
}

// A key press ends the optimisation at the next check.
void PollAbort() {
  if (KeyPressed()) ComputationAbort = true;
  // The request moves from the general flag to FitAbort, which the restart loop of
  // OptimizeSpeedCourse tests; clearing the first flag consumes the request once.
  if (ComputationAbort) {
    ComputationAbort = false;
    FitControl.FitAbort = true;
  }
}

// Vertex 1 is the current best course; the others are spread around it.
void FillSimplex(OneBasedMatrix<float>& p, int m) {
  const OneBasedArray<float>& best = TimeToEqParameters.SpeedCourseParameters;
  for (int j = 1; j <= m; ++j) p[1][j] = best[j];
  for (int i = 2; i <= m + 1; ++i) {
    for (int j = 1; j <= m; ++j) {
      float v = best[j] + FitSpreads::Draw(kSimplexSpread * best[j]);
      // The first draw scales with the parameter, so one at 0 would be the same in all vertices
      // and the simplex could not move along it. Values below 0.15 in size therefore get a second
      // draw of absolute spread.
      if (std::fabs(v) < kSimplexSpread) v += FitSpreads::Draw(kSimplexSpread);
      p[i][j] = v;
    }
    // The first parameter is the decay time in the exponential form and the first interval's speed
    // fraction otherwise. The floor applies to the spread vertices; vertex 1 is taken over as it
    // stands.
    p[i][1] = std::max(p[i][1], TimeToEqParameters.MinFirstParameter);
  }
}

// One search of the planner: its failed courses are added to the plan's
// count when it ends, before the outcome of the last fit is put back.
class PlannerSearch {
 public:
  PlannerSearch() = default;
  // A copy would add the same failures to the plan a second time when it is destroyed.
  PlannerSearch(const PlannerSearch&) = delete;
  PlannerSearch& operator=(const PlannerSearch&) = delete;
  ~PlannerSearch() {
    SpeedOptimizationStateRecord& s = SpeedOptimizationState;
    const FitOutcomeRecord& o = FitOutcome;
    if (o.FailedEvaluations == 0) return;
    // The first failure of the whole plan is kept: a later search adds to the count but does not
    // replace the text.
    if (s.FailedCourses == 0) s.FirstFailedCourse = o.FirstFailedEvaluation;
    s.FailedCourses += o.FailedEvaluations;
  }

 private:
  // Members are destroyed after the destructor's body has run, so the body above still reads this
  // search's own outcome.
  const SearchOutsideAFit own_;
};

FitObjective Objective(platform::WindowHandle window) {
  return [window](float* point) { return AppEqSimplexSim(point, window); };
}

ShowBestVertex Progress(platform::WindowHandle window) {
  return [window](float* vertex, float value) {
    // This value may contain penalties; OptimizeSpeedCourse replaces it with an unpenalised
    // evaluation at its end.
    TimeToEqParameters.OptimizedTime = value;
    ShowTimeToEqProgress(value, vertex, window);
  };
}

// Needs at least one vertex; among equal values the lowest index wins.
int LowestVertex(const float* y, int n) {
  int best = 1;
  for (int i = 2; i <= n; ++i)
    if (y[i] < y[best]) best = i;
  return best;
}

void WriteCurrentParameters(const float* p, int m) {
  const std::string path = ProgramPaths.TempFolder + "AppEqSimplexSim.txt";
  platform::ReplacingFile file(path);
  // A file that cannot be opened is passed over, so the search does not depend on this record of
  // the course being tried.
  if (!file) return;
  for (int i = 1; i <= m; ++i) std::fprintf(file.Stream(), "%f\n", static_cast<double>(p[i]));
  file.Commit();
}

}  // namespace

// Turns the parameters into the speed at a time in seconds. Times outside the overspeed period, a
// null p and too few parameters give the final speed as it is, without rounding or clamping.
float RotorSpeedAt(const float* p, float time, bool rounding, float step) {
  const TimeToEqParametersRecord& t = TimeToEqParameters;
  if (time < 0 || p == nullptr || time > t.OverspeedTime) return t.FinalRpm;
  const int m = t.ParameterCount;
  const float T = t.OverspeedTime / 3600.0f;
  const float th = time / 3600.0f;
  float rpm = t.FinalRpm;
  if (!t.ExponentialParameterization) {
    if (m < 1) return t.FinalRpm;
    // The overspeed period is split into m equal intervals, each with its own fraction of the
    // final speed. With m = 4 and 4 h of overspeed, 1.5 h falls into interval 2; p[2] = 1.3 and a
    // final speed of 10000 rpm give 13000 rpm.
    int i = 1;
    while (i < m && th > static_cast<float>(i) * T / static_cast<float>(m)) ++i;
    rpm = t.FinalRpm * p[i];
  } else {
    if (m < 2) return t.FinalRpm;
    // The search may try a negative decay time, so its size is used, and the floor of 0.5 h keeps
    // the division below away from zero.
    const float tau = std::max(std::fabs(p[1]) * t.DecayTimeUnit, 0.5f);
    // p[1] is taken by the decay time, which leaves m - 1 amplitudes and as many intervals;
    // interval i uses p[i + 1].
    int i = 1;
    while (i < m - 1 && th > static_cast<float>(i) * T / static_cast<float>(m - 1)) ++i;
    rpm = t.FinalRpm * (1.0f + p[i + 1] * std::exp(-th / tau));
  }
  // Rounds to the nearest multiple: with a step of 100, 12349 becomes 12300 and 12350 becomes
  // 12400. The clamp comes afterwards, so the speed limits hold even if they are no multiple of
  // the step.
  if (rounding && step > 0) rpm = step * std::floor(rpm / step + 0.5f);
  return std::clamp(rpm, kLowestCourseRpm, kHighestCourseRpm);
}

std::vector<float> SpeedCourseKnots() {
  const TimeToEqParametersRecord& t = TimeToEqParameters;
  std::vector<float> knots{0.0f};
  // Written as a negated comparison so that a NaN spacing is turned away as well.
  if (!(t.KnotSpacing > 0)) return knots;
  // The count is bounded where spacing and overspeed time are typed or
  // read; the loop is bounded too, so that a record set otherwise (or a
  // spacing lost against the time it is added to) cannot run on.
  while (knots.back() < t.OverspeedTime &&
         knots.size() <= static_cast<std::size_t>(MostSpeedCourseKnots)) {
    const float last = knots.back();
    // Knots lie closer early in the run. A spacing of 1800 s gives 0, 1200, 2400, 3600, then 5400
    // to 10800 in steps of 1800, then 14400.
    const float spacing = last < 3600.0f    ? t.KnotSpacing * 2.0f / 3.0f
                          : last < 10800.0f ? t.KnotSpacing
                                            : 2.0f * t.KnotSpacing;
    knots.push_back(last + spacing);
  }
  return knots;
}

// Fills one-based arrays of start time, speed and acceleration, either from a speed file or from
// the parameters. On false the caller has no course to simulate.
bool BuildSpeedSteps(const float* p, int& count, OneBasedArray<float>& start,
                     OneBasedArray<float>& rpm, OneBasedArray<float>& acceleration, bool rounding,
                     float step) {
  const TimeToEqParametersRecord& t = TimeToEqParameters;
  if (t.RunSpeedFile)
    return LoadSpeedStepArrays(t.RunSpeedFilePath, count, start, rpm, acceleration);
  if (t.ParameterCount < MinimumSpeedCourseParameters(t.ExponentialParameterization)) return false;
  if (SpeedCourseKnotCount(t.KnotSpacing, t.OverspeedTime) > MostSpeedCourseKnots) return false;
  // Knots at or after the overspeed time would put steps after the final
  // one, which starts at the overspeed time: the final step ends the course.
  std::vector<float> knots = SpeedCourseKnots();
  // The search starts after the first knot, so time 0 remains even with an overspeed time of 0 and
  // the course keeps its starting speed.
  knots.erase(
      std::remove_if(knots.begin() + 1, knots.end(), [&](float k) { return k >= t.OverspeedTime; }),
      knots.end());
  const int n = static_cast<int>(knots.size());
  std::vector<float> w(static_cast<std::size_t>(n)), a(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    w[j] = RotorSpeedAt(p, knots[j], rounding, step);
    a[j] = t.Acceleration;
    if (j == 0) continue;
    const float dt = knots[j] - knots[j - 1];
    if (w[j] > w[j - 1]) {
      a[j] = t.Acceleration;
      // A rise is cut to what the rotor reaches by this knot: from 5000 rpm at 100 rpm/s over 60 s
      // at most 11000. The speed before it is already limited, so the cut carries on to later
      // knots.
      if ((w[j] - w[j - 1]) / dt > t.Acceleration) w[j] = w[j - 1] + t.Acceleration * dt;
    }
    if (w[j] < w[j - 1]) {
      a[j] = t.Deceleration;
      // A fall is limited in the same way, with the deceleration as its rate.
      w[j] = std::max(w[j], w[j - 1] - t.Deceleration * dt);
    }
  }
  std::vector<int> kept{0};
  for (int j = 1; j < n; ++j)
    if (std::fabs(w[j] - w[j - 1]) >= step) kept.push_back(j);
  // One more than the kept knots, for the final step that is added at the overspeed time; knots 0,
  // 2 and 5 make four steps.
  count = static_cast<int>(kept.size()) + 1;
  start.Resize(1, count);
  rpm.Resize(1, count);
  acceleration.Resize(1, count);
  for (int i = 1; i < count; ++i) {
    const int j = kept[static_cast<std::size_t>(i - 1)];
    start[i] = knots[j];
    rpm[i] = w[j];
    acceleration[i] = a[j];
  }
  start[count] = t.OverspeedTime;
  rpm[count] = t.FinalRpm;
  // The last ramp's direction follows from the speed of the step before it, which exists because
  // knot 0 is kept.
  acceleration[count] = t.FinalRpm < rpm[count - 1] ? t.Deceleration : t.Acceleration;
  return true;
}

bool LoadSpeedStepArrays(const std::string& path, int& count, OneBasedArray<float>& start,
                         OneBasedArray<float>& rpm, OneBasedArray<float>& acceleration) {
  const PathParts parts = SplitPath(path);
  CRotorSpeedProfile profile;
  // The extension includes its dot, so its first letter is at index 1.
  if (parts.Extension.size() > 1 && (parts.Extension[1] == 'E' || parts.Extension[1] == 'e')) {
    // Converted in memory: the method is what was chosen, and a file
    // written beside it would replace a course that may stand there.
    if (!profile.SpeedStepsFromEqu(path)) return false;
    profile.RepairSpeedStepRamps(true);
  } else {
    profile.LoadSpeedSteps(path);
    if (profile.SpeedStepCount() >= 1) profile.KeepRepairedCopy();
  }
  const int n = profile.SpeedStepCount();
  // A profile without steps is refused before the caller's arrays are resized.
  if (n < 1) return false;
  count = n;
  start.Resize(1, n);
  rpm.Resize(1, n);
  acceleration.Resize(1, n);
  for (int i = 1; i <= n; ++i) {
    start[i] = profile.StepStart()[i];
    rpm[i] = profile.StepRpm()[i];
    acceleration[i] = profile.StepAcceleration()[i];
  }
  return true;
}

// The objective of both searches: builds the course, simulates it and returns hours to equilibrium
// plus penalties. A course that cannot be built or simulated gets kFailedCourseScore.
float AppEqSimplexSim(const float* p, platform::WindowHandle window) {
  TimeToEqParametersRecord& t = TimeToEqParameters;
  if (p != nullptr) WriteCurrentParameters(p, t.ParameterCount);
  int count = 0;
  OneBasedArray<float> start, rpm, acceleration;
  if (!BuildSpeedSteps(p, count, start, rpm, acceleration, Rounding(), RoundingStep()))
    return kFailedCourseScore;

  // The simulation is kept in the plan after the return, since the progress plot and
  // KeepConstantSpeedWhenFaster read it. It belongs to the course evaluated last, not to the best
  // one.
  t.ObjectiveSim = std::make_unique<CApproachToEqSim>();
  CApproachToEqSim& sim = *t.ObjectiveSim;
  sim.SetSystem(window, t.ConstSpeedEqTime / 3600.0f, t.ColumnBottom, t.ColumnMeniscus,
                t.RightFitLimit, t.LeftFitLimit, t.SpeciesCount, t.SpeciesConcentration.data(),
                t.SpeciesS.data(), t.SpeciesD.data(), t.Vbar1, t.TemperatureC, t.FinalRpm);
  // The starting state is chosen in order: the data's speed history, equilibrium at an earlier
  // speed, then a loading step above the meniscus. Otherwise no initial profile is made here.
  if (t.HistoryMode) {
    sim.MakeInitialProfiles(t.InitialEqRpm, 0, 0, nullptr, nullptr,
                            ScanDataSet.DataSpeedProfile.get(), t.HistoryDuration, 0.0f);
  } else if (t.InitialEqRpm > 0) {
    sim.MakeInitialProfiles(t.InitialEqRpm, 0, 0, nullptr, nullptr, nullptr, 0.0f, 0.0f);
  } else if (t.InitialStep > t.ColumnMeniscus) {
    sim.MakeInitialProfiles(t.FinalRpm, 0, 0, nullptr, nullptr, nullptr, 0.0f, t.InitialStep);
  }
  if (t.TimeScaleFactor != 1.0f && t.TimeScaleEnd > 0)
    sim.SetTimeScale(t.TimeScaleFactor, t.TimeScaleEnd);
  sim.SetSpeedSteps(count, start.data(), rpm.data(), acceleration.data(), 2);
  if (!sim.SimulateAll()) return kFailedCourseScore;
  sim.EvaluateApproach(t.Epsilon, t.Epsilon);

  float result = sim.TimeToRmsd / 3600.0f;
  const SpeedOptimizationStateRecord& s = SpeedOptimizationState;
  if (s.PenaltyOn && sim.ScanCount >= 1) {
    const float atTarget = sim.Rmsd[sim.RmsdScanIndex];
    // Separates courses that reach the target at the same time: the one with the smaller deviation
    // there scores lower.
    result += 10.0f * atTarget;
    // A course that overshoots comes back away from equilibrium later on.
    if (s.OvershootPenalty && sim.ScanCount >= 2) {
      const float late = sim.Rmsd[sim.ScanCount - 1];
      if (late > atTarget) {
        const float d = late - atTarget;
        // The penalty is scaled by Epsilon: drifting back by a tenth of Epsilon adds 10, by a full
        // Epsilon 1000.
        result += 1000.0f / (t.Epsilon * t.Epsilon) * d * d;
      }
    }
  }
  // This limit does not depend on PenaltyOn, so it also counts in the closing evaluation; 0 turns
  // it off. An excess of 0.1 adds 10.
  if (t.MaxOverconcentration > 0) {
    const float v = sim.BottomOverconcentration();
    if (v > t.MaxOverconcentration) {
      const float d = v - t.MaxOverconcentration;
      result += 1000.0f * d * d;
    }
  }
  PollAbort();
  // ShowTimeToEqProgress compares against this minimum to decide whether to redraw.
  FitControl.BestRmsd = std::min(FitControl.BestRmsd, result);
  return result;
}

std::string TimeToEqProgressText(float bestValue, const float* p) {
  const TimeToEqParametersRecord& t = TimeToEqParameters;
  const int m = t.ParameterCount;
  std::string text;
  if (AnnealingChosen())
    text = FormatText("(SA T = %f, %d) ", static_cast<double>(FitControl.AnnealTemperature),
                      FitControl.OptimizerStep);
  else
    text = FormatText("(%d) ", FitControl.OptimizerStep);
  const float om0 = RotorSpeedAt(p, 0.0f, Rounding(), RoundingStep());
  text += FormatText("%02d: %.3f h | om(0)=%.0f | ", SpeedOptimizationState.EvaluationCounter,
                     static_cast<double>(bestValue), static_cast<double>(om0));
  // The speed at time 0 can be given without parameters, but the text below reads p and so stops
  // here.
  if (p == nullptr || m < 1) return text;
  if (!t.ExponentialParameterization) {
    // With a single parameter the index falls back to 1 instead of reading past the end.
    text += FormatText("%f | ... | %f  ", static_cast<double>(p[std::min(2, m)]),
                       static_cast<double>(p[m]));
  } else if (m == 7) {
    text +=
        FormatText("decay-time = %.1f h | %f | %f | %f | %f | %f | %f",
                   static_cast<double>(std::fabs(p[1]) * t.DecayTimeUnit),
                   static_cast<double>(p[2]), static_cast<double>(p[3]), static_cast<double>(p[4]),
                   static_cast<double>(p[5]), static_cast<double>(p[6]), static_cast<double>(p[7]));
  } else {
    text += FormatText("decay-time = %.1f h | %f | ... | %f",
                       static_cast<double>(std::fabs(p[1]) * t.DecayTimeUnit),
                       static_cast<double>(p[std::min(2, m)]), static_cast<double>(p[m]));
  }
  return text;
}

bool ShowTimeToEqProgress(float bestValue, const float* p, platform::WindowHandle window) {
  if (!(bestValue > FitControl.BestRmsd)) {
    // Simulated once more because ObjectiveSim holds the last vertex tried, while the plot has to
    // show the best one.
    AppEqSimplexSim(p, window);
    SpeedPlanningLinks.ShowProgressPlot(window);
  }
  if (window != nullptr) {
    platform::Current().DrawWindowText(window, 50, 10, TimeToEqProgressText(bestValue, p));
    platform::Current().ShowWindowDrawing(window, platform::Rect{0, 0, 1600, 40});
  }
  const bool key = KeyPressed();
  if (key) ComputationAbort = true;
  if (ComputationAbort) {
    ComputationAbort = false;
    FitControl.FitAbort = true;
  }
  return key;
}

bool OptimizeSpeedCourse(platform::WindowHandle window) {
  // The same plan asked again draws the same spreads, in any process.
  const FitSpreads spreads;
  if (AnnealingChosen()) return AnnealSpeedCourse(window);
  // Created after the annealing branch, because AnnealSpeedCourse opens a search of its own.
  const PlannerSearch search;
  TimeToEqParametersRecord& t = TimeToEqParameters;
  SpeedOptimizationStateRecord& s = SpeedOptimizationState;
  const int m = t.ParameterCount;
  // With no usable parameters there is nothing to optimise; the plan stays as it is and the result
  // is still true.
  if (m < 1 || !t.HasSpeedCourseParameters || t.SpeedCourseParameters.hi() < m) return true;
  const int n = m + 1;
  OneBasedMatrix<float> p(1, n, 1, m);
  OneBasedArray<float> y(1, n);
  const FitObjective objective = Objective(window);
  const ShowBestVertex progress = Progress(window);

  FillSimplex(p, m);
  // The first simplex is scored before the penalties are switched on.
  for (int i = n; i >= 1; --i) y[i] = objective(p[i]);
  FitControl.FitAbort = false;
  FitControl.OptimizerStep = 0;
  FitControl.FitRunning = true;
  // Set after the first simplex is scored, since those evaluations lower BestRmsd themselves.
  FitControl.BestRmsd = t.BestObjective;
  s.PenaltyOn = true;
  NelderMead(p.get(), y.data(), m, kSimplexTolerance, objective, s.EvaluationCounter, progress);
  int best = LowestVertex(y.data(), n);
  // The best vertex is stored before the restarts, because FillSimplex takes vertex 1 and the
  // spreads from these parameters.
  for (int j = 1; j <= m; ++j) t.SpeedCourseParameters[j] = p[best][j];
  float f = y[best];
  // A run in which no course could be simulated has nothing to agree on:
  // restarts around it draw at random until two of them pick the same
  // vertex among equal failures, thousands of courses later.
  while (!FitControl.FitAbort && !EvaluationFailed(f)) {
    FillSimplex(p, m);
    for (int i = 1; i <= n; ++i) y[i] = objective(p[i]);
    NelderMead(p.get(), y.data(), m, kSimplexTolerance, objective, s.EvaluationCounter, progress);
    best = LowestVertex(y.data(), n);
    const float fNew = y[best];
    // The change is relative: at 10 h two runs agree within 0.0001 h. The test against 0 guards
    // the division.
    bool converged = f != 0.0f && std::fabs(fNew - f) / f <= kRestartValueTolerance;
    for (int j = 1; j <= m && converged; ++j) {
      const float pNew = p[best][j], pOld = t.SpeedCourseParameters[j];
      converged = pNew == 0.0f ? pOld <= kRestartParameterTolerance
                               : std::fabs(pNew - pOld) / pNew <= kRestartParameterTolerance;
    }
    for (int j = 1; j <= m; ++j) t.SpeedCourseParameters[j] = p[best][j];
    f = fNew;
    if (converged) break;
  }
  FitControl.FitRunning = false;
  FitControl.FitAbort = false;
  s.PenaltyOn = false;
  // Evaluated last, without penalties, so that ObjectiveSim shows this course.
  t.OptimizedTime = AppEqSimplexSim(t.SpeedCourseParameters.data(), window);
  return true;
}

bool AnnealSpeedCourse(platform::WindowHandle window) {
  const FitSpreads spreads;
  TimeToEqParametersRecord& t = TimeToEqParameters;
  SpeedOptimizationStateRecord& s = SpeedOptimizationState;
  const int m = t.ParameterCount;
  if (m < 1 || !t.HasSpeedCourseParameters || t.SpeedCourseParameters.hi() < m) return true;
  // The simplex that follows the schedule is a search of its own inside
  // this one, which counts only the schedule's courses.
  const PlannerSearch search;
  const int n = m + 1;
  // Set to the start value here because the schedule works on AnnealTemperature, while
  // AnnealStartTemperature keeps the chosen setting.
  FitControl.AnnealTemperature = FitControl.AnnealStartTemperature;
  FitControl.OptimizerStep = 0;
  FitControl.FitAbort = false;
  FitControl.FitRunning = true;
  FitControl.BestRmsd = t.BestObjective;
  OneBasedMatrix<float> p(1, n, 1, m);
  OneBasedArray<float> y(1, n), pbest(1, m);
  const FitObjective objective = Objective(window);
  FillSimplex(p, m);
  for (int i = n; i >= 1; --i) y[i] = objective(p[i]);
  const int lowest = LowestVertex(y.data(), n);
  // The best course is kept apart from the simplex, since annealing may accept worse vertices and
  // move away from it.
  float ybest = y[lowest];
  for (int j = 1; j <= m; ++j) pbest[j] = p[lowest][j];
  s.PenaltyOn = true;
  RunAnnealSchedule(
      p.get(), y.data(), m, pbest.data(), ybest, kAnnealTolerance, objective,
      [window](float* vertex, float value) { ShowTimeToEqProgress(value, vertex, window); });
  FitControl.FitRunning = false;
  FitControl.FitAbort = false;
  // The best course becomes the starting vertex of the closing simplex below.
  for (int j = 1; j <= m; ++j) t.SpeedCourseParameters[j] = pbest[j];
  t.OptimizedTime = AppEqSimplexSim(t.SpeedCourseParameters.data(), window);
  const float start = FitControl.AnnealStartTemperature;
  // Zero makes AnnealingChosen false, so the call below runs the simplex. Without it the two
  // functions would call each other without end.
  FitControl.AnnealTemperature = 0.0f;
  OptimizeSpeedCourse(window);
  // The start temperature is put back so that the next plan anneals again.
  FitControl.AnnealTemperature = start;
  return true;
}

void SetConstantSpeedCourse(float* p, int m) {
  if (p == nullptr || m < 1) return;
  const bool exponential = TimeToEqParameters.ExponentialParameterization;
  p[1] = 1.0f;  // exponential: the decay time, which no amplitude then uses
  // The exponential form with m = 3 gives 1, 0, 0 and the other form 1, 1, 1; both hold the final
  // speed throughout.
  for (int i = 2; i <= m; ++i) p[i] = exponential ? 0.0f : 1.0f;
}

// Replaces the optimised course by constant speed when that is faster or the optimised one misses
// the target. Call it after the search, as it reads OptimizedTime and ObjectiveSim. It returns
// true when it has replaced the course.
bool KeepConstantSpeedWhenFaster(float constantSpeedHours, platform::WindowHandle window) {
  TimeToEqParametersRecord& t = TimeToEqParameters;
  const int m = t.ParameterCount;
  // ObjectiveSim holds the optimised course. Its span ends at the constant-
  // speed time, so a course that never meets the target there scores that
  // time too, yet is no plan.
  const CApproachToEqSim* sim = t.ObjectiveSim.get();
  // The index is checked against the scans before it is used, and the negated comparison counts a
  // NaN deviation as missed.
  const bool missed = sim != nullptr && sim->RmsdScanIndex >= 1 &&
                      sim->RmsdScanIndex <= sim->ScanCount &&
                      !(sim->Rmsd[sim->RmsdScanIndex] < t.Epsilon);
  // For example, 22 h optimised against 20 h at constant speed leads to a replacement, 18 h does
  // not unless the target was missed. A course from a speed file is left alone.
  if (t.RunSpeedFile || !(constantSpeedHours > 0) ||
      !(t.OptimizedTime > constantSpeedHours || missed) ||
      m < MinimumSpeedCourseParameters(t.ExponentialParameterization) ||
      t.SpeedCourseParameters.hi() < m)
    return false;
  SetConstantSpeedCourse(t.SpeedCourseParameters.data(), m);
  // Simulated again so that ObjectiveSim matches the parameters just written.
  const float score = AppEqSimplexSim(t.SpeedCourseParameters.data(), window);
  // The time is read from the simulation because the score can include the overconcentration
  // penalty.
  t.BestObjective = t.OptimizedTime = t.ObjectiveSim ? t.ObjectiveSim->TimeToRmsd / 3600.0f : score;
  return true;
}

// Call once before a plan's searches: they add to the count, so failures of an earlier plan would
// be reported again.
void BeginSpeedCoursePlan() {
  SpeedOptimizationStateRecord& s = SpeedOptimizationState;
  s.FailedCourses = 0;
  s.FirstFailedCourse.clear();
}

// Gives an empty string when no course failed, which SayFailedCourses takes as nothing to show.
// The wording switches between singular and plural.
std::string FailedCoursesNote() {
  const SpeedOptimizationStateRecord& s = SpeedOptimizationState;
  if (s.FailedCourses == 0) return {};
  const bool one = s.FailedCourses == 1;
  return std::to_string(s.FailedCourses) + (one ? " speed course" : " speed courses") +
         " of the search could not be simulated (first: " + s.FirstFailedCourse +
         "): the plan was chosen without " + (one ? "it" : "them");
}

void SayFailedCourses(platform::WindowHandle window, const std::string& caption) {
  const std::string note = FailedCoursesNote();
  if (note.empty()) return;
  platform::Current().ShowMessageBox(
      {window, note, caption, platform::BoxIcon::Warning, platform::BoxButtons::Ok});
}
