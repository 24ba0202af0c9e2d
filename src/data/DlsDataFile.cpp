#include "data/DlsDataFile.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "numerics/NumberLines.h"
#include "data/ScanFileText.h"
#include "data/ScanFileWriter.h"
#include "platform/Platform.h"
#include "platform/ReplacingFile.h"
#include "state/DlsFlags.h"
#include "ui/Boxes.h"

namespace {

constexpr std::size_t kTitleLength = 99;
constexpr int kParameterCount = 7;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A number that a float field keeps: beyond float range it would become
// infinity, and the file written from it could not be read back.
bool FitsFloat(double v) {
  return std::fabs(v) <= static_cast<double>(FLT_MAX);
}

struct ParsedFile {
  DlsRecord record;
  std::vector<float> lags, values;
};

// The values of the parameter line in their order, as a refusal names them.
constexpr const char* kParameterNames[kParameterCount] = {
    "temperature", "measurement time", "third value", "refractive index",
    "viscosity",   "scattering angle", "wavelength"};

// The line's number (from 1) and text as a refusal names them.
std::string LineNamed(std::size_t index, std::string_view line) {
  return "line " + std::to_string(index + 1) + " (" + QuotedWord(line) + ")";
}

// A word of a line that stands where a number belongs: empty when it is
// wholly one finite decimal number (value then holds it); else why not, the
// line, the word and the field named. The conversion must end at the end of
// the word: a word with a zero byte inside would otherwise pass on its
// first part.
std::string NumberProblem(std::size_t index, std::string_view line, std::string_view word,
                          const char* field, double& value) {
  double v = 0.0;
  std::string why;
  if (!WholeDecimalWord(word, v))
    why = "which is not a decimal number";
  else if (!FitsFloat(v))
    why = "which lies beyond the range of the values held (about 3.4e38 in size)";
  else
    value = v;
  return why.empty() ? why
                     : LineNamed(index, line) + " holds " + QuotedWord(word) + " as its " + field +
                           ", " + why;
}

std::string ReadParameterLine(std::size_t index, std::string_view line, ParsedFile& file) {
  const std::vector<std::string_view> words = LineWords(line);
  if (words[0] != "A" && words[0] != "C")
    return LineNamed(index, line) + " holds " + QuotedWord(words[0]) +
           " as its type letter, where the parameter line begins with A (g(2)-1) or C (g(2))";
  double p[kParameterCount];
  for (std::size_t j = 0; j < kParameterCount; ++j) {
    if (j + 1 >= words.size())
      return LineNamed(index, line) + " ends before its " + kParameterNames[j] +
             ": the parameter line holds a type letter and seven numbers";
    if (std::string why = NumberProblem(index, line, words[j + 1], kParameterNames[j], p[j]);
        !why.empty())
      return why;
  }
  DlsRecord& r = file.record;
  r.DlsTemperature = static_cast<float>(p[0]);
  r.DlsTime = p[1];
  r.DlsSetting3 = static_cast<float>(p[2]);
  r.DlsSetting4 = static_cast<float>(p[3]);
  r.DlsViscosity = static_cast<float>(p[4]);
  r.DlsSetting6 = static_cast<float>(p[5]);
  r.DlsSetting7 = static_cast<float>(p[6]);
  return {};
}

// One "lag value" line; the lag must be a positive time for its logarithm.
std::string ReadPair(std::size_t index, std::string_view line, ParsedFile& file) {
  const std::vector<std::string_view> words = LineWords(line);
  double lag = 0.0, value = 0.0;
  if (std::string why = NumberProblem(index, line, words[0], "lag time", lag); !why.empty())
    return why;
  if (!(lag > 0.0))
    return LineNamed(index, line) + " holds " + QuotedWord(words[0]) +
           " as its lag time, which is not above 0 s";
  if (words.size() < 2) return LineNamed(index, line) + " ends before its correlation value";
  if (std::string why = NumberProblem(index, line, words[1], "correlation value", value);
      !why.empty())
    return why;
  file.lags.push_back(static_cast<float>(std::log10(lag)));
  file.values.push_back(static_cast<float>(value));
  return {};
}

// Empty, or why the text is no DLS data file, naming the line and the word.
std::string ParseDlsText(std::string_view text, ParsedFile& file) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) return "the file is empty";
  file.record.DlsTitle = std::string(lines[0].substr(0, kTitleLength));
  std::size_t k = 1;
  while (k < lines.size() && LineWords(lines[k]).empty()) ++k;
  if (k == lines.size())
    return "the file ends after its title, before the parameter line (a type letter and seven "
           "numbers)";
  if (std::string why = ReadParameterLine(k, lines[k], file); !why.empty()) return why;
  const std::size_t parameterLine = k;
  const bool normalised = LineWords(lines[k])[0] == "C";
  for (++k; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    if (!line.empty() && line[0] == '0') break;
    if (LineWords(line).empty()) continue;
    if (std::string why = ReadPair(k, line, file); !why.empty()) return why;
  }
  if (file.values.empty())
    return "no \"lag value\" line follows the parameter line " + std::to_string(parameterLine + 1);
  if (normalised)
    for (float& v : file.values) v -= 1.0f;
  return {};
}

std::string TitleLine(const char* title, const DlsRecord& record) {
  std::string line = title ? title : record.DlsTitle;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace

float SignedSquare(float v) {
  return v < 0.0f ? -v * v : v * v;
}

float SignedSquareRoot(float v) {
  return v < 0.0f ? -std::sqrt(-v) : std::sqrt(v);
}

bool ReadDLSDataFile(const std::string& path, DlsRecord* record, int* count,
                     OneBasedArray<float>* lags, OneBasedArray<float>* values, bool alwaysG2,
                     std::string* problem) {
  std::string why;
  const auto refuse = [&](std::string text) {
    if (problem) *problem = std::move(text);
    return false;
  };
  if (path.empty() || !record || !count || !lags || !values) return refuse("no file");
  std::string text;
  if (!LoadScanText(path, text, &why))
    return refuse(why.empty() ? "could not open the file" : "not a DLS data file (" + why + ")");
  ParsedFile file;
  if (why = ParseDlsText(text, file); !why.empty()) return refuse(why);

  const int n = static_cast<int>(file.values.size());
  file.record.DlsPointCount = n;
  file.record.HoldsFieldAcf = !alwaysG2;
  lags->Resize(1, n);
  values->Resize(1, n);
  for (int k = 1; k <= n; ++k) {
    const float v = file.values[static_cast<std::size_t>(k - 1)];
    (*lags)[k] = file.lags[static_cast<std::size_t>(k - 1)];
    (*values)[k] = alwaysG2 ? v : SignedSquareRoot(v);
  }
  *record = std::move(file.record);
  *count = n;
  return true;
}

namespace {

// The written values above 1, where g(2)-1 belongs.
struct AboveOne {
  int count = 0;
  float largest = 0.0f;
  double lag = 0.0;  // s, of the largest
  void Note(float y, double at) {
    if (count++ == 0 || y > largest) {
      largest = y;
      lag = at;
    }
  }
};

// Said once the file is complete, as a warning: the file is sound, and
// the user is told where to look. Whether the export held g(2) (every value
// near 1 or above) or a few lags stand out is for the user to see.
void WarnAboveOne(const std::string& path, int count, const AboveOne& above) {
  char where[96];
  std::snprintf(where, sizeof where, "(the largest, %.4g, at the lag %.3g s)",
                static_cast<double>(above.largest), above.lag);
  platform::BoxRequest box;
  box.caption = "DLS DATA WRITTEN";
  box.icon = platform::BoxIcon::Warning;
  box.tells = platform::BoxTells::Explanation;
  box.text = path + " is written, and " + std::to_string(above.count) + " of its " +
             std::to_string(count) + " correlation values lie above 1 " + where +
             ". The file holds g(2)-1, whose values a light-scattering measurement keeps "
             "below 1. If nearly all of them lie near 1 or above, the data were g(2): convert "
             "the export with \"2 Column ASCII data\" and the baseline 1, which subtracts the 1. "
             "If only a few lags stand out, check those points before a fit.";
  platform::Current().ShowMessageBox(box);
}

}  // namespace

bool SaveDLSDataFile(const std::string& path, int count, const float* lags, const float* values,
                     const char* title, const DlsRecord& record, bool lagsLinear) {
  assert(count >= 0 && (count == 0 || (lags && values)));
  platform::ReplacingFile f(path);
  if (!f) {
    ErrorBox("\n\aAttention: could not open " + path + " (" + f.Why() + ")");
    return false;
  }
  std::fprintf(f.Stream(), "%s\n", TitleLine(title, record).c_str());
  std::fprintf(f.Stream(), "A %f %ld %.2f %f %f %f %e\n",
               static_cast<double>(record.DlsTemperature), TruncateToLong(record.DlsTime),
               static_cast<double>(record.DlsSetting3), static_cast<double>(record.DlsSetting4),
               static_cast<double>(record.DlsViscosity), static_cast<double>(record.DlsSetting6),
               static_cast<double>(record.DlsSetting7));
  AboveOne above;
  for (int k = 1; k <= count; ++k) {
    const double lag =
        lagsLinear ? static_cast<double>(lags[k]) : std::pow(10.0, static_cast<double>(lags[k]));
    // The file holds intensity correlations: what the record says are
    // field correlations is turned into them, nothing else is.
    const float y = record.HoldsFieldAcf ? SignedSquare(values[k]) : values[k];
    if (y > 1.0f) above.Note(y, lag);
    std::fprintf(f.Stream(), "   %1.5e  %1.5e \n", lag, static_cast<double>(y));
  }
  const bool written = f.Commit();
  if (written && above.count > 0) WarnAboveOne(path, count, above);
  if (!written) ErrorBox("\n\aAttention: could not write " + path + " (" + f.Why() + ")");
  return written;
}
