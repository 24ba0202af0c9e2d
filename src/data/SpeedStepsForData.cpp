#include "data/SpeedStepsForData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "state/LoadOptions.h"
#include "data/CRotorSpeedProfile.h"
#include "data/DataSetServices.h"
#include "data/FilePathParts.h"
#include "data/LoadMessages.h"
#include "data/LoadSteps.h"
#include "data/ScanDataSet.h"
#include "data/ScanTimesChanged.h"
#include "data/SpeedSeries.h"
#include "numerics/OneBasedArrays.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"

namespace {

// (30/pi)^2: turns rpm^2 into omega^2.
constexpr float kRpmSquaredPerOmegaSquaredFloat = 91.18906527810401f;
constexpr const char* kInconsistentProfile =
    "oops - speedsteps.txt rotor speed profile inconsistent with data";

const ScanHeader* Headers() {
  return ScanDataSet.ScanHeaders.data();
}

// "speedsteps.txt" in a folder, named where every file kept beside the scans
// is named.
std::string SpeedStepsPathIn(const PathParts& folder) {
  return FilesBesideTheScans(folder, {}).SpeedSteps;
}

std::string SpeedStepsBesideEarliestScan() {
  return SpeedStepsPathIn(SplitFolder(DataFileLocation.DataFolder));
}

void Uncouple() {
  ScanDataSet.DataSpeedProfile.reset();
  ScanDataSet.UsingSpeedSteps = false;
}

// A course refused for the loaded scans. A new load couples nothing in its
// place; otherwise (a reload on request, files added, a course built or
// proposed for the scans in place) the course coupled before stays where it
// agrees with the scans.
void Refuse(const std::string& problem, bool keepTheCourseItHad) {
  auto& d = ScanDataSet;
  if (!keepTheCourseItHad ||
      (d.DataSpeedProfile && !SpeedCourseProblem(*d.DataSpeedProfile, "").empty()))
    Uncouple();
  d.SpeedCourseRefused = problem;
}

// The one door through which a course reaches the simulations: it is
// coupled only when it agrees with every loaded scan (SpeedCourseProblem).
// Returns the refusal, empty when coupled.
std::string Couple(std::unique_ptr<CRotorSpeedProfile> profile, const std::string& name,
                   bool keepTheCourseItHad) {
  auto& d = ScanDataSet;
  if (const std::string problem = SpeedCourseProblem(*profile, name); !problem.empty()) {
    Refuse(problem, keepTheCourseItHad);
    return problem;
  }
  d.SpeedCourseRefused.clear();
  d.DataSpeedProfile = std::move(profile);
  d.UsingSpeedSteps = d.DataSpeedProfile && d.DataSpeedProfile->SpeedStepCount() > 1;
  // A course repaired as it was read is written beside its file only now
  // that the scans took it (a box says where, or why it could not be).
  d.DataSpeedProfile->KeepRepairedCopy();
  return {};
}

std::string NameOf(const CRotorSpeedProfile& profile) {
  return profile.BuiltFromScans() ? "the rotor speed profile built from the scans' speeds"
                                  : "the rotor speed profile " + profile.FileName();
}

bool Coupling(platform::WindowHandle window, const std::string& drive, const std::string& directory,
              bool adding) {
  auto& d = ScanDataSet;
  const std::string path = SpeedStepsPathIn({drive, directory, "", ""});
  if (!adding && LoadOptions.MultiSpeedAutoload) {
    // The multi-speed load builds its course from the scans once they are
    // loaded, so a load within it couples nothing of its own. A course
    // coupled before that the scans just loaded contradict (the course of
    // the scans before they were shifted for rotor stretch, when the shifted
    // ones are reloaded) must not drive their simulations: the course
    // written beside them takes its place where they agree with it.
    if (d.DataSpeedProfile && !SpeedCourseProblem(*d.DataSpeedProfile, "").empty()) {
      Uncouple();
      // A file there that cannot be read is refused by its reader, naming
      // why; only a name with nothing under it means no course.
      if (platform::PresenceOfFile(path).Present()) {
        auto profile = std::make_unique<CRotorSpeedProfile>();
        profile->SetFileName(path);
        profile->Reload();
        if (!profile->ReadProblem().empty()) {
          Refuse(profile->ReadProblem(), false);
        } else if (const std::string name = NameOf(*profile);
                   !Couple(std::move(profile), name, false).empty()) {
          ShowLoadError(window, std::string(kInconsistentProfile) + ": " + d.SpeedCourseRefused);
        }
      }
    }
    return true;
  }
  d.SpeedCourseRefused.clear();
  d.SpeedSeriesIrregular = false;
  d.SpeedsOnlyIncrease = false;
  const bool variable =
      AnalyzeSpeedChanges(d.NFILES, Headers(), d.SpeedSeriesIrregular, d.SpeedsOnlyIncrease);
  // Only nothing under the name is no course: a file that cannot be read
  // (no permission, a link that leads nowhere or loops, a FIFO or a
  // folder) is refused below by its reader, with a box naming the file and
  // the system's reason, and couples nothing.
  const bool present = platform::PresenceOfFile(path).Present();
  // Files added without a course of their own keep the course coupled
  // where it agrees with every scan, the added ones too; else it goes,
  // with the box that says so.
  const auto keepOrUncouple = [&] {
    if (adding)
      ScanTimesChanged(window);
    else
      Uncouple();
  };
  if (!variable && !present) {
    keepOrUncouple();
    return true;
  }
  if (!adding && d.SpeedSeriesIrregular && !present) {
    ShowLoadError(window,
                  "detecting approach to equilibrium data without speedsteps file - please only "
                  "sort, don't fit");
    return true;
  }
  if (!present) {
    // Scans at several speeds without a profile of their own are normal (a
    // multi-speed equilibrium run): no course is coupled, as a missing file
    // would leave it, but nothing is reported as an error either.
    keepOrUncouple();
    TimesFromW2tOff(window);
    return true;
  }
  auto profile = std::make_unique<CRotorSpeedProfile>();
  profile->SetFileName(path);
  profile->Reload();
  if (!profile->ReadProblem().empty()) {
    // The profile's box has named the file, line and word.
    Refuse(profile->ReadProblem(), adding);
  } else if (const std::string name = NameOf(*profile);
             !Couple(std::move(profile), name, adding).empty()) {
    // A profile that contradicts the scans' own times, speeds or w^2t would
    // make every simulation follow a speed course the run did not have.
    ShowLoadError(window, std::string(kInconsistentProfile) + ": " + d.SpeedCourseRefused);
  }
  TimesFromW2tOff(window);
  return true;
}

// The start of the ramp from f to l (rpm, ramp rate b, duration e) between
// the scans at times tp and tc with omega^2 t values wp and wc: the speed
// course f until T, linear ramp, l until tc must reproduce the omega^2 t
// that the rotor accumulated between the two scans.
float RampStart(float f, float l, float b, float e, float tp, float tc, float wp, float wc) {
  const float ramp = b * b * e * e * e / 3.0f + f * b * e * e + f * f * e;
  const float t =
      (f * f * tp + kRpmSquaredPerOmegaSquaredFloat * (wc - wp) - l * l * (tc - e) - ramp) /
      (f * f - l * l);
  return std::fmin(std::fmax(t, tp + 1.0f), tc - e - 1.0f);
}

}  // namespace

namespace {

// omega^2 of a speed in rpm.
double Omega2Of(double rpm) {
  const double omega = rpm * std::numbers::pi / 30.0;
  return omega * omega;
}

std::string CourseProblem(const CRotorSpeedProfile& course, const std::string& name, bool suggest,
                          const ScanHeader* headers);

// The speedsteps.txt lines of a rotor at rest from t = 0 until it started
// at the usual rate towards the earliest scan's speed, then ran the later
// steps of course (their starts in whole seconds): as they stand (a course
// built from the scans places them by the w^2t gained between scans), or
// else all as late as the start (a course written for a rotor started at
// t = 0); the first that gives every scan its recorded w^2t, else why none
// is named.
std::string RestPhaseSuggestion(const CRotorSpeedProfile& course, const ScanHeader& first,
                                const ScanHeader* headers) {
  constexpr float kUsualAcceleration = 280.0f;
  const float atRest = std::round(RampTimeOffset(0.0f, kUsualAcceleration, first));
  const std::string none =
      "; no rotor at rest until it started at 280 rpm/s and then ran these steps gives the "
      "scans their w^2t: describe the run's own course in speedsteps.txt (lines of start s, "
      "rpm, rpm/s)";
  if (!(std::isfinite(atRest) && atRest > 0.0f)) return none;
  const int n = course.SpeedStepCount();
  for (const float delay : {0.0f, atRest - course.StepStart()[1]}) {
    OneBasedArray<float> starts(1, n + 1), rpms(1, n + 1), rates(1, n + 1);
    int steps = 2;
    starts[1] = 0.0f;
    rpms[1] = 0.0f;
    rates[1] = kUsualAcceleration;
    starts[2] = atRest;
    rpms[2] = std::round(first.Rpm);
    rates[2] = kUsualAcceleration;
    for (int i = 2; i <= n; ++i) {
      const float start = std::round(course.StepStart()[i] + delay);
      if (!(start > atRest)) continue;
      ++steps;
      starts[steps] = start;
      rpms[steps] = std::round(course.StepRpm()[i]);
      rates[steps] = course.StepAcceleration()[i];
    }
    CRotorSpeedProfile candidate;
    candidate.SetSteps(steps, starts.data(), rpms.data(), rates.data());
    if (!CourseProblem(candidate, "", false, headers).empty()) continue;
    std::string lines;
    for (int i = 1; i <= steps; ++i)
      lines += FormatText("%s\"%.0f %.0f %g\"", i == 1 ? "" : (i == steps ? " and " : ", "),
                          static_cast<double>(starts[i]), static_cast<double>(rpms[i]),
                          static_cast<double>(rates[i]));
    return FormatText(
               "; a rotor at rest until t = %.0f s that then started at %.0f rpm/s and "
               "ran the later steps gives every scan its w^2t: the speedsteps.txt lines ",
               static_cast<double>(atRest), static_cast<double>(kUsualAcceleration)) +
           lines;
  }
  return none;
}

// Checked against headers, one per loaded scan (ScanDataSet's own, or the
// headers as they are about to be written), in the loaded scans' time order
// and under their file names.
std::string CourseProblem(const CRotorSpeedProfile& course, const std::string& name, bool suggest,
                          const ScanHeader* headers) {
  const auto& d = ScanDataSet;
  const std::string called = name.empty() ? NameOf(course) : name;
  if (course.SpeedStepCount() < 1) return called + " holds no speed step";
  if (d.NFILES <= 0) return {};
  float low = headers[1].Rpm, high = low;
  for (int i = 2; i <= d.NFILES; ++i) {
    low = std::min(low, headers[i].Rpm);
    high = std::max(high, headers[i].Rpm);
  }
  const std::string speeds =
      low == high ? FormatText("the scans were recorded at %.0f rpm", static_cast<double>(low))
                  : FormatText("the scans were recorded at %.0f to %.0f rpm",
                               static_cast<double>(low), static_cast<double>(high));
  bool timeFault = false;
  int off = course.FirstScanOffTheSteps(d.NFILES, headers, timeFault);
  // One step holds one speed, which every scan after its start must have.
  for (int j = 1; off == 0 && course.SpeedStepCount() == 1 && j <= d.NFILES; ++j)
    if (headers[j].Time > course.StepStart()[1] &&
        !(std::fabs(headers[j].Rpm - course.StepRpm()[1]) < 10.0f))
      off = j;
  if (off > 0) {
    const ScanHeader& h = headers[off];
    if (timeFault)
      return called + FormatText(
                          " contradicts the scans' recorded times: the scan file %s, "
                          "recorded at t = %.0f s, lies within the ramp of a step",
                          d.ScanFilePaths[off].c_str(), h.Time);
    return called + " contradicts the scans' recorded speeds (" + speeds + ")" +
           FormatText(
               ": the scan file %s was recorded at %.0f rpm at t = %.0f s, where it "
               "runs at %.0f rpm",
               d.ScanFilePaths[off].c_str(), static_cast<double>(h.Rpm), h.Time,
               course.RpmAt(h.Time));
  }
  // Each scan's w^2t, the earliest one's included, within the rounding of
  // its header (the time in whole seconds, w^2t to five digits) and a
  // thousandth for the speed control, as the growth between scans is held.
  for (int k = 1; k <= d.NFILES; ++k) {
    const int j = d.ScanTimeOrder[k];
    const ScanHeader& h = headers[j];
    const double recorded = h.Omega2t;
    if (!(recorded > 0.0) || !std::isfinite(recorded)) continue;  // none recorded
    const double given = course.Omega2tAt(h.RecordedTime);
    const double tolerance = Omega2Of(h.Rpm) * 1.0 + (5e-5 + 1e-3) * recorded;
    if (std::fabs(given - recorded) <= tolerance) continue;
    std::string text =
        called + FormatText(
                     " gives the scan file %s, recorded at %.0f rpm at t = %.0f s, a w^2t "
                     "of %.5g, where its header records %.5g (%+.1f %%)",
                     d.ScanFilePaths[j].c_str(), static_cast<double>(h.Rpm), h.RecordedTime, given,
                     recorded, 100.0 * (given - recorded) / recorded);
    if (!suggest) return text;
    if (k == 1) return text + RestPhaseSuggestion(course, h, headers);
    return text + ": its steps do not give the w^2t the rotor gained before that scan";
  }
  return {};
}

}  // namespace

std::string SpeedCourseProblem(const CRotorSpeedProfile& course, const std::string& name) {
  return CourseProblem(course, name, true, Headers());
}

std::unique_ptr<CRotorSpeedProfile> CourseRescaledForStretch(float rMid, float module) {
  const auto& d = ScanDataSet;
  if (!d.DataSpeedProfile) return nullptr;
  const CRotorSpeedProfile& coupled = *d.DataSpeedProfile;
  const int n = coupled.SpeedStepCount();
  OneBasedArray<float> rpms(1, std::max(n, 1));
  for (int i = 1; i <= n; ++i) {
    const float rpm = coupled.StepRpm()[i];
    const float stretch = static_cast<float>(static_cast<double>(module) * rpm * rpm * 1e-6);
    rpms[i] = std::floor(rpm * std::sqrt(rMid / (rMid - stretch)));
  }
  auto rescaled = std::make_unique<CRotorSpeedProfile>();
  rescaled->CopyFrom(coupled);
  rescaled->SetSteps(n, coupled.StepStart(), rpms.data(), coupled.StepAcceleration());
  return rescaled;
}

std::string RescaledCourseProblem(const CRotorSpeedProfile& rescaled, const ScanHeader* written) {
  const auto& d = ScanDataSet;
  const std::string name = (d.DataSpeedProfile ? NameOf(*d.DataSpeedProfile) : NameOf(rescaled)) +
                           " rescaled for rotor stretch";
  return CourseProblem(rescaled, name, true, written);
}

bool CoupleSpeedStepsFile(platform::WindowHandle window, const std::string& drive,
                          const std::string& directory) {
  return Coupling(window, drive, directory, false);
}

bool CoupleSpeedStepsFileForAddedFiles(platform::WindowHandle window, const std::string& drive,
                                       const std::string& directory) {
  return Coupling(window, drive, directory, true);
}

std::string DerivedSpeedStepsPath() {
  PathParts folder = SplitPath(DataFileLocation.TempParameterFilePath);
  folder.Name.clear();
  folder.Extension.clear();
  return SpeedStepsPathIn(folder);
}

std::unique_ptr<CRotorSpeedProfile> CourseOfTheScans(float acceleration, float deceleration,
                                                     const LowSpeedPhase* phase) {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return nullptr;
  const int most = d.NFILES + 1;
  OneBasedArray<float> starts(1, most), rpms(1, most), accelerations(1, most);
  int steps = 0;
  if (phase != nullptr) {
    steps = 1;
    starts[1] = 0.0f;
    rpms[1] = phase->Rpm;
    accelerations[1] = acceleration;
  }
  // From rest, the rotor reached the earliest scan's speed at the rate its
  // time and w^2t record, as the simulations of scans at one speed take it;
  // a rate too slow for a start from rest says the run began otherwise, and
  // the course of the given rate is then refused by the check.
  const ScanHeader& earliest = d.ScanHeaders[d.ScanTimeOrder[1]];
  const bool ownRate = phase == nullptr && std::isfinite(earliest.RampAcceleration) &&
                       earliest.RampAcceleration >= kSlowestRampAcceleration;
  ++steps;
  starts[steps] = phase != nullptr ? phase->Duration : 0.0f;
  rpms[steps] = earliest.Rpm;
  accelerations[steps] = ownRate ? static_cast<float>(earliest.RampAcceleration) : acceleration;
  float f = rpms[steps];
  for (int k = 2; k <= d.NFILES; ++k) {
    const ScanHeader& p = d.ScanHeaders[d.ScanTimeOrder[k - 1]];
    const ScanHeader& c = d.ScanHeaders[d.ScanTimeOrder[k]];
    const float l = c.Rpm;
    if (l == f) continue;
    const float b = l > f ? acceleration : -std::fabs(deceleration);
    const float e = std::fabs((l - f) / b);
    ++steps;
    starts[steps] = RampStart(f, l, b, e, static_cast<float>(p.RecordedTime),
                              static_cast<float>(c.RecordedTime), static_cast<float>(p.Omega2t),
                              static_cast<float>(c.Omega2t));
    rpms[steps] = l;
    accelerations[steps] = std::fabs(b);
    f = l;
  }
  auto profile = std::make_unique<CRotorSpeedProfile>();
  profile->SetSteps(steps, starts.data(), rpms.data(), accelerations.data());
  return profile;
}

bool SpeedStepsFromScans(float acceleration, float deceleration) {
  auto& d = ScanDataSet;
  d.SpeedCourseRefused.clear();
  // A rate of zero makes a ramp that never ends (and a step no solver can
  // follow); such rates derive nothing and leave the coupling as it is.
  const bool ratesUsable = std::isfinite(acceleration) && acceleration > 0.0f &&
                           std::isfinite(deceleration) && deceleration != 0.0f;
  if (!ratesUsable) return false;
  if (d.NFILES <= 0 || !HasVariableSpeed(d.NFILES, Headers())) {
    d.UsingSpeedSteps = false;
    return false;
  }
  std::unique_ptr<CRotorSpeedProfile> profile =
      CourseOfTheScans(acceleration, deceleration, nullptr);
  if (!profile || profile->SpeedStepCount() < 2) return d.UsingSpeedSteps;
  profile->SetBuiltFromScans(true);
  profile->SetFileName(DerivedSpeedStepsPath());
  // Written only once it agrees with every scan, and marked as the
  // program's, so that no later run takes it for a course the user wrote.
  if (const std::string problem = Couple(std::move(profile),
                                         "the rotor speed profile built from the scans' speeds (a "
                                         "rotor started from rest at t = 0)",
                                         true);
      !problem.empty()) {
    ErrorBox("no rotor speed profile was made from the scans: " + problem);
    return false;
  }
  d.DataSpeedProfile->SaveSpeedSteps(DerivedSpeedStepsPath());
  return d.UsingSpeedSteps;
}

std::vector<std::string> SpeedsTheOmega2tContradicts() {
  const auto& d = ScanDataSet;
  std::vector<std::string> found;
  if (!d.UsingSpeedSteps || !d.DataSpeedProfile || d.NFILES < 2) return found;
  const CRotorSpeedProfile& profile = *d.DataSpeedProfile;
  const double omegaPerRpm = std::numbers::pi / 30.0;
  std::vector<int> named;
  for (int k = 2; k <= d.NFILES; ++k) {
    const int ip = d.ScanTimeOrder[k - 1], ic = d.ScanTimeOrder[k];
    const ScanHeader& p = d.ScanHeaders[ip];
    const ScanHeader& c = d.ScanHeaders[ic];
    const double dt = c.RecordedTime - p.RecordedTime;
    const double recorded = c.Omega2t - p.Omega2t;
    if (!(dt > 0.0) || !std::isfinite(recorded)) continue;
    const double simulated = profile.Omega2tAt(c.RecordedTime) - profile.Omega2tAt(p.RecordedTime);
    const double fastest =
        std::max(std::fabs(static_cast<double>(p.Rpm)), std::fabs(static_cast<double>(c.Rpm))) *
        omegaPerRpm;
    const double tolerance = fastest * fastest * 1.0 +
                             5e-5 * (std::fabs(p.Omega2t) + std::fabs(c.Omega2t)) +
                             1e-3 * std::fabs(recorded);
    if (!(std::fabs(recorded - simulated) > tolerance)) continue;
    const double mean = recorded > 0.0 ? std::sqrt(recorded / dt) / omegaPerRpm : 0.0;
    const bool previous = std::fabs(p.Rpm - mean) > std::fabs(c.Rpm - mean);
    const int which = previous ? ip : ic;
    if (std::find(named.begin(), named.end(), which) != named.end()) continue;
    named.push_back(which);
    const ScanHeader& h = d.ScanHeaders[which];
    const int other = previous ? ic : ip;
    found.push_back(FormatText(
        "the scan file %s was recorded at %.0f rpm, but the w^2t recorded between it and the scan "
        "file %s "
        "grew by %.5g in %.0f s, as at a mean %.0f rpm, where the rotor speed profile %s gives "
        "%.5g: the header's speed or its w^2t is wrong",
        d.ScanFilePaths[which].c_str(), static_cast<double>(h.Rpm), d.ScanFilePaths[other].c_str(),
        recorded, dt, mean, profile.FileName().c_str(), simulated));
  }
  return found;
}

bool LoadSpeedStepsForData() {
  auto& d = ScanDataSet;
  if (d.NFILES <= 0 || LoadOptions.MultiSpeedAutoload) return false;
  // Every loaded scan lives in the data folder, the earliest one included.
  auto profile = std::make_unique<CRotorSpeedProfile>();
  profile->LoadSpeedSteps(SpeedStepsBesideEarliestScan());
  // A file that cannot be read (its box named the file, line and word) or
  // that the scans contradict leaves the course that was coupled.
  if (!profile->ReadProblem().empty()) {
    Refuse(profile->ReadProblem(), true);
    return false;
  }
  if (const std::string name = NameOf(*profile); !Couple(std::move(profile), name, true).empty()) {
    ShowLoadError(nullptr, std::string(kInconsistentProfile) + ": " + d.SpeedCourseRefused);
    return false;
  }
  if (d.UsingSpeedSteps) RestoreRecordedScanTimes();
  return d.UsingSpeedSteps;
}

float RampTimeOffset(float e, float b, const ScanHeader& header) {
  const float c = header.Rpm;
  const float omega = c * std::numbers::pi_v<float> / 30.0f;
  const float t = static_cast<float>(header.RecordedTime);
  const float w = static_cast<float>(header.Omega2t);
  const float c2 = c * c, e2 = e * e;
  return c2 * (t - w / (omega * omega)) / (c2 - e2) + e / b -
         2.0f * c2 * c / (3.0f * b * (c2 - e2));
}

std::unique_ptr<CRotorSpeedProfile> ProposedLowSpeedCourse(float lowSpeedDuration, float lowSpeed,
                                                           float acceleration,
                                                           std::string& problem) {
  problem.clear();
  const LowSpeedPhase phase{lowSpeed, lowSpeedDuration};
  std::unique_ptr<CRotorSpeedProfile> course = CourseOfTheScans(acceleration, 100.0f, &phase);
  if (!course) {
    problem = "no scans are loaded";
    return nullptr;
  }
  course->SetFileName(SpeedStepsBesideEarliestScan());
  problem = SpeedCourseProblem(
      *course, FormatText("a phase at %.0f rpm for %.0f s, then the "
                          "scans' own speeds at %.0f rpm/s,",
                          static_cast<double>(lowSpeed), static_cast<double>(lowSpeedDuration),
                          static_cast<double>(acceleration)));
  if (!problem.empty()) return nullptr;
  return course;
}

bool CoupleProposedCourse(std::unique_ptr<CRotorSpeedProfile> course) {
  if (!course) return false;
  const std::string path = SpeedStepsBesideEarliestScan();
  course->SetFileName(path);
  if (const std::string problem =
          Couple(std::move(course), "the proposed rotor speed profile", true);
      !problem.empty()) {
    ExplainingErrorBox(problem);
    return false;
  }
  ScanDataSet.DataSpeedProfile->SaveSpeedSteps(path);
  if (ScanDataSet.UsingSpeedSteps) RestoreRecordedScanTimes();
  return ScanDataSet.UsingSpeedSteps;
}
