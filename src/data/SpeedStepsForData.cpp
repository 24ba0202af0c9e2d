#include "data/SpeedStepsForData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <system_error>
#include <vector>

#include "state/LoadOptions.h"
#include "state/ProgramFlags.h"
#include "data/CRotorSpeedProfile.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/FilePathParts.h"
#include "data/LoadMessages.h"
#include "data/LoadSteps.h"
#include "data/ScanDataSet.h"
#include "data/ScanTimesChanged.h"
#include "data/SpeedSeries.h"
#include "numerics/NumberLines.h"
#include "numerics/OneBasedArrays.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"
#include "ui/OkBox.h"

namespace {

// How far a real rotor runs from the speed its scans' headers record (the
// set speed): in a real run at 10,000, 14,000 and 20,000 rpm the w^2t the
// scans gained over each phase gives 9997.5, 13,989.9 and 19,990.1 rpm,
// 0.03 to 0.07 % below.
// The check admits what the scans' own w^2t show of it, measured phase by
// phase, up to this; a phase further off says a header speed or w^2t is
// wrong, not the speed control.
constexpr double kSpeedControl = 5e-3;
// What the check admits beside that: a thousandth of the speed, and of
// w^2t.
constexpr double kSpeedSlack = 1e-3;
// The headers' rounding: the time in whole seconds (a second of omega^2
// between two of them) and w^2t to the digits its file wrote
// (Omega2tRoundingOf).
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
  if (std::string problem = SpeedCourseProblem(*profile, name); !problem.empty()) {
    // A course whose steps were moved as it was read is refused as moved:
    // the line that caused it (one that starts before the line above it,
    // or within its ramp) is named, not only the scan it then misses.
    if (!profile->RepairWords().empty())
      problem += "; as the file was read, " + profile->RepairWords() +
                 " (each line must start after the ramp of the line above it: mend the line "
                 "named)";
    Refuse(problem, keepTheCourseItHad);
    return problem;
  }
  d.SpeedCourseRefused.clear();
  d.DataSpeedProfile = std::move(profile);
  d.UsingSpeedSteps = d.DataSpeedProfile && d.DataSpeedProfile->SpeedStepCount() > 1;
  // A course repaired as it was read is written beside its file only now
  // that the scans took it (a box says where, or why it could not be).
  d.DataSpeedProfile->KeepRepairedCopy();
  // The scans' records are judged on the course they now follow.
  CheckScanRecords(nullptr);
  // The window says what the course holds where the scans show the rotor
  // a little off its set speeds; a batch run's report says it.
  if (!BatchMode) {
    if (const std::string note = SpeedCourseNote(*d.DataSpeedProfile); !note.empty())
      ShowExplanation(nullptr, note, "ROTOR SPEED PROFILE", platform::BoxIcon::Information);
  }
  return {};
}

std::string NameOf(const CRotorSpeedProfile& profile) {
  return profile.BuiltFromScans() ? "the rotor speed profile built from the scans' speeds"
                                  : "the rotor speed profile " + profile.FileName();
}

bool Coupling(platform::WindowHandle window, const std::string& drive, const std::string& directory,
              bool adding, LoadOfScans load) {
  auto& d = ScanDataSet;
  const std::string path = SpeedStepsPathIn({drive, directory, "", ""});
  if (!adding && LoadOptions.MultiSpeedAutoload) {
    // The course of the set before went with it (FreeDataSet). The
    // multi-speed load builds the course of the scans it loads from them
    // once they are loaded (SpeedStepsFromScans), so their load couples
    // nothing of its own. The scans it then reloads, shifted for rotor
    // stretch from a set that had a course, lie beside that course
    // rescaled with them: theirs, where they agree with it (a set without
    // one leaves none to rescale, and a file an earlier shift left there
    // is not theirs). A file there that cannot be read is refused by its
    // reader, naming why; only a name with nothing under it means no
    // course.
    if (load != LoadOfScans::ReloadOfACoupledSet || !platform::PresenceOfFile(path).Present())
      return true;
    auto profile = std::make_unique<CRotorSpeedProfile>();
    profile->SetFileName(path);
    profile->Reload();
    if (!profile->ReadProblem().empty()) {
      Refuse(profile->ReadProblem(), false);
    } else if (const std::string name = NameOf(*profile);
               !Couple(std::move(profile), name, false).empty()) {
      ShowLoadError(window, std::string(kInconsistentProfile) + ": " + d.SpeedCourseRefused);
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
// that the rotor accumulated between the two scans. In double precision:
// f^2 tp of a run of two days is 1e13 rpm^2 s, where single precision
// loses seconds.
double RampStart(double f, double l, double b, double e, double tp, double tc, double wp,
                 double wc) {
  const double k = (30.0 / std::numbers::pi) * (30.0 / std::numbers::pi);
  const double ramp = b * b * e * e * e / 3.0 + f * b * e * e + f * f * e;
  const double t = (f * f * tp + k * (wc - wp) - l * l * (tc - e) - ramp) / (f * f - l * l);
  return std::fmin(std::fmax(t, tp + 1.0), tc - e - 1.0);
}

}  // namespace

namespace {

// rad/s per rpm.
constexpr double kRadPerSecondPerRpm = std::numbers::pi / 30.0;

// omega^2 of a speed in rpm.
double Omega2Of(double rpm) {
  const double omega = rpm * std::numbers::pi / 30.0;
  return omega * omega;
}

std::string CourseProblem(const CRotorSpeedProfile& course, const std::string& name, bool suggest,
                          const ScanHeader* headers);
std::vector<ScanHeader> HeadersAsRun(const ScanHeader* headers);

// The speed the scans from a to b (in time order, one header speed) ran
// at: the mean speed the w^2t they gained gives, where the headers'
// rounding tells it from the header speed and it lies within the speed
// control of it; else the header speed.
double PhaseRpm(const ScanHeader& a, const ScanHeader& b) {
  const double set = b.Rpm;
  const double dt = b.RecordedTime - a.RecordedTime;
  const double gained = b.Omega2t - a.Omega2t;
  if (!(dt > 0.0) || !(gained > 0.0) || !std::isfinite(gained) || !(set > 0.0)) return set;
  const double real = std::sqrt(gained / dt) * 30.0 / std::numbers::pi;
  const double w2 = Omega2Of(set);
  const double rounding = 0.5 * (Omega2tRoundingOf(a) + Omega2tRoundingOf(b) + w2) / (w2 * dt);
  const double off = std::fabs(real / set - 1.0);
  if (off <= rounding || off > kSpeedControl) return set;
  return real;
}

// The largest fraction by which the scans' own w^2t show the rotor ran off
// the speed their headers record, over the runs of scans at one header
// speed (PhaseRpm); 0 where none shows it.
double MeasuredSpeedOffset(const ScanHeader* headers) {
  const auto& d = ScanDataSet;
  const auto at = [&](int k) -> const ScanHeader& { return headers[d.ScanTimeOrder[k]]; };
  double largest = 0.0;
  for (int k = 1; k <= d.NFILES;) {
    int last = k;
    while (last < d.NFILES && at(last + 1).Rpm == at(k).Rpm) ++last;
    const double set = at(k).Rpm;
    if (set > 0.0) largest = std::max(largest, std::fabs(PhaseRpm(at(k), at(last)) / set - 1.0));
    k = last + 1;
  }
  return largest;
}

// The course of the scans headers[1..NFILES] (ScanDataSet's order and time
// order), as CourseOfTheScans describes it.
std::unique_ptr<CRotorSpeedProfile> CourseOfScans(const ScanHeader* headers, float acceleration,
                                                  float deceleration, const LowSpeedPhase* phase) {
  const auto& d = ScanDataSet;
  const int n = d.NFILES;
  if (n <= 0) return nullptr;
  // A header speed the scans' own w^2t contradicts is built as the speed
  // the rotor ran (HeadersAsRun): no step of a few seconds for its scan.
  const std::vector<ScanHeader> asRun = HeadersAsRun(headers);
  headers = asRun.data();
  const auto at = [&](int k) -> const ScanHeader& { return headers[d.ScanTimeOrder[k]]; };
  // Each scan's speed as the rotor ran it, one for each run of scans at one
  // header speed.
  std::vector<double> speed(static_cast<std::size_t>(n) + 1, 0.0);
  for (int k = 1; k <= n;) {
    int last = k;
    while (last < n && at(last + 1).Rpm == at(k).Rpm) ++last;
    const double rpm = PhaseRpm(at(k), at(last));
    for (int i = k; i <= last; ++i) speed[static_cast<std::size_t>(i)] = rpm;
    k = last + 1;
  }
  const int most = n + 2;
  OneBasedArray<float> starts(1, most), rpms(1, most), accelerations(1, most);
  int steps = 0;
  const auto add = [&](double start, double rpm, double rate) {
    ++steps;
    starts[steps] = static_cast<float>(start);
    rpms[steps] = static_cast<float>(rpm);
    accelerations[steps] = static_cast<float>(rate);
  };
  const ScanHeader& earliest = at(1);
  const double first = speed[1];
  if (phase != nullptr) {
    add(0.0, phase->Rpm, acceleration);
    add(phase->Duration, first, acceleration);
  } else {
    // The time the rotor lost against one at its speed from t = 0: a ramp
    // from rest of E seconds loses 2E/3. A rate no slower than the slowest
    // start from rest is the ramp from t = 0; a slower one says the rotor
    // stood until it started at the usual rate, as the scan's w^2t places
    // it. A scan that lost no time derives nothing: the check refuses the
    // course of the given rate.
    const double lost = earliest.RecordedTime - earliest.Omega2t / Omega2Of(first);
    const double ownRate = first / (1.5 * lost);
    const double atRest = lost - 2.0 * first / (3.0 * acceleration);
    if (std::isfinite(ownRate) && ownRate >= kSlowestRampAcceleration) {
      add(0.0, first, ownRate);
    } else if (std::isfinite(ownRate) && ownRate > 0.0 && atRest > 0.0) {
      add(0.0, 0.0, acceleration);
      add(atRest, first, acceleration);
    } else {
      add(0.0, first, acceleration);
    }
  }
  double f = first;
  float set = earliest.Rpm;
  for (int k = 2; k <= n; ++k) {
    const ScanHeader& p = at(k - 1);
    const ScanHeader& c = at(k);
    if (c.Rpm == set) continue;
    const double l = speed[static_cast<std::size_t>(k)];
    const double b = c.Rpm > set ? acceleration : -std::fabs(deceleration);
    const double e = std::fabs((l - f) / b);
    add(RampStart(f, l, b, e, p.RecordedTime, c.RecordedTime, p.Omega2t, c.Omega2t), l,
        std::fabs(b));
    f = l;
    set = c.Rpm;
  }
  auto profile = std::make_unique<CRotorSpeedProfile>();
  profile->SetSteps(steps, starts.data(), rpms.data(), accelerations.data());
  return profile;
}

// The speedsteps.txt lines of the course the scans' own times and w^2t
// record (CourseOfScans at the usual rates), as they are offered: each
// line's words are what the check takes, and they give every scan its
// w^2t; empty where no such lines do. The course the lines make goes to
// made where given.
std::string LinesOfTheScansCourse(const ScanHeader* headers,
                                  std::unique_ptr<CRotorSpeedProfile>* made = nullptr) {
  const std::unique_ptr<CRotorSpeedProfile> course =
      CourseOfScans(headers, 280.0f, 100.0f, nullptr);
  if (!course) return {};
  const int n = course->SpeedStepCount();
  // Whole seconds and rpm where they serve, else a decimal more.
  for (const char* format : {"%.0f", "%.1f"}) {
    OneBasedArray<float> starts(1, n), rpms(1, n), rates(1, n);
    std::string lines;
    for (int i = 1; i <= n; ++i) {
      const std::string start = FormatText(format, static_cast<double>(course->StepStart()[i]));
      const std::string rpm = FormatText(format, static_cast<double>(course->StepRpm()[i]));
      const std::string rate = FormatText("%g", static_cast<double>(course->StepAcceleration()[i]));
      // Read back as speedsteps.txt is read, so that what is checked is
      // what the file the user writes gives.
      FloatWordProblem(start, starts[i]);
      FloatWordProblem(rpm, rpms[i]);
      FloatWordProblem(rate, rates[i]);
      lines += std::string(i == 1 ? "" : (i == n ? " and " : ", ")) + "\"" + start + " " + rpm +
               " " + rate + "\"";
    }
    auto candidate = std::make_unique<CRotorSpeedProfile>();
    candidate->SetSteps(n, starts.data(), rpms.data(), rates.data());
    if (CourseProblem(*candidate, "", false, headers).empty()) {
      if (made != nullptr) *made = std::move(candidate);
      return lines;
    }
  }
  return {};
}

constexpr const char* kTheScansCourseLines =
    "the course the scans' own times and w^2t record gives every scan its w^2t: the "
    "speedsteps.txt lines ";

double LargestBeyondTheRounding(const CRotorSpeedProfile& course, const ScanHeader* headers,
                                int& which);

// A fraction as the words print it (a percentage to three decimals), so
// that two values are compared as the user reads them.
double PrintedPercent(double fraction) {
  return std::round(1e5 * std::fabs(fraction));
}

// The lines of the course the scans record, in the words an offer gives
// them, measured as a run on them is: where they leave a scan's w^2t
// beyond its header's rounding, the words say by how much, as that run's
// note will; empty where no such lines pass the check.
std::string OfferedCourseWords(const ScanHeader* headers) {
  std::unique_ptr<CRotorSpeedProfile> offered;
  const std::string lines = LinesOfTheScansCourse(headers, &offered);
  if (lines.empty()) return {};
  int which = 0;
  const double beyond = LargestBeyondTheRounding(*offered, headers, which);
  if (which == 0) return kTheScansCourseLines + lines;
  return FormatText(
             "the course the scans' own times and w^2t record is the closest one: it gives the "
             "scans a w^2t up to %+.3f %% from what their headers record (the scan file %s), "
             "beyond their rounding and within what the check admits: the speedsteps.txt lines ",
             100.0 * beyond, ScanDataSet.ScanFilePaths[which].c_str()) +
         lines;
}

// What a refusal offers: those words, or else why none is named.
std::string Remedy(const ScanHeader* headers) {
  if (const std::string offer = OfferedCourseWords(headers); !offer.empty()) return "; " + offer;
  return "; no course built from the scans' times and w^2t gives every scan its w^2t: "
         "describe the run's own course in speedsteps.txt (lines of start s, rpm, rpm/s)";
}

// A scan's w^2t under course against its header: the largest difference
// the check admits (the rounding, the slack and what a rotor off the
// course's speeds by the measured offset gains: omega^2 goes with the
// square of the speed), and the difference the headers' rounding alone
// explains.
double Omega2tTolerance(const ScanHeader& h, double offset) {
  return Omega2Of(h.Rpm) * 1.0 + Omega2tRoundingOf(h) + (kSpeedSlack + 2.0 * offset) * h.Omega2t;
}
double Omega2tRounding(const ScanHeader& h) {
  return Omega2Of(h.Rpm) * 1.0 + Omega2tRoundingOf(h);
}

// The largest fraction by which course gives a scan another w^2t than its
// header records, beyond the header's rounding, signed, and the scan
// (which); 0 and no scan where every one lies within its rounding.
double LargestBeyondTheRounding(const CRotorSpeedProfile& course, const ScanHeader* headers,
                                int& which) {
  const auto& d = ScanDataSet;
  double worst = 0.0;
  which = 0;
  for (int k = 1; k <= d.NFILES; ++k) {
    const int j = d.ScanTimeOrder[k];
    const ScanHeader& h = headers[j];
    if (!(h.Omega2t > 0.0) || !std::isfinite(h.Omega2t)) continue;
    const double off = course.Omega2tAt(h.RecordedTime) - h.Omega2t;
    if (std::fabs(off) <= Omega2tRounding(h)) continue;
    if (std::fabs(off / h.Omega2t) > std::fabs(worst)) {
      worst = off / h.Omega2t;
      which = j;
    }
  }
  return worst;
}

// The loaded scans (1-based indices into headers) in the order of their
// recorded times, equal times in their loaded order; a time that is no
// number goes last.
std::vector<int> RecordedTimeOrder(const ScanHeader* headers) {
  std::vector<int> order(static_cast<std::size_t>(std::max(ScanDataSet.NFILES, 0)));
  std::iota(order.begin(), order.end(), 1);
  const auto timeKey = [&](int j) {
    const double t = headers[j].RecordedTime;
    return std::isnan(t) ? std::numeric_limits<double>::infinity() : t;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return timeKey(a) < timeKey(b); });
  return order;
}

bool Omega2tRecorded(const ScanHeader& h) {
  return h.Omega2t > 0.0 && std::isfinite(h.Omega2t) && std::isfinite(h.RecordedTime);
}

// What the record check admits of the growth of w^2t between two scans: a
// second of omega^2, both headers' rounding, a thousandth and twice the
// measured offset of the growth.
double GrowthTolerance(const ScanHeader& p, const ScanHeader& c, double growth, double offset) {
  const double fastest = Omega2Of(
      std::max(std::fabs(static_cast<double>(p.Rpm)), std::fabs(static_cast<double>(c.Rpm))));
  return fastest * 1.0 + Omega2tRoundingOf(p) + Omega2tRoundingOf(c) +
         (kSpeedSlack + 2.0 * offset) * std::fabs(growth);
}

// A header speed the scans' own w^2t contradicts: its words, and the speed
// the rotor ran when the scan was recorded (0 where the records leave it
// open).
struct SpeedFault {
  std::string Words;
  float RanAt = 0.0f;
};

// The scans whose header speed the scans' own w^2t contradicts (indexed by
// scan; empty words where sound), wherever they lie in the run or in their
// phase: a speed at which no rotor gains w^2t; or a speed no other scan
// next to it shares, where the w^2t grew between it and a neighbour as at
// the neighbour's speed, the rotor running that speed until or from the
// scan's own time, and grew on no side as at the scan's own speed (a
// phase's last scan before the speed changed keeps its speed by the growth
// from the scan before it).
std::vector<SpeedFault> SpeedFaults(const ScanHeader* headers) {
  const auto& d = ScanDataSet;
  std::vector<SpeedFault> fault(static_cast<std::size_t>(std::max(d.NFILES, 0)) + 1);
  if (d.NFILES < 2 || d.ElectrophoresisData || DlsDataMode) return fault;
  const std::vector<int> order = RecordedTimeOrder(headers);
  const std::size_t size = order.size();
  const auto at = [&](std::size_t k) -> const ScanHeader& { return headers[order[k]]; };
  const auto file = [&](std::size_t k) { return d.ScanFilePaths[order[k]].c_str(); };
  const auto said = [&](std::size_t k) -> SpeedFault& {
    return fault[static_cast<std::size_t>(order[k])];
  };
  const double offset = MeasuredSpeedOffset(headers);
  // The speed each scan's phase ran (its run of scans at one header speed,
  // PhaseRpm).
  std::vector<double> ran(size, 0.0);
  for (std::size_t k = 0; k < size;) {
    std::size_t last = k;
    while (last + 1 < size && at(last + 1).Rpm == at(k).Rpm) ++last;
    const double rpm = PhaseRpm(at(k), at(last));
    for (std::size_t i = k; i <= last; ++i) ran[i] = rpm;
    k = last + 1;
  }
  // Whether the w^2t grew between the scans a and b (either order) as at
  // rpm the whole time.
  const auto asAt = [&](std::size_t a, std::size_t b, double rpm) {
    const ScanHeader &p = at(std::min(a, b)), &c = at(std::max(a, b));
    if (!Omega2tRecorded(p) || !Omega2tRecorded(c) || !(rpm > 0.0)) return false;
    const double dt = c.RecordedTime - p.RecordedTime, growth = c.Omega2t - p.Omega2t;
    return dt > 0.0 &&
           std::fabs(growth - Omega2Of(rpm) * dt) <= GrowthTolerance(p, c, growth, offset);
  };
  const auto meanRpm = [&](std::size_t a, std::size_t b) {
    const ScanHeader &p = at(std::min(a, b)), &c = at(std::max(a, b));
    return std::sqrt((c.Omega2t - p.Omega2t) / (c.RecordedTime - p.RecordedTime)) /
           kRadPerSecondPerRpm;
  };
  for (std::size_t k = 0; k < size; ++k) {
    const ScanHeader& h = at(k);
    if (!Omega2tRecorded(h)) continue;
    // The neighbours in time, before and after.
    std::vector<std::size_t> sides;
    if (k > 0) sides.push_back(k - 1);
    if (k + 1 < size) sides.push_back(k + 1);
    // The neighbours whose speed the growth to them shows the rotor ran
    // the whole time, a speed the scan's header does not record.
    std::vector<std::size_t> against;
    for (const std::size_t n : sides)
      if (std::fabs(at(n).Rpm - h.Rpm) >= 10.0f && at(n).Rpm > 0.0f && asAt(k, n, ran[n]))
        against.push_back(n);
    if (!(h.Rpm > 0.0f)) {
      said(k).Words = FormatText(
          "the scan file %s was recorded at %.0f rpm with w^2t = %.5g at t = %.10g s, but a "
          "rotor at %.0f rpm gains no w^2t: the header's speed or its w^2t is wrong",
          file(k), static_cast<double>(h.Rpm), h.Omega2t, h.RecordedTime,
          static_cast<double>(h.Rpm));
      if (!against.empty()) said(k).RanAt = at(against.front()).Rpm;
      continue;
    }
    if (against.empty()) continue;
    bool ownSpeedShown = false;
    for (const std::size_t n : sides) ownSpeedShown = ownSpeedShown || asAt(k, n, ran[k]);
    if (ownSpeedShown) continue;
    const std::size_t n = against.front();
    said(k).RanAt = at(n).Rpm;
    if (against.size() == 2 && at(against[0]).Rpm == at(against[1]).Rpm) {
      const std::size_t p = against[0], q = against[1];
      said(k).Words = FormatText(
          "the scan file %s was recorded at %.0f rpm, but the w^2t recorded from the scan file "
          "%s (t = %.10g s) to it and on to the scan file %s (t = %.10g s) grew as at a mean %.0f "
          "rpm, the speed of both, with no time at %.0f rpm: the header's speed or its w^2t is "
          "wrong",
          file(k), static_cast<double>(h.Rpm), file(p), at(p).RecordedTime, file(q),
          at(q).RecordedTime, meanRpm(p, q), static_cast<double>(h.Rpm));
      continue;
    }
    said(k).Words = FormatText(
        "the scan file %s was recorded at %.0f rpm at t = %.10g s, but the w^2t recorded between "
        "it and the scan file %s (t = %.10g s, %.0f rpm) grew as at a mean %.0f rpm, the speed "
        "of that scan, with no time at %.0f rpm: the header's speed or its w^2t is wrong",
        file(k), static_cast<double>(h.Rpm), h.RecordedTime, file(n), at(n).RecordedTime,
        static_cast<double>(at(n).Rpm), meanRpm(k, n), static_cast<double>(h.Rpm));
  }
  return fault;
}

// The headers as the rotor ran: each scan whose header speed SpeedFaults
// names takes the speed the w^2t show the rotor ran at its time, where
// they show one, else that of the scan before it in time (the one after,
// for the earliest), so that a course built from the scans or held against
// them follows the speeds the others record. Index 0 unused.
std::vector<ScanHeader> HeadersAsRun(const ScanHeader* headers) {
  const int n = std::max(ScanDataSet.NFILES, 0);
  std::vector<ScanHeader> run(headers, headers + n + 1);
  const std::vector<SpeedFault> faults = SpeedFaults(headers);
  const std::vector<int> order = RecordedTimeOrder(headers);
  const auto sound = [&](std::size_t k) {
    return faults[static_cast<std::size_t>(order[k])].Words.empty();
  };
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (sound(k)) continue;
    ScanHeader& h = run[static_cast<std::size_t>(order[k])];
    if (const float ranAt = faults[static_cast<std::size_t>(order[k])].RanAt; ranAt > 0.0f) {
      h.Rpm = ranAt;
      continue;
    }
    std::size_t from = k;
    while (from > 0 && !sound(from)) --from;
    if (!sound(from))
      while (from + 1 < order.size() && !sound(from)) ++from;
    if (sound(from)) h.Rpm = headers[order[from]].Rpm;
  }
  return run;
}

// The files of the scans marked (by place in time order), runs of three or
// more in a row written from the first to the last.
template <typename FileOf>
std::string FileRuns(const std::vector<bool>& marked, const FileOf& fileOf) {
  std::string text;
  for (std::size_t k = 0; k < marked.size(); ++k) {
    if (!marked[k]) continue;
    std::size_t last = k;
    while (last + 1 < marked.size() && marked[last + 1]) ++last;
    text += (text.empty() ? "" : ", ") + fileOf(k);
    if (last >= k + 2)
      text += " to " + fileOf(last);
    else if (last == k + 1)
      text += ", " + fileOf(last);
    k = last;
  }
  return text;
}

// The scans whose own record (time, w^2t, header speed) the others'
// contradict, in words for the user, in the order of their recorded times;
// course: the course the simulations follow, or null for each scan's own
// header speed. Every pair of scans the run relates is compared (not only
// neighbours, and equal or reversed times too), and the scans named are the
// fewest whose removal leaves the others agreeing: a scan whose record
// contradicts the rest is named, not the sound neighbour it disagrees with.
std::vector<std::string> RecordFaults(const ScanHeader* headers, const CRotorSpeedProfile* course,
                                      std::vector<int>* scans = nullptr) {
  const auto& d = ScanDataSet;
  std::vector<std::string> found;
  if (d.NFILES < 2 || d.ElectrophoresisData || DlsDataMode) return found;
  const std::vector<int> order = RecordedTimeOrder(headers);
  const std::size_t size = order.size();
  const auto at = [&](std::size_t k) -> const ScanHeader& { return headers[order[k]]; };
  const auto fileOf = [&](std::size_t k) { return d.ScanFilePaths[order[k]]; };
  const auto recorded = Omega2tRecorded;
  const double offset = MeasuredSpeedOffset(headers);
  const auto tolerance = [&](const ScanHeader& p, const ScanHeader& c, double growth) {
    return GrowthTolerance(p, c, growth, offset);
  };
  // How the w^2t recorded between two scans grew, in words.
  const auto growthWords = [&](const ScanHeader& p, const ScanHeader& c) {
    const double dt = c.RecordedTime - p.RecordedTime, growth = c.Omega2t - p.Omega2t;
    if (dt == 0.0) return FormatText("changed by %+.5g at the same time", growth);
    if (dt < 0.0)
      return FormatText("changed by %+.5g while the time went back %.0f s", growth, -dt);
    if (growth > 0.0)
      return FormatText("grew by %.5g in %.0f s, as at a mean %.0f rpm", growth, dt,
                        std::sqrt(growth / dt) / kRadPerSecondPerRpm);
    return FormatText("fell by %.5g in %.0f s", -growth, dt);
  };
  std::vector<bool> named(size, false);
  std::vector<std::string> words(size);
  const std::vector<SpeedFault> speedFaults = SpeedFaults(headers);
  for (std::size_t k = 0; k < size; ++k) {
    words[k] = speedFaults[static_cast<std::size_t>(order[k])].Words;
    named[k] = !words[k].empty();
  }

  // The pairs the run relates: every pair on a course; without one, the
  // pairs within one phase at one header speed (a speed change happened at
  // a time no record gives).
  std::vector<int> phase(size, -1);
  for (std::size_t k = 0, last = size; k < size; ++k) {
    if (named[k]) continue;
    const int before = last == size ? -1 : phase[last];
    phase[k] = last != size && at(last).Rpm == at(k).Rpm ? before : before + 1;
    last = k;
  }
  std::vector<double> onCourse(size, 0.0);
  if (course != nullptr)
    for (std::size_t k = 0; k < size; ++k) onCourse[k] = course->Omega2tAt(at(k).RecordedTime);
  // What the run gives between the scans a and b (a earlier), NaN where
  // nothing relates them.
  const auto given = [&](std::size_t a, std::size_t b) {
    const ScanHeader &p = at(a), &c = at(b);
    if (named[a] || named[b] || !recorded(p) || !recorded(c))
      return std::numeric_limits<double>::quiet_NaN();
    if (course != nullptr) return onCourse[b] - onCourse[a];
    if (phase[a] != phase[b] || !(c.Rpm > 0.0f)) return std::numeric_limits<double>::quiet_NaN();
    const double w2 = Omega2Of(c.Rpm), dt = c.RecordedTime - p.RecordedTime;
    double simulated = w2 * dt;
    // The earliest scan may lie within the ramp from rest: then it lost
    // less time against its w^2t than the later scan (from none to all of
    // it), and w^2t grew by that much less.
    const double lost = c.RecordedTime - c.Omega2t / w2;
    if (a == 0 && lost > 0.0 && p.RecordedTime < 1.5 * lost && dt > lost)
      simulated = std::clamp(c.Omega2t - p.Omega2t, w2 * (dt - lost), simulated);
    return simulated;
  };
  const auto contradicts = [&](std::size_t a, std::size_t b) {
    const double g = given(a, b);
    if (std::isnan(g)) return false;
    const double growth = at(b).Omega2t - at(a).Omega2t;
    return std::fabs(growth - g) > tolerance(at(a), at(b), growth);
  };
  std::vector<std::vector<std::size_t>> against(size);
  std::vector<bool> clash(size * size, false);
  for (std::size_t a = 0; a < size; ++a)
    for (std::size_t b = a + 1; b < size; ++b)
      if (contradicts(a, b)) {
        against[a].push_back(b);
        against[b].push_back(a);
        clash[a * size + b] = clash[b * size + a] = true;
      }
  // The scan the most others contradict goes first, until the rest agree;
  // of scans contradicted as often, the earliest of the run (which may
  // have lost time in the ramp as no other did), else the latest.
  std::vector<bool> out(size, false);
  std::vector<std::size_t> count(size);
  for (std::size_t k = 0; k < size; ++k) count[k] = against[k].size();
  for (;;) {
    std::size_t worst = size;
    for (std::size_t k = 0; k < size; ++k) {
      if (out[k] || count[k] == 0) continue;
      if (worst == size || count[k] > count[worst] || (count[k] == count[worst] && worst != 0))
        worst = k;
    }
    if (worst == size) break;
    out[worst] = true;
    for (const std::size_t other : against[worst])
      if (!out[other]) --count[other];
  }
  // Scans named that agree with each other wherever the run relates them
  // form a block; a block of several against several others that stand is
  // a disagreement the records cannot settle (a clock shifted over a block
  // of scans reads as well as the others shifted the other way), and both
  // blocks are named as disagreeing. A single scan against several stays
  // the one named.
  std::vector<std::size_t> root(size);
  std::iota(root.begin(), root.end(), std::size_t{0});
  const auto rootOf = [&](std::size_t k) {
    while (root[k] != k) k = root[k] = root[root[k]];
    return k;
  };
  for (std::size_t a = 0; a < size; ++a)
    for (std::size_t b = a + 1; b < size && out[a]; ++b)
      if (out[b] && !clash[a * size + b] && !std::isnan(given(a, b))) root[rootOf(b)] = rootOf(a);
  std::vector<std::size_t> blockOf(size, size);  // the block's root, for both sides
  std::vector<std::string> blockWords(size);     // at the block's earliest scan
  for (std::size_t r = 0; r < size; ++r) {
    if (!out[r] || rootOf(r) != r) continue;
    std::vector<bool> inBlock(size, false), facing(size, false);
    std::size_t members = 0, facingCount = 0;
    for (std::size_t k = 0; k < size; ++k)
      if (out[k] && rootOf(k) == r) {
        inBlock[k] = true;
        ++members;
        for (const std::size_t j : against[k])
          if (!out[j] && !facing[j]) {
            facing[j] = true;
            ++facingCount;
          }
      }
    if (members < 2 || facingCount < 2) continue;
    // The nearest pair in time across the two blocks.
    std::size_t m = size, f = size;
    for (std::size_t k = 0; k < size; ++k)
      if (inBlock[k])
        for (const std::size_t j : against[k])
          if (facing[j] && (m == size || (j > k ? j - k : k - j) < (f > m ? f - m : m - f))) {
            m = k;
            f = j;
          }
    const std::size_t a = std::min(m, f), b = std::max(m, f);
    const std::string model =
        course != nullptr ? NameOf(*course)
                          : FormatText("a rotor at %.0f rpm", static_cast<double>(at(b).Rpm));
    std::size_t first = size;
    for (std::size_t k = 0; k < size; ++k)
      if (inBlock[k] || facing[k]) {
        blockOf[k] = r;
        first = std::min(first, k);
      }
    blockWords[first] = FormatText(
        "the scan files %s and the scan files %s disagree: the w^2t recorded between the scan "
        "file %s (t = %.10g s, w^2t = %.5g) and the scan file %s (t = %.10g s, w^2t = %.5g) %s, "
        "where %s gives %.5g, and the records do not tell which group's times or w^2t are wrong",
        FileRuns(inBlock, fileOf).c_str(), FileRuns(facing, fileOf).c_str(), fileOf(a).c_str(),
        at(a).RecordedTime, at(a).Omega2t, fileOf(b).c_str(), at(b).RecordedTime, at(b).Omega2t,
        growthWords(at(a), at(b)).c_str(), model.c_str(), given(a, b));
  }
  // Two scans of one cell recording the same moment and the same w^2t:
  // one holds the other's header, and nothing in the records tells which.
  const std::vector<bool> speedNamed = named;
  for (std::size_t k = 0; k + 1 < size; ++k) {
    const ScanHeader &h = at(k), &o = at(k + 1);
    if (speedNamed[k] || speedNamed[k + 1] || !recorded(h) || !recorded(o) ||
        h.RecordedTime != o.RecordedTime || h.Cell != o.Cell || h.DataType != o.DataType ||
        h.Wavelength != o.Wavelength ||
        std::fabs(h.Omega2t - o.Omega2t) > Omega2tRoundingOf(h) + Omega2tRoundingOf(o))
      continue;
    for (const auto& [one, other] : {std::pair{k, k + 1}, std::pair{k + 1, k}}) {
      if (out[one] && blockOf[one] == size) continue;  // already named for its own record
      named[one] = true;
      words[one] = FormatText(
          "the scan file %s was recorded at t = %.10g s with w^2t = %.5g, the moment and the w^2t "
          "the scan file %s records too: no two scans are recorded at one moment, and the records "
          "do not tell which of the two holds the other's header: the header's time or its w^2t "
          "is wrong",
          fileOf(one).c_str(), at(one).RecordedTime, at(one).Omega2t, fileOf(other).c_str());
    }
  }
  for (std::size_t k = 0; k < size; ++k) {
    if (!out[k] || blockOf[k] != size || named[k]) continue;
    // Held against the nearest scan in time it contradicts that stands,
    // else the nearest it contradicts.
    std::size_t other = size;
    for (const bool standing : {true, false}) {
      for (const std::size_t j : against[k]) {
        if (standing && out[j]) continue;
        const auto gap = [&](std::size_t i) { return i > k ? i - k : k - i; };
        if (other == size || gap(j) < gap(other)) other = j;
      }
      if (other != size) break;
    }
    const std::size_t a = std::min(k, other), b = std::max(k, other);
    const ScanHeader &h = at(k), &o = at(other);
    const std::string model = course != nullptr
                                  ? NameOf(*course)
                                  : FormatText("a rotor at %.0f rpm", static_cast<double>(h.Rpm));
    words[k] = FormatText(
        "the scan file %s was recorded at t = %.10g s with w^2t = %.5g, but the w^2t recorded "
        "between it and the scan file %s (t = %.10g s, w^2t = %.5g) %s, where %s gives %.5g: the "
        "header's time or its w^2t is wrong",
        fileOf(k).c_str(), h.RecordedTime, h.Omega2t, fileOf(other).c_str(), o.RecordedTime,
        o.Omega2t, growthWords(at(a), at(b)).c_str(), model.c_str(), given(a, b));
  }
  for (std::size_t k = 0; k < size; ++k) {
    if (!blockWords[k].empty()) found.push_back(blockWords[k]);
    if (named[k] || (out[k] && blockOf[k] == size)) found.push_back(words[k]);
    // Every scan whose record is doubted, alone or in a block, keeps its
    // own record where a caller rewrites the others from a course.
    if (scans != nullptr && (named[k] || out[k])) scans->push_back(order[k]);
  }
  return found;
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
  // A header speed the scans' own w^2t contradicts is held as the speed
  // the rotor ran (HeadersAsRun); the record check names that scan.
  const ScanHeader* asRecorded = headers;
  const std::vector<ScanHeader> asRun = HeadersAsRun(asRecorded);
  headers = asRun.data();
  // A course refused where the scans' own records contradict each other
  // names the scans at fault too, not only the sound scan the course
  // missed by their fault.
  const auto remedy = [&] {
    if (!suggest) return std::string();
    std::string faults;
    for (const std::string& fault : RecordFaults(asRecorded, nullptr))
      faults +=
          (faults.empty() ? "; the scans' own records contradict each other: " : "; ") + fault;
    return faults + Remedy(asRecorded);
  };
  // The words give each scan the speed its header records.
  float low = asRecorded[1].Rpm, high = low;
  for (int i = 2; i <= d.NFILES; ++i) {
    low = std::min(low, asRecorded[i].Rpm);
    high = std::max(high, asRecorded[i].Rpm);
  }
  const std::string speeds =
      low == high ? FormatText("the scans were recorded at %.0f rpm", static_cast<double>(low))
                  : FormatText("the scans were recorded at %.0f to %.0f rpm",
                               static_cast<double>(low), static_cast<double>(high));
  // The rotor's own offset from the header speeds, as the scans' w^2t
  // measure it: a course at the set speeds or at the real ones both pass.
  const double offset = MeasuredSpeedOffset(headers);
  bool timeFault = false;
  int off = course.FirstScanOffTheSteps(d.NFILES, headers, timeFault, kSpeedSlack + offset);
  // One step holds one speed, which every scan after its start must have.
  for (int j = 1; off == 0 && course.SpeedStepCount() == 1 && j <= d.NFILES; ++j)
    if (headers[j].Time > course.StepStart()[1] &&
        !(std::fabs(headers[j].Rpm - course.StepRpm()[1]) <
          std::max(10.0, (kSpeedSlack + offset) * headers[j].Rpm)))
      off = j;
  if (off > 0) {
    const ScanHeader& h = headers[off];
    if (timeFault)
      return called +
             FormatText(
                 " contradicts the scans' recorded times: the scan file %s, "
                 "recorded at t = %.0f s, lies within the ramp of a step",
                 d.ScanFilePaths[off].c_str(), h.Time) +
             remedy();
    return called + " contradicts the scans' recorded speeds (" + speeds + ")" +
           FormatText(
               ": the scan file %s was recorded at %.0f rpm at t = %.0f s, where it "
               "runs at %.0f rpm",
               d.ScanFilePaths[off].c_str(), static_cast<double>(asRecorded[off].Rpm), h.Time,
               course.RpmAt(h.Time)) +
           remedy();
  }
  // Each scan's w^2t, the earliest one's included, within the rounding of
  // its header and what a rotor a little off the course's speeds gains.
  for (int k = 1; k <= d.NFILES; ++k) {
    const int j = d.ScanTimeOrder[k];
    const ScanHeader& h = headers[j];
    const double recorded = h.Omega2t;
    if (!(recorded > 0.0) || !std::isfinite(recorded)) continue;  // none recorded
    const double given = course.Omega2tAt(h.RecordedTime);
    if (std::fabs(given - recorded) <= Omega2tTolerance(h, offset)) continue;
    std::string text =
        called + FormatText(
                     " gives the scan file %s, recorded at %.0f rpm at t = %.0f s, a w^2t "
                     "of %.5g, where its header records %.5g (%+.1f %%)",
                     d.ScanFilePaths[j].c_str(), static_cast<double>(asRecorded[j].Rpm),
                     h.RecordedTime, given, recorded, 100.0 * (given - recorded) / recorded);
    if (k > 1 && suggest)
      text += ": its steps do not give the w^2t the rotor gained before that scan";
    return text + remedy();
  }
  return {};
}

}  // namespace

std::string SpeedCourseProblem(const CRotorSpeedProfile& course, const std::string& name) {
  return CourseProblem(course, name, true, Headers());
}

std::string TheScansCourseOffer() {
  return OfferedCourseWords(Headers());
}

std::string SpeedCourseNote(const CRotorSpeedProfile& course) {
  const auto& d = ScanDataSet;
  const ScanHeader* headers = Headers();
  const int n = course.SpeedStepCount();
  if (d.NFILES <= 0 || n < 1) return {};
  std::vector<std::string> parts;
  if (course.BuiltFromScans()) {
    std::string phases;
    bool notable = false, afterRest = false;
    for (int i = 1; i <= n; ++i) {
      const double start = course.StepStart()[i], rpm = course.StepRpm()[i];
      const double next = i < n ? static_cast<double>(course.StepStart()[i + 1])
                                : std::numeric_limits<double>::infinity();
      std::string part;
      if (!(rpm > 0.0)) {
        part = i < n ? FormatText("at rest until t = %.0f s", next) : std::string("at rest");
        notable = afterRest = true;
      } else {
        // The set speed: the header speed of the step's first scan.
        double set = std::numeric_limits<double>::quiet_NaN();
        for (int k = 1; k <= d.NFILES && std::isnan(set); ++k)
          if (const ScanHeader& h = headers[d.ScanTimeOrder[k]];
              h.RecordedTime > start && h.RecordedTime <= next)
            set = h.Rpm;
        std::string how = " (the set speed)";
        if (std::isfinite(set) && set > 0.0 && std::fabs(rpm - set) >= 0.5) {
          notable = true;
          how = FormatText(" (%.2f %% %s the set %.0f rpm)", 100.0 * std::fabs(rpm - set) / set,
                           rpm < set ? "below" : "above", set);
        }
        const std::string from =
            i == 1 ? std::string() : (afterRest ? "then " : FormatText("from t = %.0f s ", start));
        part = from + FormatText("%.0f rpm", rpm) + how;
        afterRest = false;
      }
      phases += std::string(phases.empty() ? "" : (i == n ? " and " : ", ")) + part;
    }
    // A course that could not be written is named without a file.
    if (notable)
      parts.push_back(NameOf(course) +
                      (course.NotWrittenWhy().empty() ? " (" + course.FileName() + ")" : "") +
                      ": " + phases);
  }
  // The largest w^2t deviation beyond the headers' rounding.
  int which = 0;
  const double worst = LargestBeyondTheRounding(course, headers, which);
  if (which > 0) {
    std::string part =
        NameOf(course) + FormatText(
                             " gives the scans a w^2t up to %+.3f %% from what their headers "
                             "record (the scan file %s), beyond their rounding and within what "
                             "the check admits",
                             100.0 * worst, d.ScanFilePaths[which].c_str());
    // A course the user wrote at the set speeds runs, but every scan then
    // sediments a little faster than it did: the lines of the course the
    // scans record are offered, as a refusal offers them, where they come
    // closer. Lines that come no closer (the course in use among them, and
    // a course built from the scans is theirs) would send the user round
    // in a circle: the course in use is then as close as the scans' own
    // times and w^2t, to their rounding, place one.
    std::unique_ptr<CRotorSpeedProfile> offered;
    const std::string lines =
        course.BuiltFromScans() ? std::string() : LinesOfTheScansCourse(headers, &offered);
    int offeredWhich = 0;
    const double offeredWorst =
        offered ? LargestBeyondTheRounding(*offered, headers, offeredWhich) : 0.0;
    if (!offered || PrintedPercent(offeredWorst) >= PrintedPercent(worst))
      part += ": no course the scans' own times and w^2t record comes closer";
    else if (offeredWhich == 0)
      part += std::string(": the rotor ran a little off the course's speeds; ") +
              kTheScansCourseLines + lines;
    else
      part += FormatText(
                  ": the rotor ran a little off the course's speeds; the course the scans' own "
                  "times and w^2t record comes closer (up to %+.3f %%): the speedsteps.txt lines ",
                  100.0 * offeredWorst) +
              lines;
    parts.push_back(std::move(part));
  }
  std::string note;
  for (const std::string& part : parts) note += (note.empty() ? "" : "; ") + part;
  return note;
}

std::unique_ptr<CRotorSpeedProfile> CourseRescaledForStretch(const CRotorSpeedProfile& coupled,
                                                             float rMid, float module) {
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
                          const std::string& directory, LoadOfScans load) {
  return Coupling(window, drive, directory, false, load);
}

bool CoupleSpeedStepsFileForAddedFiles(platform::WindowHandle window, const std::string& drive,
                                       const std::string& directory) {
  return Coupling(window, drive, directory, true, LoadOfScans::NewSet);
}

std::string DerivedSpeedStepsPath() {
  PathParts folder = SplitPath(DataFileLocation.TempParameterFilePath);
  folder.Name.clear();
  folder.Extension.clear();
  return SpeedStepsPathIn(folder);
}

std::unique_ptr<CRotorSpeedProfile> CourseOfTheScans(float acceleration, float deceleration,
                                                     const LowSpeedPhase* phase) {
  return CourseOfScans(Headers(), acceleration, deceleration, phase);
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
  // A speedsteps.txt the program did not write is the user's course: it is
  // read and checked as on every other road, and never written over.
  const std::string path = DerivedSpeedStepsPath();
  if (UsersCourseStandsAt(path)) {
    const std::string kept = "no rotor speed profile was built from the scans: " + path +
                             " is a course the program did not write, and it is kept as it is "
                             "(mend it, or remove it to have the course built from the scans)";
    auto own = std::make_unique<CRotorSpeedProfile>();
    own->LoadSpeedSteps(path);
    if (!own->ReadProblem().empty()) {
      // Its box has named the file, line and word.
      Refuse(own->ReadProblem(), true);
      ErrorBox(kept);
    } else if (const std::string name = NameOf(*own); !Couple(std::move(own), name, true).empty()) {
      ShowLoadError(nullptr, std::string(kInconsistentProfile) + ": " + d.SpeedCourseRefused);
      ErrorBox(kept);
    }
    return d.UsingSpeedSteps;
  }
  std::unique_ptr<CRotorSpeedProfile> profile =
      CourseOfTheScans(acceleration, deceleration, nullptr);
  if (!profile) return d.UsingSpeedSteps;
  if (profile->SpeedStepCount() < 2) {
    // Speeds that vary only by headers the scans' own w^2t contradict: the
    // rotor ran one speed, and such a scan, simulated at its header's
    // speed, would follow a speed the rotor never ran.
    std::string faults;
    for (const SpeedFault& fault : SpeedFaults(Headers()))
      if (!fault.Words.empty()) faults += (faults.empty() ? "" : "; ") + fault.Words;
    if (faults.empty()) return d.UsingSpeedSteps;
    const std::string problem = "the scans' own records contradict each other: " + faults +
                                "; their w^2t record one speed: mend the header speeds named, or "
                                "leave those scans out";
    Refuse(problem, true);
    ErrorBox("no rotor speed profile was made from the scans: " + problem);
    return false;
  }
  profile->SetBuiltFromScans(true);
  profile->SetFileName(DerivedSpeedStepsPath());
  // Written only once it agrees with every scan, and marked as the
  // program's, so that no later run takes it for a course the user wrote.
  if (const std::string problem =
          Couple(std::move(profile), "the rotor speed profile built from the scans' speeds", true);
      !problem.empty()) {
    ErrorBox("no rotor speed profile was made from the scans: " + problem);
    return false;
  }
  // A file that cannot be written has had its box, and the course keeps
  // why (NotWrittenWhy), for a batch report to say; it drives the loaded
  // scans all the same.
  WriteMadeCourse(*d.DataSpeedProfile, path, UsersCourse::Kept);
  return d.UsingSpeedSteps;
}

std::vector<std::string> SpeedsTheOmega2tContradicts(std::vector<int>* scans) {
  const auto& d = ScanDataSet;
  // The course the simulations follow, where one of more than one step is
  // coupled; else each scan's own speed, which they hold from the start.
  return RecordFaults(Headers(),
                      d.UsingSpeedSteps && d.DataSpeedProfile ? d.DataSpeedProfile.get() : nullptr,
                      scans);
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

float LowSpeedPhaseDuration(float lowSpeed, float acceleration) {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return std::numeric_limits<float>::quiet_NaN();
  const auto at = [&](int k) -> const ScanHeader& { return d.ScanHeaders[d.ScanTimeOrder[k]]; };
  int last = 1;
  while (last < d.NFILES && at(last + 1).Rpm == at(1).Rpm) ++last;
  ScanHeader earliest = at(1);
  earliest.Rpm = static_cast<float>(PhaseRpm(at(1), at(last)));
  return RampTimeOffset(lowSpeed, acceleration, earliest);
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

bool UsersCourseStandsAt(const std::string& path) {
  // Anything under the name, a link that leads nowhere included, is there;
  // only a file closed by the program's own mark is the program's.
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
             std::filesystem::file_type::not_found &&
         !CRotorSpeedProfile::FileBuiltFromScans(path);
}

std::string ReplacedCourseWords(const std::string& path) {
  if (!UsersCourseStandsAt(path)) return {};
  return path +
         " already holds a rotor speed profile the program did not write: it is replaced (keep a "
         "copy of it first if it is your own course)";
}

std::string WriteMadeCourse(CRotorSpeedProfile& course, const std::string& path,
                            UsersCourse users) {
  if (users != UsersCourse::ReplacedAsTheUserAgreed && UsersCourseStandsAt(path)) {
    const std::string kept =
        path +
        " holds a rotor speed profile the program did not write, and it is kept as it is: "
        "nothing was written (move it elsewhere to have the course written there)";
    course.SetNotWrittenWhy(kept);
    return kept;
  }
  // Written whole into a new file that then takes the name, so that a
  // file that cannot be written (a full disk, a folder without write
  // permission) leaves what stood there; the profile's box names why. The
  // course keeps why, so that nothing names the file as if it stood there.
  if (!course.SaveSpeedSteps(path)) {
    std::string told = course.Message();
    told.erase(0, told.find_first_not_of("\n\a"));
    course.SetNotWrittenWhy(told);
    return "it could not be written (" + told + ")";
  }
  course.SetNotWrittenWhy({});
  return {};
}

bool CoupleProposedCourse(std::unique_ptr<CRotorSpeedProfile> course, UsersCourse users) {
  if (!course) return false;
  const std::string path = SpeedStepsBesideEarliestScan();
  course->SetFileName(path);
  const std::string name = "the proposed rotor speed profile";
  // Checked first, written next and only then coupled: the file the user
  // accepted is the course the simulations follow, or neither happens.
  if (const std::string problem = SpeedCourseProblem(*course, name); !problem.empty()) {
    Refuse(problem, true);
    ExplainingErrorBox(problem);
    return false;
  }
  if (const std::string why = WriteMadeCourse(*course, path, users); !why.empty()) {
    ExplainingErrorBox(name + " was not loaded: " + why);
    return false;
  }
  if (const std::string problem = Couple(std::move(course), name, true); !problem.empty()) {
    ExplainingErrorBox(problem);
    return false;
  }
  if (ScanDataSet.UsingSpeedSteps) RestoreRecordedScanTimes();
  return ScanDataSet.UsingSpeedSteps;
}
