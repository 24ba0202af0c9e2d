#include "app/batch/BatchRun.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "app/batch/BatchOutputFolder.h"
#include "app/batch/BatchResults.h"
#include "app/batch/BatchSettingsChecks.h"
#include "app/batch/BatchSideFiles.h"
#include "app/batch/BatchSignals.h"
#include "app/batch/BatchStatus.h"
#include "app/run/RunFitCommands.h"
#include "app/support/CommandTable.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "app/support/TXLAWindow.h"
#include "data/CRotorSpeedProfile.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "data/FilePathParts.h"
#include "data/LoadMessages.h"
#include "data/ListFiles.h"
#include "data/LoadData.h"
#include "data/LoadSteps.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileReader.h"
#include "data/ScanReaderOptions.h"
#include "data/SpeedSeries.h"
#include "data/SpeedStepsForData.h"
#include "state/SolventConditions.h"
#include "display/MainPlots.h"
#include "state/DisplayState.h"
#include "state/MainPlotLayout.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/LammThreadCount.h"
#include "models/FitDriver.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/MemoryShortage.h"
#include "state/GridCountBound.h"
#include "models/FitOutcomeChecks.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "numerics/RandomNumbers.h"
#include "platform/FilePresence.h"
#include "platform/HeadlessBackend.h"
#include "platform/Platform.h"
#include "ui/Boxes.h"
#include "platform/AsciiCase.h"

std::uint32_t BatchRandomSeed = 20061;
std::string BatchStepsRun;

namespace {

// Command ids the batch runs exactly as the user's command would.
namespace id {
constexpr int Run = 213;
constexpr int Fit = 215;
constexpr int FitMAndS = 217;
constexpr int ContinuousCS = 275;
constexpr int LsGStarS = 288;
constexpr int ContinuousCSWithFlotation = 1117;
constexpr int SubtractTINoise = 508;
constexpr int SubtractRINoise = 509;
constexpr int LogSpacedSmin = 1107;
constexpr int SuppressBaselineCorrelation = 829;
constexpr int SecondDerivative = 294;
constexpr int WeightedThirdDerivative = 1118;
constexpr int MaxEnt = 295;
constexpr int BothRegularizations = 642;
constexpr int Simplex = 826;
constexpr int Annealing = 825;
constexpr int LevenbergMarquardt = 824;
constexpr int ShowResidualsHistogramItem = 943;
}  // namespace id

// What a distribution fit reports for a run it could not complete.
constexpr float kAbortedRunRmsd = 1e10f;

void Command(TXLAWindow& window, int command) {
  DispatchCommand(window, command);
}

// A step of the analysis, noted for the report. False when a signal has
// asked the run to end: before the step, which then does not run, or while
// it ran (the run's end then names the step).
bool Step(TXLAWindow& window, int command, const char* words) {
  if (BatchEndSignal() != 0) return false;
  BatchStepsRun += (BatchStepsRun.empty() ? "" : ", ") + std::string(words);
  Command(window, command);
  return !NoteBatchEndedBySignal("during the step " + std::string(words));
}

// The questions of the analysis that a headless run answers with their
// first button (or an entry or form as shown): each is told on standard
// error and listed in the report, since no person chose the answer. Taken
// when the run ends, from those asked since it began.
class UnattendedQuestions {
 public:
  UnattendedQuestions() : before_(Answered().size()) {}
  ~UnattendedQuestions() {
    const std::vector<std::string> answered = Answered();
    for (std::size_t k = before_; k < answered.size(); ++k) {
      const std::string line =
          "taluvo batch: a question was answered for nobody: " + Flattened(answered[k]) + "\n";
      std::fputs(line.c_str(), stderr);
      BatchStatus.UnattendedAnswers.push_back(Flattened(answered[k]));
    }
  }
  UnattendedQuestions(const UnattendedQuestions&) = delete;
  UnattendedQuestions& operator=(const UnattendedQuestions&) = delete;

 private:
  static std::vector<std::string> Answered() {
    auto* headless = dynamic_cast<platform::HeadlessBackend*>(&platform::Current());
    return headless != nullptr ? headless->UnattendedAnswers() : std::vector<std::string>{};
  }
  static std::string Flattened(std::string text) {
    for (char& c : text)
      if (c == '\n' || c == '\a' || c == '\r') c = ' ';
    return text;
  }
  std::size_t before_;
};

// Why a load of the listed scans failed: the first scan that does not read
// (read again, each read is bounded), named with the reader's words.
std::string LoadFailure(const std::vector<std::string>& paths) {
  for (const std::string& listed : paths) {
    const std::string path = ExistingCaseOfExtension(listed);
    // What the system says of a name it could not look at or open; a name
    // that holds something other than a file is named by the reader below.
    if (const platform::FilePresence presence = platform::PresenceOfFile(path);
        presence.Absent() || presence.error != 0)
      return "the scan file " + listed + " could not be loaded: could not open the file (" +
             (presence.Absent() ? std::string("it does not exist") : presence.why) + ")";
    ScanHeader header;
    int points = 0;
    OneBasedArray<float> radius, signal;
    if (!ReadAuxiliaryScanFile(path, &header, &points, &radius, &signal, nullptr, nullptr, 0.0f))
      return "the scan file " + path + " could not be loaded: " + ScanFileProblem();
  }
  // Each file reads alone: the load refused them together, in its own words.
  std::string words = LastLoadError();
  for (char& c : words)
    if (c == '\n' || c == '\a') c = ' ';
  const std::size_t start = words.find_first_not_of(' ');
  if (start == std::string::npos) return "the scans could not be loaded (see the load message)";
  return "the scans could not be loaded: " + words.substr(start);
}

// Which keys make the record's scan list empty (see BatchScanPaths).
std::string WhyNoScanList(const CIniCustomPars& p) {
  if (p.nIndividualScanFilePaths == 1)
    return "nIndividualScanFilePaths is 1: a list takes 2 or more ScanFilePath keys";
  if (p.FirstScan < 1 || p.LastScan < 1 || p.ScanInterval < 1)
    return FormatText("FirstScan %d, LastScan %d and ScanInterval %d must be 1 or more",
                      p.FirstScan, p.LastScan, p.ScanInterval);
  return FormatText("LastScan %d is not above FirstScan %d", p.LastScan, p.FirstScan);
}

// The same file named twice would be fitted twice, weighing its noise
// double.
std::string ScanListedTwice(const std::vector<std::string>& paths) {
  std::map<std::string, std::size_t> seen;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    std::error_code ec;
    const std::string path = ExistingCaseOfExtension(paths[k]);
    std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
    if (ec) key = std::filesystem::path(path).lexically_normal();
    const auto [at, fresh] = seen.emplace(key.string(), k);
    if (!fresh)
      return FormatText("the scan file %s is listed twice (ScanFilePath%zu and ScanFilePath%zu)",
                        paths[k].c_str(), at->second + 1, k + 1);
  }
  return {};
}

// The data type letter of the header that each extension kind of the
// instrument stands for: RA absorbance, RI intensity, IP interference, FI
// fluorescence, WA and WI wavelength scans. Other extensions say nothing.
char HeaderTypeOfExtension(const std::string& fileName) {
  std::string ext = SplitPath(fileName).Extension;
  if (ext.size() < 3) return '\0';
  const std::string kind = {platform::AsciiUpper(ext[1]), platform::AsciiUpper(ext[2])};
  static const std::pair<const char*, char> kinds[] = {{"RA", 'R'}, {"RI", 'I'}, {"IP", 'P'},
                                                       {"FI", 'F'}, {"WA", 'W'}, {"WI", 'V'}};
  for (const auto& [name, letter] : kinds)
    if (kind == name) return letter;
  return '\0';
}

// A scan whose header names another kind than its extension (an
// interference scan renamed .RA1) would be fitted as the wrong kind of data.
std::string ScanOfAnotherKind() {
  const auto& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i) {
    const char expected = HeaderTypeOfExtension(d.ScanFilePaths[i]);
    const char found = d.ScanHeaders[i].DataType;
    if (expected != '\0' && found != expected)
      return FormatText(
          "the scan file %s holds data of type %c, but its extension names type %c "
          "(mixed data types)",
          d.ScanFilePaths[i].c_str(), found, expected);
  }
  return {};
}

const ScanHeader* LoadedHeaders() {
  return ScanDataSet.ScanHeaders.data();
}

// Scans at one speed without a profile are simulated from a rotor that
// starts from rest at the run's start. When the earliest scan's time and
// omega^2 t say the rotor spent long at another speed first, no such start
// explains them and the simulations would refuse (in the window they ask
// the user for the earlier phase). Empty when the start explains them.
std::string StartNoRampExplains() {
  const auto& d = ScanDataSet;
  if (!d.RampRotorSpeed || !d.CheckRotorAcceleration) return {};
  const ScanHeader& first = d.ScanHeaders[d.ScanTimeOrder[1]];
  if (!RampTooSlowForARunFromRest(first.RampAcceleration)) return {};
  std::string text = FormatText(
      "the earliest scan %s was recorded at %.0f rpm at t = %.0f s with w^2t = %.5e, which a "
      "rotor started from rest at t = 0 cannot give (it would have accelerated at %.3g rpm/s "
      "for %.0f s; the simulations need %.0f rpm/s or more): the run began with a phase at "
      "another speed, or at rest with the clock running, that the scans do not describe. A "
      "batch run does not guess it: describe the rotor's speed course in speedsteps.txt in the "
      "data folder (lines of start s, rpm, rpm/s)",
      d.ScanFilePaths[d.ScanTimeOrder[1]].c_str(), static_cast<double>(first.Rpm),
      first.RecordedTime, first.Omega2t, first.RampAcceleration, first.RampDuration,
      kSlowestRampAcceleration);
  // The course the scans' own times and w^2t record: one possibility,
  // which only the person who ran it can confirm, offered only where its
  // lines give every scan its w^2t.
  // A scan whose own record the others contradict may be what asks for
  // that phase.
  for (const std::string& fault : d.ScanRecordFaults)
    text +=
        (&fault == &d.ScanRecordFaults.front() ? "; the scans' own records contradict each other: "
                                               : "; ") +
        fault;
  if (const std::string offer = TheScansCourseOffer(); !offer.empty())
    text += "; for example, " + offer;
  return text;
}

// The speed course the simulations follow. Scans at one speed need none
// (or take speedsteps.txt of their folder when it agrees). Scans at changing
// speeds take speedsteps.txt when it agrees with them, or else a profile
// built from their speeds; a course that contradicts the scans' times,
// speeds or w^2t (SpeedCourseProblem, which every course passes as it is
// coupled) or a speedsteps.txt that cannot be read whole is never used: the
// run is refused with its words. A speedsteps.txt an earlier run built from
// the scans (BuiltFromScansMark) is not the user's: it is built again.
// Empty, with BatchStatus.SpeedProfile saying which profile was taken, or
// the refusal.
std::string ChooseSpeedProfile() {
  auto& d = ScanDataSet;
  std::string& used = BatchStatus.SpeedProfile;
  const std::string beside =
      MergePath({DataFileLocation.Drive, DataFileLocation.Directory, "speedsteps", ".txt"});
  // Only nothing under the name is no course; a file there that cannot be
  // read has refused the load's course already (SpeedCourseRefused), naming
  // the file and why.
  const bool besidePresent = platform::PresenceOfFile(beside).Present();
  const bool builtBefore = besidePresent && CRotorSpeedProfile::FileBuiltFromScans(beside);
  if (builtBefore) {
    d.SpeedCourseRefused.clear();
    d.DataSpeedProfile.reset();
    d.UsingSpeedSteps = false;
  }
  BatchStatus.SpeedProfileSource = "none";
  if (!d.SpeedCourseRefused.empty()) return d.SpeedCourseRefused;
  const bool consistent = d.DataSpeedProfile && d.UsingSpeedSteps;
  std::string file = d.DataSpeedProfile ? d.DataSpeedProfile->FileName() : std::string();
  if (consistent) BatchStatus.SpeedProfileSource = "speedsteps file";
  // A course whose steps were moved as it was read is the repaired one: its
  // copy beside the user's file is named, or why it could not be written.
  if (d.DataSpeedProfile && file == beside + RepairedCopySuffix)
    file = beside + ", repaired (" + d.DataSpeedProfile->RepairWords() + ") and kept in " + file;
  if (d.DataSpeedProfile && d.DataSpeedProfile->RepairedCopyPending()) {
    std::string told = d.DataSpeedProfile->Message();
    std::replace_if(
        told.begin(), told.end(), [](char c) { return c == '\n' || c == '\a'; }, ' ');
    told.erase(0, told.find_first_not_of(' '));
    // The profile's words name what the repair moved, which no copy shows.
    NoteBatchSideFilesNotWritten({"the repaired rotor speed course " + beside + RepairedCopySuffix +
                                  " was not written (\"" + told + "\")"});
  }
  if (!HasVariableSpeed(d.NFILES, LoadedHeaders())) {
    used = consistent ? "speedsteps.txt of the data folder (" + file + ")"
                      : "none: every scan was recorded at one rotor speed";
    return consistent ? std::string() : StartNoRampExplains();
  }
  if (consistent) {
    used = "speedsteps.txt of the data folder (" + file + ")";
    return {};
  }
  // The window couples the scans' profile as they load, before any model
  // command; the batch builds it only now, after the ls-g*(s) model found
  // none coupled, took the times from omega^2 t and switched the rotor ramp
  // off with them. Scans at changing speeds keep their recorded times and
  // the ramp with a profile, as the window's ls-g*(s) leaves them, and the
  // profile is checked against those times.
  if (d.TimesFromW2t && ModelSwitchState.TimesFromW2tSetByModel) {
    TimesFromW2tOff(nullptr);
    d.RampRotorSpeed = true;
    ModelSwitchState.TimesFromW2tSetByModel = false;
  }
  float low = d.ScanHeaders[1].Rpm, high = low;
  for (int i = 2; i <= d.NFILES; ++i) {
    low = std::min(low, d.ScanHeaders[i].Rpm);
    high = std::max(high, d.ScanHeaders[i].Rpm);
  }
  const std::string speeds = FormatText("the scans were recorded at %.0f to %.0f rpm",
                                        static_cast<double>(low), static_cast<double>(high));
  if (besidePresent && !builtBefore)
    return "the rotor speed profile " + beside + " contradicts the scans' recorded speeds (" +
           speeds + ")";
  const std::string derived = DerivedSpeedStepsPath();
  // A link that leads nowhere is no profile to read, and the profile built
  // below is never written through it.
  if (const std::string what = NotAPlainFileProblem(derived); !what.empty())
    return "the rotor speed profile " + derived + ", which a run of scans at changing speeds " +
           "writes beside the scans when it builds one from them, " + what + " (remove it)";
  // The profile built is written beside the scans only when it agrees with
  // them.
  if (SpeedStepsFromScans(280.0f, 100.0f)) {
    BatchStatus.SpeedProfileSource = "built from the scans";
    used = FormatText("built from the scans' recorded speeds (%d steps, %.0f to %.0f rpm)",
                      d.DataSpeedProfile->SpeedStepCount(), static_cast<double>(low),
                      static_cast<double>(high));
    // A course that could not be written beside the scans (a full disk, a
    // folder without write permission) drives the run all the same; the
    // report names no file for it and says why.
    if (const std::string& why = d.DataSpeedProfile->NotWrittenWhy(); !why.empty())
      NoteBatchSideFilesNotWritten(
          {"the rotor speed course built from the scans " + derived + " was not written (\"" + why +
           "\"); the run follows the course built from the scans all the same" +
           (platform::PresenceOfFile(derived).Present()
                ? "; the file there is an earlier run's, which every run builds again"
                : "; there is none there")});
    return {};
  }
  std::string why = speeds +
                    ", and no rotor speed profile built from them agrees with their "
                    "times and w^2t";
  if (!d.SpeedCourseRefused.empty()) why += ": " + d.SpeedCourseRefused;
  return why;
}

// After the run: a profile that the computations put in place (a low-speed
// phase the simulation guessed) must still agree with the scans.
std::string SpeedProfileContradiction() {
  const auto& d = ScanDataSet;
  if (!d.DataSpeedProfile || d.DataSpeedProfile->SpeedStepCount() < 1) return {};
  if (const std::string problem = SpeedCourseProblem(*d.DataSpeedProfile, ""); !problem.empty())
    return problem + " (the course the run used)";
  return {};
}

// What the course holds beyond the headers, and the scans whose own record
// the others contradict (a header speed, time or w^2t that is wrong): the
// run goes on, and its report says so.
void NoteScanRecordAndCourse() {
  std::vector<std::string> warnings;
  // What the course holds beyond the headers: the phases of one built from
  // the scans off their set speeds, the largest w^2t deviation of any.
  if (ScanDataSet.DataSpeedProfile)
    if (std::string note = SpeedCourseNote(*ScanDataSet.DataSpeedProfile); !note.empty())
      warnings.push_back(std::move(note));
  // The scans whose own record the others contradict, as the load and the
  // coupling of the course found them.
  for (const std::string& warning : ScanDataSet.ScanRecordFaults) warnings.push_back(warning);
  for (const std::string& warning : warnings) {
    BatchStatus.ScanWarnings.push_back(warning);
    const std::string line = "taluvo batch: " + warning + "\n";
    std::fputs(line.c_str(), stderr);
    DebugLog(nullptr, line);
  }
}

// An apparent distribution assumes the final rotor speed from the start, so
// the ls-g*(s) model derives each scan's time from its omega^2 t. The window
// says so in a note; a batch run shows none, and a caller learns here (and
// from ScanTimes in the report) that the times fitted are not the recorded
// ones.
void NoteScanTimesFromTheModel() {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0 || !d.TimesFromW2t || !ModelSwitchState.TimesFromW2tSetByModel) return;
  const ScanHeader& last = d.ScanHeaders[d.ScanTimeOrder[d.NFILES]];
  const std::string line = FormatText(
      "taluvo batch: the recorded scan times were changed to times from w^2t (the last scan's "
      "%.0f s to %.0f s): the ls-g*(s) model assumes the final rotor speed from the start\n",
      last.RecordedTime, last.Time);
  std::fputs(line.c_str(), stderr);
  DebugLog(nullptr, line);
}

// What the spike filter took from the scans as they were read: a caller
// learns of every point dropped, scan by scan (the report lists the counts
// too).
void NoteSpikesDropped() {
  const auto& d = ScanDataSet;
  const auto& o = ScanReaderOptions;
  if (d.NFILES <= 0 || !o.SpikeFilterOn || !(o.AbsorbanceData || o.FluorescenceData)) return;
  long long total = 0;
  std::string each;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int dropped = d.ScanHeaders[i].SpikesDropped;
    if (dropped <= 0) continue;
    total += dropped;
    each += FormatText("%s%d of scan %d (", each.empty() ? "" : ", ", dropped, i) +
            std::filesystem::path(d.ScanFilePaths[i]).filename().string() + ")";
  }
  const std::string line =
      total == 0
          ? FormatText(
                "taluvo batch: the spike filter (DataSpikeThreshold %g) dropped no "
                "point of the %d scans\n",
                static_cast<double>(o.SpikeThreshold), d.NFILES)
          : FormatText(
                "taluvo batch: the spike filter (DataSpikeThreshold %g) dropped %lld "
                "%s: ",
                static_cast<double>(o.SpikeThreshold), total, total == 1 ? "point" : "points") +
                each + "\n";
  std::fputs(line.c_str(), stderr);
  DebugLog(nullptr, line);
}

void NoteFlotationRefused() {
  NoteBatchFailure(BatchExitCode::ParameterFileRefused,
                   "the flotation settings of the parameter file contradict each other");
}

// The lines of the message log up to now: a headless run logs every box
// it answered there (a window logs none).
std::vector<std::string> MessageLog() {
  auto* headless = dynamic_cast<platform::HeadlessBackend*>(&platform::Current());
  return headless != nullptr ? headless->Log() : std::vector<std::string>{};
}

// "box [caption] (icon) text -> answer" of the message log: the text alone,
// on one line.
std::string BoxText(const std::string& line) {
  const std::size_t icon = line.find(") ", line.find(']'));
  std::string words = line.substr(icon == std::string::npos ? 0 : icon + 2);
  words = words.substr(0, words.rfind(" -> "));
  for (char& c : words)
    if (c == '\n' || c == '\a' || c == '\r') c = ' ';
  words.erase(0, words.find_first_not_of(' '));
  return words;
}

// The texts of the boxes shown since `logStart`.
std::vector<std::string> BoxesSince(std::size_t logStart) {
  const std::vector<std::string> log = MessageLog();
  std::vector<std::string> boxes;
  for (std::size_t k = logStart; k < log.size(); ++k)
    if (log[k].starts_with("box [")) boxes.push_back(BoxText(log[k]));
  return boxes;
}

// A model whose slowest species has sedimented to the bottom before the
// first scan is 0 at every radius the scans show: sedimentation moves a
// boundary as r = m exp(s omega^2 t). Empty when some species remains.
std::string ModelGoneBeforeTheFirstScan() {
  const auto& d = ScanDataSet;
  const auto& mp = ModelParameters;
  if (d.NFILES < 1 || !(mp.Meniscus > 0.0f) || !(mp.Bottom > mp.Meniscus)) return {};
  const double w2t = d.ScanHeaders[d.ScanTimeOrder[1]].Omega2t;
  if (!(w2t > 0.0)) return {};
  const double reach = std::log(static_cast<double>(mp.Bottom) / mp.Meniscus) / w2t / 1e-13;
  const bool distribution = IsContinuousModel(ModelSelection.Kind);
  const double slowest =
      distribution ? DistributionSettings.Smin : static_cast<double>(mp.SedCoefficient[1]);
  if (!(slowest > reach)) return {};
  return FormatText(
      "every species of the model (s from %g S) has sedimented to the bottom before the first "
      "scan, which shows only what is below %.0f S, so the model is 0 at every radius",
      slowest, reach);
}

// Should the spike filter leave the fit range empty, the reason names it
// and what it left. Empty when the filter did not run on these scans.
std::string SpikeFilterWords() {
  const auto& o = ScanReaderOptions;
  if (!o.SpikeFilterOn || !(o.AbsorbanceData || o.FluorescenceData)) return {};
  const auto& d = ScanDataSet;
  long long kept = 0;
  for (int i = 1; i <= d.NFILES; ++i) kept += std::max(0, d.ScanPointCount[i]);
  return FormatText(
      ": the spike filter (FilterDataSpikes TRUE, DataSpikeThreshold %g), which drops a point "
      "that leaves the line through its neighbours by more than that, left %lld points in the "
      "%d scans (give a DataSpikeThreshold above the scans' noise, or FilterDataSpikes FALSE)",
      static_cast<double>(o.SpikeThreshold), kept, d.NFILES);
}

// Why the run computed no model: the fit range holds none of the data, the
// model's species have all left the column before the first scan, or the
// computation stopped at a message (the last box the run showed since
// `logStart`); or none of these is known.
std::string WhyNoModel(std::size_t logStart) {
  const auto& d = ScanDataSet;
  long long points = 0;
  for (int i = 1; i <= d.NFILES; ++i)
    if (d.ScanFirstFitIndex.size() >= i && d.ScanLastFitIndex.size() >= i)
      points += std::max(0, d.ScanLastFitIndex[i] - d.ScanFirstFitIndex[i] + 1);
  if (points == 0)
    return FormatText("the fit range %g to %g cm holds no data point of the loaded scans",
                      static_cast<double>(d.FitLeftLim), static_cast<double>(d.FitRightLim)) +
           SpikeFilterWords();
  // Scans without any signal are fitted by the model of nothing, which is
  // 0 everywhere.
  bool signal = false;
  for (int i = 1; i <= d.NFILES && !signal; ++i) {
    if (d.ScanFirstFitIndex.size() < i || d.ScanLastFitIndex.size() < i) continue;
    for (int k = std::max(1, d.ScanFirstFitIndex[i]);
         k <= std::min(d.ScanLastFitIndex[i], d.ScanPointCount[i]) && !signal; ++k)
      signal = d.ScanSignal[i][k] != 0.0f;
  }
  if (!signal)
    return FormatText(
        "the signal of every scan is 0 at every radius of the fit range %g to %g cm: "
        "there is nothing to fit (are these the scans meant?)",
        static_cast<double>(d.FitLeftLim), static_cast<double>(d.FitRightLim));
  if (const std::string gone = ModelGoneBeforeTheFirstScan(); !gone.empty()) return gone;
  const std::vector<std::string> log = MessageLog();
  // The last message that says why: a Run's or Fit's own last word that a
  // failure ended it points back at that message.
  for (std::size_t k = log.size(); k-- > logStart;)
    if (log[k].starts_with("box [") && log[k].find(kEndedByTheFailureSaid) == std::string::npos)
      return "the computation stopped at the message \"" + BoxText(log[k]) + "\"";
  return "the computation ended without a result and without a message saying why";
}

// The message of a c(s) run that stopped at a grid point above the largest
// s the fitted radii show (its settings' check did not foresee it), shown
// since `logStart`; empty when there is none. Such a run computed no
// distribution, and a fit after it would run without the check.
std::string UnseenGridPointStop(std::size_t logStart) {
  const std::vector<std::string> log = MessageLog();
  for (std::size_t k = logStart; k < log.size(); ++k)
    if (log[k].starts_with("box [") &&
        log[k].find("is exceeding maximum observable s-values") != std::string::npos)
      return BoxText(log[k]);
  return {};
}

// The run gave a result a caller can use: a model that was computed, finite
// everywhere, and for a distribution finite values.
std::string AnalysisProblem(std::size_t logStart) {
  if (FitControl.CurrentRmsd >= kAbortedRunRmsd) return "the fit stopped before it gave a result";
  const auto& d = ScanDataSet;
  bool computed = false;
  for (int i = 1; i <= d.NFILES; ++i) {
    for (int k = 1; k <= d.ScanModel[i].size(); ++k) {
      if (!std::isfinite(d.ScanModel[i][k]))
        return "the analysis gave a model that holds values that are not numbers";
      computed = computed || d.ScanModel[i][k] != 0.0f;
    }
  }
  if (!computed) return "the analysis computed no model: " + WhyNoModel(logStart);
  // The rmsd as the window and the report show it.
  const float rmsd = ScanRmsd();
  if (!std::isfinite(rmsd))
    return FormatText("the analysis gave no valid result (rmsd %g)", static_cast<double>(rmsd));
  if (IsContinuousModel(ModelSelection.Kind)) {
    const auto& values = DistributionResult.DistValues;
    const int n =
        std::min<int>(DistributionSettings.DistGridSize, static_cast<int>(values.size()) - 1);
    if (n < 1) return "the analysis computed no distribution";
    for (int i = 1; i <= n; ++i)
      if (!std::isfinite(values[i]))
        return "the computed distribution holds values that are not numbers";
  }
  return {};
}

// A fit that ended at values no sample can have (a species gone from the
// cell before the first scan, an M or D that is not positive, an f/f0 below
// 1, loading fractions above 1), or that could not confirm its minimum,
// fails the run with an exit code of its own (its results are still
// written): automation that trusts exit 0 must not read such numbers as a
// result. Other warnings go to standard error and the report, the run stays
// a success.
// A Fit step that began no fit (it refused at its start: a discrete model
// with no value the fit varies, a model with no form for the data) is no
// fit, whatever the Run before it gave: the run fails naming the refusal's
// message, shown since fitStart, and the report's steps say it was refused.
bool FitRefused(std::size_t fitStart) {
  if (FitOutcome.FitRan) return false;
  BatchStepsRun += " (refused)";
  const std::vector<std::string> log = MessageLog();
  std::string why = "without a message saying why";
  for (std::size_t k = fitStart; k < log.size(); ++k)
    if (log[k].starts_with("box [")) {
      why = "at the message \"" + BoxText(log[k]) + "\"";
      break;
    }
  NoteBatchFailure(BatchExitCode::AnalysisFailed,
                   "the fit was refused before it began, " + why + "; nothing was fitted");
  return true;
}

void ReportFitOutcome(std::size_t fitStart) {
  if (FitRefused(fitStart)) return;
  const std::string note = FitOutcomeNote();
  if (note.empty()) return;
  if (FitOutcome.Impossible && !FitOutcome.Interrupted) {
    NoteBatchFailure(BatchExitCode::FitImpossible,
                     "the fit ended at values no sample can have: " + note);
    return;
  }
  if (!FitOutcome.Converged && !FitOutcome.Interrupted) {
    NoteBatchFailure(BatchExitCode::FitNotConverged, "the fit did not converge: " + note);
    return;
  }
  const std::string line = "taluvo batch: fit: " + note + "\n";
  std::fputs(line.c_str(), stderr);
}

// The c(s) settings of the record, each with its slot of the parameter
// vector: resolution; s range and f/f0; confidence level and grid kind.
void ApplyResolution(const CIniCustomPars& p) {
  DistributionSettings.Resolution = static_cast<float>(p.Resolution);
  GridCountSources.Distribution = "the parameter file " + p.ParameterFile;
  ParameterVector[2 * NCOMP + 1] = DistributionSettings.Resolution;
}

void ApplyRangeAndFf0(float smin, float smax, float ff0, bool ff0Fitted) {
  auto& ds = DistributionSettings;
  auto& v = ParameterVector;
  ds.Smin = v[1] = smin;
  ds.Smax = v[NCOMP + 1] = smax;
  ds.StartingFrictionalRatio = v[2 * NCOMP + 3] = ff0;
  ds.FrictionalRatioFitted = ParameterFitted[2 * NCOMP + 3] = ff0Fitted ? 1 : 0;
}

void ApplyRegularizationAndGrid(const CIniCustomPars& p) {
  auto& ds = DistributionSettings;
  ds.RegularizationPvalue = ParameterVector[2] = p.RegularizationPvalue;
  ds.GridFromFile = p.GridfromFile;
  ParameterFitted[3] = p.GridfromFile ? 1 : 0;
  ds.LogarithmicGrid = p.UseLogSpaceSgrid;
  ParameterFitted[4] = p.UseLogSpaceSgrid ? 1 : 0;
}

void ApplyCSSettings(const CIniCustomPars& p) {
  ApplyResolution(p);
  ApplyRangeAndFf0(p.Smin, p.Smax, p.StartingFrictionalRatio, p.FrictionalRatioFitted);
  ApplyRegularizationAndGrid(p);
}

bool ApplyFlotationSettings(const CIniCustomPars& p, TXLAWindow& window) {
  if (p.FlotationDeconvolutionR <= 0.0f && p.FlotationDeconvolutionD <= 0.0f) {
    ErrorBox(
        "\n\aERROR: Flotation c(s) model needs either FlotationDeconvolutionR or "
        "FlotationDeconvolutionD");
    return false;
  }
  if (p.FlotationDeconvolutionR > 0.0f && p.FlotationDeconvolutionD > 0.0f) {
    ErrorBox(
        "\n\aERROR: Flotation c(s) model cannot use both FlotationDeconvolutionR and "
        "FlotationDeconvolutionD");
    return false;
  }
  if (!(p.FlotationMinS < p.FlotationMaxS && p.FlotationMaxS < 0.0f)) {
    ErrorBox("\n\aERROR: Flotation c(s) model needs FlotationMinS < FlotationMaxS < 0");
    return false;
  }
  auto& fl = DistributionSettings.FlotationSettings;
  auto& v = ParameterVector;
  auto& f = ParameterFitted;
  ModelSwitchState.FlotationLimitsPending = false;
  Command(window, id::ContinuousCSWithFlotation);
  ApplyResolution(p);
  if (p.FlotationOnly)
    ApplyRangeAndFf0(1.0f, 10.0f, 1.3f, false);
  else
    ApplyRangeAndFf0(p.Smin, p.Smax, p.StartingFrictionalRatio, p.FrictionalRatioFitted);
  ApplyRegularizationAndGrid(p);
  if (p.FlotationDeconvolutionR > 0.0f) {
    fl.FlotationDeconvolutionR = true;
    fl.FlotationDeconvolutionSize = p.FlotationDeconvolutionR * 1e-9f;
  } else {
    fl.FlotationDeconvolutionR = false;
    fl.FlotationDeconvolutionSize = p.FlotationDeconvolutionD * 1e-7f;
  }
  v[10] = fl.FlotationDeconvolutionSize;
  fl.FlotationMinS = p.FlotationMinS;
  v[6] = p.FlotationMinS;
  fl.FlotationMaxS = p.FlotationMaxS;
  v[8] = p.FlotationMaxS;
  fl.FlotationGridN = p.FlotationGridN;
  fl.FlotationOnly = p.FlotationOnly;
  f[6] = 0;
  return true;
}

void ApplyDiscreteSpecies(const CIniCustomPars& p, TXLAWindow& window) {
  if (FitControl.MassInsteadOfD) Command(window, id::FitMAndS);
  auto& mp = ModelParameters;
  auto& v = ParameterVector;
  auto& f = ParameterFitted;
  v[NCOMP + 1] = p.SimulateS;
  mp.SedCoefficient[1] = p.SimulateS;
  v[1] = p.SimulateD;
  mp.MassOrD[1] = p.SimulateD;
  v[2 * NCOMP + 1] = p.SimulateC;
  mp.Concentration[1] = p.SimulateC;
  f[NCOMP + 1] = f[1] = f[2 * NCOMP + 1] = 0;
  mp.SedCoefficientFitted[1] = mp.MassOrDFitted[1] = mp.ConcentrationFitted[1] = 0;
}

void ApplyRegularizationType(const std::string& type, TXLAWindow& window) {
  auto& r = DistributionSettings.RegularizationType;
  r = RegularizationTypeRecord{};
  r.MaxEntRegularizationOn = true;
  if (type == "Tikhonov") {
    r.MaxEntRegularizationOn = false;
    r.SecondDerivativeRegularization = true;
  } else if (type == "TP3") {
    r.MaxEntRegularizationOn = false;
    r.TP3Regularization = true;
  }
  window.CheckMenuItem(id::MaxEnt, r.MaxEntRegularizationOn);
  window.CheckMenuItem(id::SecondDerivative, r.SecondDerivativeRegularization);
  window.CheckMenuItem(id::WeightedThirdDerivative, r.TP3Regularization);
  window.CheckMenuItem(id::BothRegularizations, false);
}

void ApplyFittingAlgorithm(const std::string& name, TXLAWindow& window) {
  auto& kind = FitDriverSettings.OptimizerKind;
  kind = name == "Levenberg-Marquardt" ? OptimizerChoice::LevenbergMarquardt
                                       : OptimizerChoice::Simplex;
  window.CheckMenuItem(id::Simplex, kind == OptimizerChoice::Simplex);
  window.CheckMenuItem(id::Annealing, false);
  window.CheckMenuItem(id::LevenbergMarquardt, kind == OptimizerChoice::LevenbergMarquardt);
}

void ApplyNoiseSwitches(const CIniCustomPars& p) {
  auto& mp = ModelParameters;
  mp.BaselineFitted = p.BaselineFitted ? 1 : 0;
  ParameterFitted[BaselineSlot] = mp.BaselineFitted;
  FitControl.TINoiseFitted = p.TINoiseFitted;
  mp.RINoiseFitted = p.RINoiseFitted;
  // A fitted baseline is the simplest systematic noise.
  mp.SystematicNoiseOn = mp.BaselineFitted != 0;
  mp.BaselineFitted = 0;
  if (FitControl.TINoiseFitted) {
    mp.BaselineFitted = 0;
    mp.SystematicNoiseOn = true;
  }
  if (mp.RINoiseFitted) mp.SystematicNoiseOn = true;
}

void SubtractFittedNoise(const CIniCustomPars& p, TXLAWindow& window) {
  if (p.RINoiseFitted) Step(window, id::SubtractRINoise, "subtract RI noise");
  if (p.TINoiseFitted) Step(window, id::SubtractTINoise, "subtract TI noise");
}

}  // namespace

std::vector<std::string> BatchScanPaths(const CIniCustomPars& p) {
  std::vector<std::string> paths;
  if (p.nIndividualScanFilePaths >= 2) {
    for (int i = 1; i <= p.nIndividualScanFilePaths; ++i) paths.push_back(p.ScanFilePaths[i]);
    return paths;
  }
  if (p.nIndividualScanFilePaths == 1) return paths;
  if (p.FirstScan < 1 || p.LastScan < 1 || p.ScanInterval < 1 || p.LastScan <= p.FirstScan)
    return paths;
  std::string folder = p.DataDirectory;
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string dot = !p.Channel.empty() && p.Channel.front() == '.' ? "" : ".";
  // Counted in a wide type: a last scan near the int limit must not wrap.
  for (long long n = p.FirstScan; n <= p.LastScan; n += p.ScanInterval) {
    char number[24];
    std::snprintf(number, sizeof number, "%05lld", n);
    paths.push_back(folder + number + dot + p.Channel);
  }
  return paths;
}

bool BuildBatchScanList(const CIniCustomPars& p, TXLAWindow& window) {
  const std::vector<std::string> paths = BatchScanPaths(p);
  if (paths.empty()) return false;
  FreeFileNameList();
  FileNameList.Count = static_cast<int>(paths.size());
  FileNameList.Paths.Resize(1, FileNameList.Count);
  for (int i = 1; i <= FileNameList.Count; ++i) FileNameList.Paths[i] = paths[i - 1];
  ScanReaderOptions.SpikeThreshold = p.DataSpikeThreshold;
  ScanReaderOptions.SpikeThresholdAbsorbance = p.DataSpikeThreshold;
  ScanReaderOptions.SpikeFilterOn = p.FilterDataSpikes;
  ScanReaderOptions.RefuseCutScans = true;
  LoadOptions.TimeStampCheckOn = p.CheckTimeStamps;
  LoadFromList(window.Handle());
  SetMainWindowCaption(window.Handle(), "command line mode loaded -> " + paths.front() + "...");
  return true;
}

bool ApplyBatchParameters(const CIniCustomPars& p, TXLAWindow& window) {
  auto& mp = ModelParameters;
  auto& fc = FitControl;
  auto& v = ParameterVector;
  auto& f = ParameterFitted;
  mp.Meniscus = v[MeniscusSlot] = p.Meniscus;
  fc.MINMENISCUS = p.MeniscusLowerLimit;
  fc.MAXMENISCUS = p.MeniscusUpperLimit;
  mp.MeniscusFitted = f[MeniscusSlot] = p.MeniscusFitted ? 1 : 0;
  mp.Bottom = v[BottomSlot] = p.Bottom;
  fc.MINBOTTOM = p.BottomLowerLimit;
  fc.MAXBOTTOM = p.BottomUpperLimit;
  mp.BottomFitted = f[BottomSlot] = p.BottomFitted ? 1 : 0;
  ScanDataSet.FitLeftLim = p.LeftFitLimit;
  ScanDataSet.FitRightLim = p.RightFitLimit;
  PackParameterVector();

  if (p.Model == "discrete") {
    ApplyDiscreteSpecies(p, window);
  } else if (p.Model == "cofs") {
    Command(window, id::ContinuousCS);
    ApplyCSSettings(p);
  } else if (p.Model == "lsgofs") {
    // The ls-g*(s) command turns maximum entropy into the second derivative
    // with a note; the file's RegularizationType is applied after it and is
    // what runs, so the command must find no switch to announce.
    SelectRegularization(DistributionSettings.RegularizationType,
                         RegularizationChoice::SecondDerivative);
    const bool keep = ModelSwitchState.KeepRegularizationOnSwitch;
    ModelSwitchState.KeepRegularizationOnSwitch = true;
    Command(window, id::LsGStarS);
    ModelSwitchState.KeepRegularizationOnSwitch = keep;
    ApplyCSSettings(p);
  } else if (p.Model == "flotationcofs") {
    if (!ApplyFlotationSettings(p, window)) return false;
  }

  auto& ds = DistributionSettings;
  if (p.UseLogSpaceSgrid && ds.Smin <= 0.0f) v[1] = ds.Smin = ds.Smin + 0.5f;
  ds.LogSpacedSminOn = p.LogSpacedSmin > 0.0f;
  if (ds.LogSpacedSminOn) ds.LogSpacedSmin = p.LogSpacedSmin;
  window.CheckMenuItem(id::LogSpacedSmin, ds.LogSpacedSminOn);

  ApplyNoiseSwitches(p);

  if (ScanDataSet.NFILES > 0) {
    SetupCommonRadialGrid();
    if (ScanDataSet.FitLeftLim != 0.0f) SetFirstFitIndex();
    if (ScanDataSet.FitRightLim != 0.0f) SetLastFitIndex();
  }

  auto& sc = SolventConditions;
  sc.VBAR = v[3] = p.Vbar;
  sc.BufferDensity = v[NCOMP + 3] = p.BufferDensity;
  v[2 * NCOMP + 4] = p.BufferViscosity;
  sc.RELVISCOSITY = p.BufferViscosity / kWaterViscosityPoise;
  sc.VbarRho = sc.VBAR * sc.BufferDensity;

  UnpackParameterVector();
  PackParameterVector();

  ds.SuppressBaselineCorrelation = p.SupressBaselineCorrelation;
  window.CheckMenuItem(id::SuppressBaselineCorrelation, p.SupressBaselineCorrelation);
  ApplyRegularizationType(p.RegularizationType, window);
  ApplyFittingAlgorithm(p.FittingAlgorithm, window);

  const int threads = std::max(1, p.NumberComputationThreads);
  if (threads > 1) ds.MultithreadingOn = true;
  ds.ThreadCount = threads;
  LammThreadCount = threads;

  MainDisplayOptions.ShowResidualsHistogram = p.ShowResidualsHistogram;
  window.CheckMenuItem(id::ShowResidualsHistogramItem, p.ShowResidualsHistogram);
  return true;
}

bool RunBatch(TXLAWindow& window) {
  if (!IniCustomPars) return false;
  const CIniCustomPars& p = *IniCustomPars;
  // A batch analysis is repeatable: the random starts of the fits (the
  // spread of a fresh simplex) draw the same numbers in every run of the
  // same parameter file. The window keeps seeding them from the clock.
  SeedClockRandomGenerators(BatchRandomSeed);
  // A caller waiting for the flag file is never left waiting: when the run
  // cannot go on and AutoExit was asked for, the program still ends (and
  // writes what it can).
  auto endIfAsked = [&] {
    if (p.AutoExit) BatchDone = true;
  };
  // What the claim of the output folder removed stays this run's to report.
  std::vector<std::string> removed = std::move(BatchStatus.RemovedFittedScans);
  ResetBatchStatus();
  BatchStatus.RemovedFittedScans = std::move(removed);
  BatchStepsRun.clear();
  const UnattendedQuestions questions;
  MemoryShortage = MemoryShortageRecord{};
  GridCountRefusal = GridCountRefusalRecord{};
  // A run short of memory ends at the first refusal, with its cause; the
  // window after it goes on as it can.
  MemoryShortage.StopsTheComputation = true;
  const struct EndOfTheRun {
    ~EndOfTheRun() { MemoryShortage.StopsTheComputation = false; }
  } endOfTheRun;
  // Nothing more is computed once a signal has asked the run to end.
  auto endedBySignal = [&](const char* when) {
    if (!NoteBatchEndedBySignal(when)) return false;
    endIfAsked();
    RepaintMainWindow(window.Handle());
    return true;
  };
  if (endedBySignal("before the analysis began")) return true;
  if (const std::string twice = ScanListedTwice(BatchScanPaths(p)); !twice.empty()) {
    NoteBatchFailure(BatchExitCode::DataNotLoaded, twice);
    endIfAsked();
    return true;
  }
  // The load writes the repaired copy of a course it repairs as it reads it
  // (only once the scans take the course), beside the scans.
  OwnBatchFileBesideTheScans(FilesBesideListedScans(BatchScanPaths(p)).RepairedSpeedSteps);
  if (!BuildBatchScanList(p, window)) {
    NoteBatchFailure(BatchExitCode::DataNotLoaded,
                     "the parameter file names no valid list of scans (" + WhyNoScanList(p) +
                         "); nothing was loaded");
    const bool applied = ApplyBatchParameters(p, window);
    if (!applied) NoteFlotationRefused();
    endIfAsked();
    if (!applied) return false;
    RepaintMainWindow(window.Handle());
    return true;
  }
  if (!ApplyBatchParameters(p, window)) {
    NoteFlotationRefused();
    endIfAsked();
    return false;
  }
  RepaintMainWindow(window.Handle());
  if (endedBySignal("while the scans were loaded")) return true;
  if (ScanDataSet.NFILES <= 0) {
    NoteBatchFailure(BatchExitCode::DataNotLoaded, LoadFailure(BatchScanPaths(p)));
    endIfAsked();
    return true;
  }
  NoteSpikesDropped();
  // Data that cannot be analysed as the file says: nothing is run, and the
  // report lists no scan as loaded.
  auto refuse = [&](BatchExitCode code, const std::string& why) {
    NoteBatchFailure(code, why);
    FreeDataSet();
    endIfAsked();
    RepaintMainWindow(window.Handle());
    return true;
  };
  if (const std::string other = ScanOfAnotherKind(); !other.empty())
    return refuse(BatchExitCode::DataNotLoaded, other);
  if (const std::string outside = BatchSettingOutsideTheData(p); !outside.empty())
    return refuse(BatchExitCode::ParameterFileRefused,
                  "the parameter file " + p.ParameterFile + " was refused: " + outside);
  // A file the run would have to replace and cannot prove its own: the
  // run is refused before it computes, rather than fail at its end.
  if (const std::string inTheWay = FittedScanInTheWay(p); !inTheWay.empty())
    return refuse(BatchExitCode::ResultsNotWritten, inTheWay + "; nothing was run");
  OwnBatchFileBesideTheScans(DataFileLocation.SdistFilePath);
  OwnBatchFileBesideTheScans(DataFileLocation.TempParameterFilePath);
  // Nothing ran: the report gives the limits as the file gave them, not as
  // the load moved them around a short scan or the bottom.
  auto refuseAtTheFileLimits = [&](BatchExitCode code, const std::string& why) {
    ScanDataSet.FitLeftLim = p.LeftFitLimit;
    ScanDataSet.FitRightLim = p.RightFitLimit;
    return refuse(code, why);
  };
  if (const std::string outside = ScanOutsideTheFit(p); !outside.empty())
    return refuseAtTheFileLimits(BatchExitCode::DataNotLoaded, outside);
  if (const std::string unseen = SmaxBeyondTheFittedRadii(p); !unseen.empty())
    return refuseAtTheFileLimits(
        BatchExitCode::ParameterFileRefused,
        "the parameter file " + p.ParameterFile + " was refused: " + unseen);
  if (const std::string speeds = ChooseSpeedProfile(); !speeds.empty())
    return refuse(BatchExitCode::DataNotLoaded, speeds);
  NoteScanRecordAndCourse();
  NoteBatchSettingChanges(p);
  NoteScanTimesFromTheModel();
  MoveBatchRangesOutOfTheFit(p);
  const bool computes = p.SimulateOnly || p.AutoRun || p.AutoFit;
  // Run and Fit refuse scans that rise more steeply than the detector can
  // follow; a batch run checks before its first step, so that the report
  // names no step and gives no fit values for a run that computed nothing.
  if (computes && ScanReaderOptions.FlagStrongGradients)
    if (const std::string steep = StrongGradientInTheFittedRadii(); !steep.empty()) {
      NoteBatchFailure(
          BatchExitCode::AnalysisFailed,
          "the scans were refused before the analysis: " + steep +
              FormatText(" (a rise steeper than %g signal units per cm over four successive "
                         "intervals of the fitted radii); nothing was computed",
                         static_cast<double>(RunFitState.MaxGradientAllowed)));
      endIfAsked();
      RepaintMainWindow(window.Handle());
      return true;
    }
  const BatchSideFiles sideFiles(p);
  const std::size_t logStart = MessageLog().size();
  // A run at the very values a fit beside these scans ended at (taken from
  // its report) solves on the discretisation that end was reached with, as
  // the fit's own process would: refined anew from its own measurement it
  // lands on another grid, whose chi-square differs by many noise variances.
  if (computes) KeepEndOfSavedAnalysis(DataFileLocation.TempParameterFilePath);
  if (p.SimulateOnly) {
    Step(window, id::Run, "Run (simulation only)");
  } else {
    // A subtraction moves the fitted noise into the data and leaves zero
    // behind: it follows each computation that fitted noise, and never
    // runs twice in a row, where the second would change nothing but the
    // steps the report lists.
    // Memory the system refused (an array, the stack of a thread) ends the
    // analysis with the step it happened in: the steps after it would run
    // short of it as well. A step a signal ended runs nothing after it.
    const auto shortOfMemory = [] { return !MemoryShortage.What.empty(); };
    bool stopped = false;
    if (p.AutoRun) {
      // A fit that follows measures its own model's error.
      RunFitState.MeasureModelError = !p.AutoFit;
      const bool ran = Step(window, id::Run, "Run");
      RunFitState.MeasureModelError = true;
      if (!ran || shortOfMemory()) {
        stopped = true;
      } else if (const std::string stop = UnseenGridPointStop(logStart); !stop.empty()) {
        NoteBatchFailure(BatchExitCode::AnalysisFailed,
                         "the c(s) run stopped at the message \"" + stop +
                             "\" and computed no distribution" +
                             (p.AutoFit ? "; the fit was not run" : ""));
        stopped = true;
      } else if (p.AutoSubtractSystematicNoise) {
        SubtractFittedNoise(p, window);
      }
    }
    const std::size_t fitStart = MessageLog().size();
    if (p.AutoFit && !stopped && Step(window, id::Fit, "Fit")) {
      if (!shortOfMemory()) {
        ReportFitOutcome(fitStart);
        if (p.AutoSubtractSystematicNoise && FitOutcome.FitRan) SubtractFittedNoise(p, window);
      }
    }
    if (p.ShowResidualsHistogram && BatchEndSignal() == 0) display::LayoutAndRenderMainPlots();
  }
  if (endedBySignal("between the steps of the analysis")) return true;
  if (computes) NoteBatchGridBeyondSmax(p);
  if (const std::string missed = RegularizationNotReached(); computes && !missed.empty()) {
    const std::string line = "taluvo batch: " + missed + "\n";
    std::fputs(line.c_str(), stderr);
    DebugLog(nullptr, line);
  }
  // A grid count that its arrays refused (a grid file, a saved analysis or
  // preference file of too many points): nothing was computed on it, and
  // the report names where the count came from.
  if (!GridCountRefusal.What.empty() && !BatchStatus.Failed())
    NoteBatchFailure(BatchExitCode::AnalysisFailed,
                     "the analysis was refused: " + GridCountRefusal.What);
  // An array the analysis could not have leaves an empty model behind: the
  // run failed for memory, which is what the caller must be told.
  if (!MemoryShortage.What.empty())
    NoteBatchFailure(BatchExitCode::OutOfMemory,
                     "memory ran out: " + MemoryShortage.What +
                         "; the analysis was stopped (a smaller resolution, fewer scans or "
                         "fewer threads need less)");
  if (const std::string contradiction = SpeedProfileContradiction(); !contradiction.empty())
    NoteBatchFailure(BatchExitCode::DataNotLoaded, contradiction);
  // A run that failed already (memory, the speed profile) computed no
  // model for that cause: one cause per run.
  if (computes && !BatchStatus.Failed())
    if (const std::string problem = AnalysisProblem(logStart); !problem.empty())
      NoteBatchFailure(BatchExitCode::AnalysisFailed, problem);
  // Whatever the analysis gave (a fit that did not converge keeps its
  // results), the report says which file beside the scans it could not
  // write.
  if (computes) NoteBatchSideFilesNotWritten(sideFiles.NotWritten(BoxesSince(logStart)));
  endIfAsked();
  RepaintMainWindow(window.Handle());
  return true;
}
