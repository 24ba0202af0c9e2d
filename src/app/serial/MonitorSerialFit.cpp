/*
 * Fits a series of scan sets together with an external tool, the two exchanging files in the
 * folder of the loaded scans. The tool's list file names the sets; each is loaded and run in turn,
 * and a summary file written at the end tells the tool to stop watching. SerialFitSets carries the
 * folder, the list name, the sets and their results from step to step, so waiting, reading,
 * running and summarising must keep this order.
 */
#include "app/serial/MonitorSerialFit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/support/CommandTable.h"
#include "app/datacmds/SaveDialogs.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "state/ProgramPaths.h"
#include "app/serial/SerialFitStep.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/FilePathParts.h"
#include "data/ListFiles.h"
#include "data/LoadData.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/DistributionSettingsRecords.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "tools/PlotExports.h"
#include "tools/SvdfrExport.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

SerialFitSetsRecord SerialFitSets;
MonitorToolRecord MonitorTool;

namespace {

// As many files as one load takes.
constexpr int kMaxFilesPerSet = 1000;

// Text beyond the buffer is cut off, not overrun. The values go to a C format function, so strings
// must be passed as c_str().
std::string Formatted(const char* format, auto... values) {
  char text[1200];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Something stands under the name, readable or not: a name to move aside
// or number past is taken, and a file the tool wrote that cannot be read is
// named by its reader rather than waited for.
bool Exists(const std::string& path) {
  return platform::PresenceOfFile(path).Present();
}

bool StartTool(const std::string& program, const std::vector<std::string>& arguments) {
  // A start function set in MonitorTool takes the place of the platform's own.
  if (MonitorTool.Start) return MonitorTool.Start(program, arguments);
  return platform::Current().StartProgram(program, arguments);
}

// Moves an existing file out of the way, to the first free numbered name.
bool MoveAside(TXLAWindow& window, const std::string& path, int& number) {
  // True means go on: the name was free, the file was moved, or the user chose to proceed with the
  // old file still in place.
  if (!Exists(path)) return true;
  // number comes back as the one used, so the next file starts its search there. If the list file
  // had to become (2), the presentation is tried from (2) as well.
  const std::string target = NumberedFreeName(path, number);
  std::error_code ec;
  std::filesystem::rename(path, target, ec);
  if (!ec) return true;
  return AskYesNoBox(
      window,
      Formatted("could not rename existing %s to %s - proceed?", path.c_str(), target.c_str()),
      kSerialFitCaption);
}

// Waits for the tool's list file in steps, a key press ending the wait.
bool WaitForListFile(TXLAWindow& window) {
  loading::WaitCursor wait(window);
  for (int n = 0; n < MonitorTool.WaitCount; ++n) {
    if (Exists(SerialFitSets.ListFile)) return true;
    if (WaitForKeyDown(window.Handle(), MonitorTool.WaitSeconds)) break;
  }
  // Looks once more, for a file that arrived during the last wait or just before the key press.
  return Exists(SerialFitSets.ListFile);
}

// Splits at any white space, so a path with a blank in it counts as two fields.
std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

// The whole text must be a number: "12" passes, "12a" and an empty text do not. The range check
// also catches values that strtol cut to its limits, and makes the cast to int exact. On failure
// value is left alone.
bool WholeNumber(const std::string& text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v < -1000000 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

// A header line, the folder, then one file name per line without its folder.
void WriteList(const std::string& path, const std::string& folder,
               const std::vector<std::string>& names) {
  std::string text = "newformat n=1\n" + folder + "\n";
  for (const std::string& n : names) text += n + "\n";
  platform::WriteFileReplacing(path, text);
}

}  // namespace

// The configured path comes first, then the environment variable unless it is empty, then the
// place below the installation folder.
std::string MonitorToolPath() {
  if (!MonitorTool.ConfiguredPath.empty()) return MonitorTool.ConfiguredPath;
  if (const char* configured = std::getenv("TALUVO_PELKO"); configured && *configured)
    return configured;
  return ProgramPaths.InstallationFolder + "PELKO/PELKO";
}

// Gives "SerialFit(1).pptx" for "SerialFit.pptx", or the next number whose name is free. A start
// below 1 counts as 1, and start returns the number found.
std::string NumberedFreeName(const std::string& path, int& start) {
  const PathParts p = SplitPath(WithForwardSlashes(path));
  for (int n = std::max(start, 1);; ++n) {
    PathParts q = p;
    // Appended piece by piece: GCC 12 at -O2 misreads "(" + string as an
    // overlapping copy (-Wrestrict).
    q.Name += '(';
    q.Name += std::to_string(n);
    q.Name += ')';
    const std::string candidate = MergePath(q);
    if (!Exists(candidate)) {
      start = n;
      return candidate;
    }
  }
}

// Returns true only once the list file is there. Everything that can rule the series out is
// checked before files are moved or the tool is started.
bool SerializeFitMonitor(TXLAWindow& window) {
  if (ScanDataSet.NFILES <= 0) return false;
  DialogBusyScope busy(window);
  if (!AskYesNoBox(window,
                   "Are currently loaded data part of the series, and analyzed as the series "
                   "should be?",
                   kSerialFitCaption)) {
    ShowOkBox(window, "please load first data set and analyze manually, then invoke serialization",
              kSerialFitCaption);
    return false;
  }
  const ModelKind kind = ModelSelection.Kind;
  // Only models with the standard c(s) kernel, or c(s) with one discrete species, are let through.
  if (!UsesStandardCSKernel(kind) && kind != ModelKind::CSWithOneDiscrete) {
    ShowOkBox(window, "sorry, currently only envisioned for c(s)", kSerialFitCaption);
    return false;
  }
  const std::string tool = MonitorToolPath();
  if (!Exists(tool)) {
    ShowOkBox(window, Formatted("sorry, could not find PELKO file at %s", tool.c_str()),
              kSerialFitCaption);
    return false;
  }
  // The first loaded file decides the series folder, where the list, the set lists and the summary
  // are placed.
  BuildFileNameList(0);
  auto& s = SerialFitSets;
  const std::string first = FileNameList.Count > 0 ? FileNameList.Paths[1] : std::string();
  s.SeriesFolder = FolderOf(SplitPath(first)) + "/";
  // For fluorescence data the question is skipped and existing lists are assumed. The flag picks
  // the list file's name, the tool's argument and the way its lines are parsed, so the three must
  // stay in step.
  s.ExistingLists =
      ScanReaderOptions.FluorescenceData ||
      AskYesNoBox(window,
                  "look for existing series of lists? (otherwise they will be assembled by scan "
                  "numbers)",
                  kSerialFitCaption);
  s.ListFile = s.SeriesFolder + (s.ExistingLists ? "listOfLists.txt" : "toBeProcessed.txt");
  // Old files are moved before the tool starts; otherwise the wait below would take a list from an
  // earlier run for the new one.
  int number = 1;
  if (!MoveAside(window, s.ListFile, number)) return false;
  if (!MoveAside(window, s.SeriesFolder + "SerialFit.pptx", number)) return false;
  // The tool gets the folder without the closing slash, which SeriesFolder keeps because file
  // names are appended to it directly.
  std::string folder = s.SeriesFolder;
  folder.pop_back();
  StartTool(tool, {"--cofs", s.ExistingLists ? "--watchlist" : "--watch", folder});
  // The box holds the program until the user has picked the sets, so the limited wait starts only
  // after OK.
  ShowOkBox(window,
            "now please work with PELKO to select sets and press 'begin', then press OK here",
            kSerialFitCaption);
  if (WaitForListFile(window)) return true;
  ShowOkBox(window,
            Formatted("oops - can't seem to find %s ... sorry, stopping here", s.ListFile.c_str()),
            kSerialFitCaption);
  return false;
}

bool ReadSerialFitLists(TXLAWindow& window) {
  auto& s = SerialFitSets;
  // Sets of an earlier series may still be here, since they are cleared only after a summary was
  // written.
  s.Sets.clear();
  std::FILE* f = std::fopen(s.ListFile.c_str(), "r");
  if (!f) {
    ErrorBox(Formatted("\nAttention: could not open %s", s.ListFile.c_str()));
    return false;
  }
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  // Every non-empty line is a set, the last one too when no line end follows it.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = Fields(line);
    if (fields.empty()) continue;
    // Here a line is just the path of a ready list, and the set is labelled with its file name.
    if (s.ExistingLists) {
      if (fields.size() != 1) {
        ErrorBox(Formatted("parsing error of %s", s.ListFile.c_str()));
        return false;
      }
      const PathParts p = SplitPath(WithForwardSlashes(fields[0]));
      s.Sets.push_back({fields[0], p.Name + p.Extension});
      continue;
    }
    // Otherwise a line has five fields: stem, extension, first number, last number and step, as in
    // "run RA1 1 50 1".
    int first = 0, last = 0, step = 0;
    if (fields.size() != 5 || !WholeNumber(fields[2], first) || !WholeNumber(fields[3], last) ||
        !WholeNumber(fields[4], step)) {
      // A line that cannot be parsed gives up the whole series, including the sets already read.
      ErrorBox(Formatted("parsing error of %s", s.ListFile.c_str()));
      return false;
    }
    std::string listPath;
    if (!BuildSerialScanNames(window, listPath, fields[0], fields[1], first, last, step)) {
      // A set without enough files only ends the reading; the sets before it are kept and still
      // run.
      ErrorBox(Formatted("problem creating list #%d: %s %s %d %d %d",
                         static_cast<int>(s.Sets.size()) + 1, fields[0].c_str(), fields[1].c_str(),
                         first, last, step));
      break;
    }
    s.Sets.push_back({listPath, fields[0] + fields[1]});
  }
  return !s.Sets.empty();
}

bool BuildSerialScanNames(TXLAWindow&, std::string& listPath, const std::string& stem,
                          const std::string& extension, int first, int last, int step) {
  const std::string& folder = SerialFitSets.SeriesFolder;
  // The stem "None" stands for names that consist of the number alone.
  const std::string prefix = stem == "None" ? std::string() : stem;
  // Numbers are padded to five digits: stem "run", number 7 and extension "RA1" give
  // "run00007.RA1".
  auto name = [&](int k) { return Formatted("%s%05d.%s", prefix.c_str(), k, extension.c_str()); };
  std::vector<std::string> names;
  bool lastFound = false;
  // After a file that exists the search goes on by step, after a gap by one. From 1 to 10 by 4 it
  // takes 1, 5, 9 and 10; with 5 missing it takes 1, 6 and 10.
  for (int k = first; k <= last;) {
    if (Exists(folder + name(k))) {
      // At the limit the set is cut short, not refused: the files found so far still form its
      // list.
      if (static_cast<int>(names.size()) >= kMaxFilesPerSet) {
        ErrorBox(Formatted("\nAttention: too many files in set %d",
                           static_cast<int>(SerialFitSets.Sets.size()) + 1));
        break;
      }
      names.push_back(name(k));
      if (k == last) {
        lastFound = true;
        break;
      }
      // Capping at last makes sure the final scan is tried even when the step would jump over it,
      // and a step of 0 or less counts as 1 so that the loop moves on.
      k = std::min(k + std::max(step, 1), last);
    } else {
      ++k;
    }
  }
  // One file is enough if it is the last scan; without the last scan at least two are needed.
  if (!lastFound && names.size() < 2) {
    ErrorBox(Formatted("problem creating list %s: only %d files found",
                       (prefix + extension).c_str(), static_cast<int>(names.size())));
    return false;
  }
  // Gives for example "serial_list_run_RA1_1_50.txt", so sets that differ in stem, extension or
  // range get lists of their own.
  listPath = folder + "serial_list_" + prefix + "_" + extension + "_" + std::to_string(first) +
             "_" + std::to_string(last) + ".txt";
  WriteList(listPath, folder, names);
  return true;
}

void RunSerialFitSet(TXLAWindow& window) {
  auto& series = SerialFitSeries;
  // Copied before any set is loaded, because loading and restoring parameters can replace the
  // current corrections. The copy supplies the overwrite for each set and the restoration at the
  // end.
  const FluorescenceCorrectionsRecord fds = CorrectionOptions.Fluorescence;
  const bool fluorescence = ScanReaderOptions.FluorescenceData;
  bool overwriteFds = false, overwriteRight = false, floatBottom = false;
  float right = ScanDataSet.FitRightLim;
  {
    // The scope ends with the questions, before the first set is loaded.
    DialogBusyScope busy(window);
    series.FitEachSet =
        AskYesNoBox(window, "fit each set? \n(otherwise only run will be executed in each set)",
                    kSerialFitCaption);
    series.SerialFitRestoreParams =
        AskYesNoBox(window, "restore previous params if available?", kSerialFitCaption);
    // Overwriting is offered only together with restoring, as it puts the user's values over the
    // restored ones.
    if (fluorescence && series.SerialFitRestoreParams)
      overwriteFds = AskYesNoBox(window, "overwrite FDS-related parameters?", kSerialFitCaption);
    if (series.SerialFitRestoreParams) {
      // Cancelling the entry of the limit turns the overwrite off again.
      overwriteRight = AskYesNoBox(window, "overwrite FitRightLim?", kSerialFitCaption);
      if (overwriteRight && !InputFloatIn(window.Handle(), right, right, true,
                                          "right lim position ", kSerialFitCaption))
        overwriteRight = false;
    }
    if (fluorescence && overwriteFds && fds.ShadowOn)
      floatBottom = AskYesNoBox(window, "always float bottom?", kSerialFitCaption);
  }
  series.Ranges.clear();
  series.SerialFitMonteCarlo = false;
  series.StartParameterFile = DataFileLocation.TempParameterFilePath;
  BeginSeries();
  for (SerialFitSet& set : SerialFitSets.Sets) {
    // A set whose list cannot be read is skipped. It keeps its initial results and still gets a
    // line in the summary.
    if (!ReadListFile(window.Handle(), set.ListPath)) continue;
    RedrawSuppressed = true;
    ReloadFromList(window.Handle());
    BuildFileNameList(0);
    // Passed to the serial step to apply the choices made above. The right limit is set before
    // SetLastFitIndex is called, so that the index can follow it.
    const auto beforeRun = [&] {
      if (overwriteFds) CorrectionOptions.Fluorescence = fds;
      if (overwriteRight) {
        ScanDataSet.FitRightLim = right;
        SetLastFitIndex();
      }
      if (floatBottom) ModelParameters.BottomFitted = 1;
    };
    // The callback writes the set's files under its label and notes rmsd, meniscus and frictional
    // ratio in the set itself. set is a reference into SerialFitSets, which is how the summary
    // gets these values.
    const bool going = RunSharedSerialStep(
        window, SerialCommand::Monitor,
        [&](const SetLocation& where) {
          WriteSerialDistribution(where.Folder + "distribution" + where.Extension);
          WriteSvdfrData(where.Folder + "dfr" + set.Label + ".txt");
          WriteDistributionFile(true, where.Folder + "dist" + set.Label + ".txt");
          set.Rmsd = FitControl.CurrentRmsd;
          set.Meniscus = ModelParameters.Meniscus;
          set.FrictionalRatio = DistributionSettings.StartingFrictionalRatio;
        },
        beforeRun);
    // Leaves the loop rather than the function, so the clean-up below runs for a stopped series
    // too.
    if (!going) break;
  }
  EndSeries();
  // Put back whether or not overwriting was chosen, so the series leaves the user's corrections as
  // they were.
  CorrectionOptions.Fluorescence = fds;
  series.StartParameterFile.clear();
}

bool WriteSerialFitSummary(TXLAWindow&) {
  auto& s = SerialFitSets;
  const std::string path = s.SeriesFolder + "distFinis.txt";
  // Put in place whole: the watching program never reads half a summary.
  platform::ReplacingFile file(path);
  // A file that did not open is not written to; Commit then reports the failure for both cases.
  if (file)
    for (const SerialFitSet& set : s.Sets)
      std::fprintf(file.Stream(), "%s\t%f\t%f\t%f\n", set.Label.c_str(),
                   static_cast<double>(set.Rmsd), static_cast<double>(set.Meniscus),
                   static_cast<double>(set.FrictionalRatio));
  if (!file.Commit()) {
    ErrorBox(Formatted(
        "\nAttention: could not open %s (%s) - please create manually to stop PELKO's watch",
        path.c_str(), file.Why().c_str()));
    return false;
  }
  // Cleared only on success; after a failure the results stay in memory until the next list is
  // read.
  s.Sets.clear();
  return true;
}

void CmSerializeFitWithMonitor(TXLAWindow& window) {
  // The list is read only if the wait succeeded, since the first step also sets its name and
  // format.
  if (!SerializeFitMonitor(window) || !ReadSerialFitLists(window)) return;
  RunSerialFitSet(window);
  // Written even when the series was stopped early, because the tool goes on watching until this
  // file appears.
  WriteSerialFitSummary(window);
  RepaintMainWindow(window.Handle());
}

void RegisterMonitorSerialFitCommands(CommandTable& table) {
  AddCatalogued(table, 923, &CmSerializeFitWithMonitor);
}
