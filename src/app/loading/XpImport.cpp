// Experiment files exported for the sibling analysis program: the type of
// the experiment, the data folder and the scan names, then the solvent,
// meniscus, bottom, their ranges, the fit limits and the fit flags, one
// number per line.

#include <cmath>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/loading/LoadCommands.h"
#include "app/support/LoadingSupport.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/FilePathParts.h"
#include "data/LoadData.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "models/ParameterPacking.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "numerics/NumberLines.h"
#include "numerics/PhysicalConstants.h"
#include "platform/BoundedFileRead.h"

namespace {

constexpr std::size_t kMaxNameLine = 128260;

// The largest experiment file read: its scan names take a few kB.
constexpr std::size_t kLargestXpFile = std::size_t{8} << 20;

// The value a line begins with: its first word, read whole ("0.75
// (VBAR)"); empty, or why not, with the line and the word.
std::string LineStartValue(std::string_view line, int number, double& value) {
  const std::vector<std::string_view> words = LineWords(line);
  if (words.empty()) return "line " + std::to_string(number) + " holds no value";
  float read = 0.0f;
  if (std::string why = FloatWordProblem(words.front(), read); !why.empty())
    return LineWordProblem(number, words.front(), why);
  value = static_cast<double>(read);
  return {};
}

// The quoted strings of a line, in order.
std::vector<std::string> QuotedStrings(const std::string& line) {
  std::vector<std::string> strings;
  std::size_t open = line.find('"');
  while (open != std::string::npos) {
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    strings.push_back(line.substr(open + 1, close - open - 1));
    open = line.find('"', close + 1);
  }
  return strings;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool Flag(double v) {
  return std::floor(v) != 0.0;
}

using ParameterSetter = void (*)(double);

// What the parameter lines set, in their order.
const ParameterSetter kParameterSetters[] = {
    [](double v) { SolventConditions.BufferDensity = static_cast<float>(v); },
    [](double v) {
      SolventConditions.RELVISCOSITY =
          static_cast<float>(v / PhysicalConstantsRecord::STANDARDVISCOSITY);
    },
    [](double v) {
      SolventConditions.VBAR = static_cast<float>(v);
      SolventConditions.VbarRho = SolventConditions.BufferDensity * SolventConditions.VBAR;
    },
    [](double v) { ModelParameters.Meniscus = static_cast<float>(v); },
    [](double v) {
      ModelParameters.Bottom = static_cast<float>(v);
      PackParameterVector();
    },
    [](double v) { FitControl.MAXMENISCUS = static_cast<float>(v); },
    [](double v) { FitControl.MINMENISCUS = static_cast<float>(v); },
    [](double v) { FitControl.MAXBOTTOM = static_cast<float>(v); },
    [](double v) { FitControl.MINBOTTOM = static_cast<float>(v); },
    [](double v) {
      ScanDataSet.FitLeftLim = static_cast<float>(v);
      SetFirstFitIndex();
    },
    [](double v) {
      ScanDataSet.FitRightLim = static_cast<float>(v);
      SetLastFitIndex();
    },
    [](double) {},
    [](double) {},
    [](double v) { FitControl.TINoiseFitted = Flag(v); },
    [](double v) { ModelParameters.RINoiseFitted = Flag(v); },
    [](double v) { ModelParameters.BaselineFitted = Flag(v) ? 1 : 0; },
    [](double v) { ModelParameters.BottomFitted = Flag(v) ? 1 : 0; },
    [](double v) { ModelParameters.MeniscusFitted = Flag(v) ? 1 : 0; },
};

// The parameter lines from index first of lines on, each beginning with its
// value ("1.010000 (fBufferDensity)"), read whole before anything is
// loaded: a line whose value is damaged ("0,75", read as a vbar of 0) or
// missing ("n/a", where the parameters ended with the values before it
// applied) refuses the file. A file may end before the last of them;
// blank lines at its end are no parameters.
std::string ReadParameters(const std::vector<std::string_view>& lines, std::size_t first,
                           std::vector<double>& values) {
  std::size_t last = lines.size();
  while (last > first && LineWords(lines[last - 1]).empty()) --last;
  for (std::size_t k = first; k < last && values.size() < std::size(kParameterSetters); ++k) {
    double value = 0.0;
    if (std::string why = LineStartValue(lines[k], static_cast<int>(k) + 1, value); !why.empty())
      return why;
    values.push_back(value);
  }
  return {};
}

void ApplyParameters(const std::vector<double>& values) {
  for (std::size_t k = 0; k < values.size(); ++k) kParameterSetters[k](values[k]);
  // The fit flags have their mirror in the parameter vector.
  if (values.size() > 13) PackParameterVector();
}

}  // namespace

int ImportXpFile(TXLAWindow& window, const std::string& path) {
  loading::CloseEqTestScreen(window);
  std::string text;
  if (const FileReadResult read = ReadBoundedRegularFile(path, kLargestXpFile, text);
      read != FileReadResult::Read) {
    loading::ShowError(window, read == FileReadResult::CannotOpen
                                   ? "could not open " + path
                                   : "could not read " + path + " (" +
                                         FileReadProblem(read, kLargestXpFile) + ")");
    return 0;
  }
  std::vector<std::string_view> lines;
  NumberTextLines reader(text);
  for (std::string_view l; reader.Next(l);) lines.push_back(l);
  const std::vector<std::string_view> typeWords =
      lines.empty() ? std::vector<std::string_view>{} : LineWords(lines[0]);
  double type = -1.0;
  if (typeWords.empty() || !WholeDecimalWord(typeWords.front(), type) || type != 0.0) {
    loading::ShowError(window, "can only load xp files from sedimentation velocity");
    return 0;
  }
  std::string line = lines.size() > 2 ? std::string(lines[2]) : std::string();
  if (line.size() > kMaxNameLine) line.resize(kMaxNameLine);
  const std::vector<std::string> quoted = QuotedStrings(line);
  if (line.empty() || line.front() != '"' || quoted.empty()) {
    loading::ShowError(window, "old XP-file format (use newer version of quorvel)");
    return 0;
  }
  std::vector<double> parameters;
  if (const std::string problem = ReadParameters(lines, 3, parameters); !problem.empty()) {
    loading::ShowError(window, "the experiment file " + path + " is damaged: " + problem +
                                   "; nothing of it is loaded");
    return 0;
  }
  std::string folder = WithForwardSlashes(quoted[0]);
  // A folder given relative to the experiment file.
  if (folder.starts_with("_")) folder = loading::FolderOfPath(path) + "/" + folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::vector<std::string> names =
      quoted.size() > 1 ? Words(quoted[1]) : std::vector<std::string>{};
  if (names.empty()) return 0;

  ScanDataSet.ListStep = 1;
  FileSelection selection{folder};
  selection.insert(selection.end(), names.begin(), names.end());
  bool loaded = false;
  {
    loading::CaptionOfLoad caption(
        window, "SEDIMENTATION ANALYSIS -> " + folder + "/" + names.front() + "...");
    loading::WaitCursor wait(window);
    loaded = LoadAllData(window.Handle(), selection);
    if (loaded) caption.Loaded();
  }
  // A refused load leaves the set loaded before, which the experiment's
  // settings do not describe.
  if (!loaded) return 0;
  ApplyParameters(parameters);
  return 1;
}
