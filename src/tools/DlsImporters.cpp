/*
 * Converts the exports of light-scattering correlators into the program's own measurement files.
 * An importer reads the whole export into memory, a parser or the importer itself fills
 * DlsMeasurement objects with lags, values and settings, and these are checked before anything is
 * written. Single measurements end in Finish; series are checked by SeriesProblem and written
 * under numbered names beside the output path. The parse functions show nothing and hand back a
 * reason, while the importers show a refusal in a box and return 0.
 */
#include "tools/DlsImporters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string_view>

#include "data/DlsLoading.h"
#include "numerics/NumberLines.h"
#include "tools/AlvExport.h"
#include "tools/DlsExportText.h"
#include "ui/Boxes.h"

namespace {

using dlsexport::BlankLine;
using dlsexport::IsSpace;
using dlsexport::LineEnd;
using dlsexport::LineNumberOf;
using dlsexport::ReadNumber;
using dlsexport::Refuse;
using dlsexport::TwoColumnLine;
using dlsexport::ValueAfter;
using dlsexport::ValueRightAfter;
using dlsexport::WordNumber;

constexpr int kMaxPoints = MostDlsChannels;
// Larger exports are refused rather than read into memory.
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;

// The 0 it returns is the importers' failure value, so a refusal takes a single return statement.
int RefuseImport(const std::string& source, const std::string& why) {
  platform::BoxRequest box;
  box.text = "could not convert " + source + ":\n" + why;
  box.caption = "MAKE DLS DATA";
  box.icon = platform::BoxIcon::Error;
  platform::Current().ShowMessageBox(box);
  return 0;
}

bool ReadWhole(const std::string& path, std::string& text, std::string& reason) {
  std::error_code ec;
  // The size is asked before the file is opened, so an oversized one is not loaded; the form with
  // an error code reports a missing file without throwing.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return Refuse(reason, "the file cannot be opened");
  if (size > kMaxFileBytes) return Refuse(reason, "the file is too large for an export");
  // Binary mode keeps carriage returns in the text, so code that walks it line by line has to
  // strip them or pass over them.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse(reason, "the file cannot be opened");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

void FillRecord(DlsRecord& r, const DlsMeasurementSettings& s) {
  r.DlsTemperature = s.temperature;
  r.DlsTime = s.time;
  r.DlsSetting3 = s.countRate;
  r.DlsSetting4 = s.refractiveIndex;
  r.DlsViscosity = s.viscosity;
  r.DlsSetting6 = s.angle;
  r.DlsSetting7 = s.wavelength;
  // The values are stored in the intensity form. With the flag left set, ToFieldACF would take
  // them as converted and do nothing.
  r.HoldsFieldAcf = false;
}

// A word of the text and where it starts.
struct Word {
  // A view into the text it was cut from, so that string must outlive the word.
  std::string_view text;
  std::size_t at = 0;
};

// Collects up to count words, fewer when the text ends, so callers compare the size. end receives
// the position just after the last word; since from is a copy, one variable may serve as both, and
// repeated calls then walk a table row by row.
std::vector<Word> Tokens(const std::string& text, std::size_t from, std::size_t count,
                         std::size_t* end = nullptr) {
  std::vector<Word> out;
  std::size_t at = from;
  while (out.size() < count) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size()) break;
    std::size_t stop = at;
    while (stop < text.size() && !IsSpace(text[stop])) ++stop;
    out.push_back({std::string_view(text).substr(at, stop - at), at});
    at = stop;
  }
  if (end) *end = at;
  return out;
}

bool TokenNumber(const std::string& text, const Word& token, double& value, std::string& problem) {
  return WordNumber(text, token.at, token.text, value, problem);
}

// n pairs of numbers from text at `at`: lag scaled, value minus `minus`.
// False when the text ends before them (problem empty) or a word of them is
// no number (problem names it).
bool ReadPairs(const std::string& text, std::size_t& at, int n, double lagScale, double minus,
               std::vector<float>& lags, std::vector<float>& values, std::string& problem) {
  // Line ends count as blanks here, so a pair may be spread over lines. Pairs read before a
  // failure stay in the vectors, and the caller has to drop the measurement.
  for (int k = 0; k < n; ++k) {
    double x = 0, y = 0;
    if (!ReadNumber(text, at, x, problem) || !ReadNumber(text, at, y, problem)) return false;
    lags.push_back(static_cast<float>(x * lagScale));
    values.push_back(static_cast<float>(y - minus));
  }
  return true;
}

std::string SeriesStem(int k) {
  char name[16];
  // Leading zeros make the order by name follow the order by number: 7 becomes 00007.
  std::snprintf(name, sizeof name, "%05d", k);
  return name;
}

// Why a converted measurement must not be written: the load would refuse
// it, or its correlation is 0 at every lag, which no measurement gives (an
// unused correlator channel does) and a fit would take for a sound end.
// Empty when it may be written.
std::string ConvertedProblem(const DlsMeasurement& m) {
  if (const std::string why = DlsMeasurementProblem(m.record); !why.empty())
    return "the converted file would not load: " + why;
  // The message counts lags from 1. The negated comparison refuses a NaN as well as a lag of 0 or
  // less.
  for (std::size_t k = 0; k < m.lags.size(); ++k)
    if (!(m.lags[k] > 0.0f))
      return "the converted file would not load: its lag " + std::to_string(k + 1) + " is " +
             std::to_string(m.lags[k]) + " s, which is not above 0 s";
  // all_of is also true for an empty list, so a measurement without values is refused here too.
  if (std::all_of(m.values.begin(), m.values.end(), [](float v) { return v == 0.0f; }))
    return "its correlation is 0 at every lag: it holds no measurement";
  return {};
}

// The first of a series' measurements that must not be written, with its
// number, or empty.
std::string SeriesProblem(const std::vector<DlsMeasurement>& series) {
  for (std::size_t k = 0; k < series.size(); ++k)
    if (const std::string why = ConvertedProblem(series[k]); !why.empty())
      return "measurement " + std::to_string(k + 1) + ": " + why;
  return {};
}

// The common end of the importers that write one file: a failed parse shows its reason, parsed
// data are still checked, and 1 is returned only when the write reports success.
int Finish(const std::string& source, const std::string& output, bool parsed,
           const DlsMeasurement& m, const std::string& reason) {
  if (!parsed) return RefuseImport(source, reason);
  if (const std::string why = ConvertedProblem(m); !why.empty()) return RefuseImport(source, why);
  return WriteDlsMeasurement(output, m) ? 1 : 0;
}

int ImportSingle(const std::string& source, const std::string& output,
                 bool (*parse)(const std::string&, DlsMeasurement&, std::string&)) {
  std::string text, reason;
  DlsMeasurement m;
  // The && skips the parser when reading failed, so reason keeps the cause from ReadWhole.
  const bool parsed = ReadWhole(source, text, reason) && parse(text, m, reason);
  return Finish(source, output, parsed, m, reason);
}

// ParseBic has an extra flag; this wrapper and the next fix it to give the signature that
// ImportSingle's function pointer takes.
bool ParseBicNew(const std::string& text, DlsMeasurement& m, std::string& reason) {
  return ParseBic(text, false, m, reason);
}
bool ParseBicOld(const std::string& text, DlsMeasurement& m, std::string& reason) {
  return ParseBic(text, true, m, reason);
}

// The m rows of a series table that start just after "SOS": how many, read
// as the line ends between the 5th character after "SOS" and the next stop
// character, less one.
int SeriesRows(const std::string& text, std::size_t sos, char stop) {
  const std::size_t from = sos + 3 + 5;
  if (from >= text.size()) return 0;
  // The stop character must not occur inside the rows, or the count ends early.
  const std::size_t to = text.find(stop, from);
  if (to == std::string::npos) return 0;
  // Three line ends before the stop character make two rows. The result can be 0 or -1, so callers
  // have to refuse anything below 1.
  const auto ends = std::count(text.begin() + static_cast<long>(from),
                               text.begin() + static_cast<long>(to), '\n');
  return static_cast<int>(ends) - 1;
}

}  // namespace

std::string SeriesFilePath(const std::string& output, const std::string& stem) {
  // Only the folder of output is used: runs/a.dlsdat with the stem 00003 gives runs/00003.dlsdat.
  const std::filesystem::path folder = std::filesystem::path(output).parent_path();
  return (folder / (stem + ".dlsdat")).string();
}

bool WriteDlsMeasurement(const std::string& path, const DlsMeasurement& m) {
  // The count comes from the lags alone, so values must hold at least as many entries.
  const int n = static_cast<int>(m.lags.size());
  // One-based handles onto the vectors.
  return SaveDLSDataFile(path, n, m.lags.data() - 1, m.values.data() - 1, m.title.c_str(), m.record,
                         true);
}

bool ParseDynamics7(std::string text, bool commas, const DlsMeasurementSettings& s,
                    DlsMeasurement& m, std::string& reason) {
  // text was passed by value, so the replacement touches a copy. One blank for one comma leaves
  // offsets and line numbers as they are in the file.
  if (commas) std::replace(text.begin(), text.end(), ',', ' ');
  // The data begin on the line after the one with "Coef". Without that word the first line is
  // taken for the heading and passed over.
  std::size_t at = text.find("Coef");
  if (at == std::string::npos) at = 0;
  const std::size_t end = text.find('\n', at);
  if (end == std::string::npos) return Refuse(reason, "no data lines after the heading");
  at = end + 1;
  m = DlsMeasurement{};
  std::string problem;
  // line starts at the block's real place in the file, so a problem names the line a user would
  // look up. Channels beyond kMaxPoints are left unread and do not refuse the export.
  for (int line = LineNumberOf(text, at);
       at < text.size() && static_cast<int>(m.lags.size()) < kMaxPoints; ++line) {
    const std::size_t e = LineEnd(text, at);
    // A blank line ends the block, so whatever follows it is not read.
    if (BlankLine(text, at, e)) break;
    double x = 0, y = 0;
    // A line of text ends the block; a damaged pair refuses the export.
    if (!TwoColumnLine(std::string_view(text).substr(at, e - at), line, x, y, problem)) {
      if (!problem.empty()) return Refuse(reason, problem);
      break;
    }
    m.lags.push_back(static_cast<float>(x * 1e-6));
    m.values.push_back(static_cast<float>(y - 1.0));
    // After a last line without a line feed, at lies one past the end; the loop condition stops
    // there before the text is touched again.
    at = e + 1;
  }
  if (m.lags.empty()) return Refuse(reason, "no lag and correlation pairs were found");
  FillRecord(m.record, s);
  // Set after FillRecord, so the time and count rate carried by s have no effect here.
  m.record.DlsTime = 0;
  m.record.DlsSetting3 = 1.0f;
  return true;
}

bool ParsePhotoCor(const std::string& text, DlsMeasurement& m, std::string& reason) {
  // The texts are searched letter by letter, so respelling one changes what is found. The values
  // are used by index further down, so a key cannot be moved or inserted without changing those
  // indices.
  struct Key {
    const char* text;
    double value;
  } keys[] = {{"Temperature, C", 0},        {"Viscosity, cP", 0},
              {"Refractive index", 0},      {"Laser wavelength, nm", 0},
              {"Scatteting angle, deg", 0}, {"Mean signal intensity, Hz", 0},
              {"Sample time, s", 0},        {"Number of channels", 0}};
  std::string problem;
  // Every key is required: the first one without a value refuses the whole export.
  for (Key& k : keys)
    if (!ValueAfter(text, k.text, ':', k.value, problem))
      return Refuse(reason,
                    !problem.empty() ? problem : std::string("no value for \"") + k.text + "\"");
  m = DlsMeasurement{};
  DlsRecord& r = m.record;
  r.DlsTemperature = static_cast<float>(keys[0].value);
  // Centipoise to poise: 1.002 is stored as 0.01002.
  r.DlsViscosity = static_cast<float>(keys[1].value * 0.01);
  r.DlsSetting4 = static_cast<float>(keys[2].value);
  // The key names nanometres, as in every other export.
  r.DlsSetting7 = static_cast<float>(keys[3].value * 1e-9);
  r.DlsSetting6 = static_cast<float>(keys[4].value);
  r.DlsSetting3 = static_cast<float>(keys[5].value);
  r.DlsTime = 1.0;
  const double unit = keys[6].value;
  // Read as far as the measurement holds (a larger count stops at the
  // most a measurement takes); a count that is no positive number is none.
  if (!(keys[7].value >= 1.0)) return Refuse(reason, "the number of channels is not positive");
  const int channels = WholeHeldTo(keys[7].value, 1, kMaxPoints);
  for (int k = 1; k <= channels; ++k) {
    double lag = 0, value = 0;
    char key[40];
    // The closing bracket keeps ARG[1] from matching ARG[10]. ValueAfter looks for '=' from the
    // start of the key, so it finds the one inside the key and reads the word behind it.
    std::snprintf(key, sizeof key, "ARG[%d] =", k);
    if (!ValueAfter(text, key, '=', lag, problem))
      return Refuse(reason, !problem.empty() ? problem : std::string("no ") + key);
    std::snprintf(key, sizeof key, "ACF[%d] =", k);
    if (!ValueAfter(text, key, '=', value, problem))
      return Refuse(reason, !problem.empty() ? problem : std::string("no ") + key);
    // The lag is given as a multiple of the sample time: 4 at a sample time of 2e-7 s is 8e-7 s.
    // The correlation is stored as read, with no 1 taken off.
    m.lags.push_back(static_cast<float>(lag * unit));
    m.values.push_back(static_cast<float>(value));
  }
  return true;
}

bool ParseBic(const std::string& text, bool oldDos, DlsMeasurement& m, std::string& reason) {
  m = DlsMeasurement{};
  const std::size_t headerTokens = oldDos ? 23 : 37;
  std::size_t at = 0;
  // at is left just behind the last header word, which is where the pairs begin.
  const std::vector<Word> header = Tokens(text, 0, headerTokens, &at);
  if (header.size() < headerTokens) return Refuse(reason, "the header is incomplete");
  std::string problem;
  // Takes header words by their one-based number, so the numbers below are one higher than the
  // vector's indices. On failure problem already names the line and the word.
  auto token = [&](int i, double& v) {
    return TokenNumber(text, header[static_cast<std::size_t>(i - 1)], v, problem);
  };
  double rate, k1, theta, lambda, kelvin, eta, n, k2 = 0, baseline;
  if (!token(2, rate) || !token(7, k1) || !token(9, theta) || !token(10, lambda) ||
      !token(11, kelvin) || !token(12, eta) || !token(14, n) || !token(23, baseline) ||
      (!oldDos && !token(21, k2)))
    return Refuse(reason, "in the header, " + problem);
  // The newer layout splits its channels into two counts that are added, so 128 and 64 give 192;
  // the old one has the first count alone.
  const double points = std::floor(k1) + (oldDos ? 0 : std::floor(k2));
  // The range is tested on the double, before a huge count could overflow the conversion to int or
  // drive the loop.
  if (!(points >= 1 && points <= 100000))
    return Refuse(reason, "the number of points is not valid");
  if (baseline == 0) return Refuse(reason, "the baseline is 0");
  const int count = static_cast<int>(points);
  for (int k = 0; k < count; ++k) {
    double x = 0, y = 0;
    if (!ReadNumber(text, at, x, problem) || !ReadNumber(text, at, y, problem))
      return Refuse(reason,
                    !problem.empty() ? problem : "the file holds fewer pairs than its header says");
    m.lags.push_back(static_cast<float>(x * 1e-6));
    // Normalizes by the baseline: 1.5e6 over a baseline of 1e6 is stored as 0.5. The baseline of 0
    // was refused above because it divides here.
    m.values.push_back(static_cast<float>(y / baseline - 1.0));
  }
  DlsRecord& r = m.record;
  r.DlsSetting3 = static_cast<float>(rate);
  r.DlsSetting6 = static_cast<float>(theta);
  r.DlsSetting7 = static_cast<float>(lambda * 1e-9);
  r.DlsTemperature = static_cast<float>(kelvin - 273.15);
  r.DlsViscosity = static_cast<float>(eta * 0.01);
  r.DlsSetting4 = static_cast<float>(n);
  r.DlsTime = 0;
  if (!oldDos) {
    // at stands behind the last number, so this is the end of the last data line and the text for
    // the title is taken from the four lines after it. Lines the file lacks leave their parts
    // empty.
    std::size_t line = LineEnd(text, at);
    std::string parts[4];
    for (std::string& part : parts) {
      if (line >= text.size()) break;
      const std::size_t e = LineEnd(text, line + 1);
      // Keeps at most 99 characters of a line, which bounds the length of the title.
      part = text.substr(line + 1, std::min<std::size_t>(e - line - 1, 99));
      if (!part.empty() && part.back() == '\r') part.pop_back();
      line = e;
    }
    m.title = "sample: " + parts[0] + ", operator: " + parts[1] + ", " + parts[2] + ", " + parts[3];
  }
  return true;
}

namespace {

// Serves two importers that differ only in whether commas are turned into blanks first. The time
// and count rate are not set here because ParseDynamics7 replaces both.
int ImportCorrelator(const std::string& source, const std::string& output, bool commas, float n,
                     float eta, float lambda, float theta, float t) {
  std::string text, reason;
  DlsMeasurementSettings s;
  s.refractiveIndex = n;
  s.viscosity = eta;
  s.wavelength = lambda;
  s.angle = theta;
  s.temperature = t;
  DlsMeasurement m;
  const bool parsed = ReadWhole(source, text, reason) && ParseDynamics7(text, commas, s, m, reason);
  return Finish(source, output, parsed, m, reason);
}

}  // namespace

int ImportDynamics7(const std::string& source, const std::string& output, float n, float eta,
                    float lambda, float theta, float t) {
  return ImportCorrelator(source, output, true, n, eta, lambda, theta, t);
}

int ImportPS99v6205(const std::string& source, const std::string& output, float n, float eta,
                    float lambda, float theta, float t) {
  return ImportCorrelator(source, output, false, n, eta, lambda, theta, t);
}

int ImportPhotoCor(const std::string& source, const std::string& output) {
  return ImportSingle(source, output, &ParsePhotoCor);
}

int ImportALV(const std::string& source, const std::string& output) {
  return ImportSingle(source, output, &ParseAlv);
}

int ImportBIC9kdlsw32(const std::string& source, const std::string& output) {
  return ImportSingle(source, output, &ParseBicNew);
}

int ImportOldDOSBIC(const std::string& source, const std::string& output) {
  return ImportSingle(source, output, &ParseBicOld);
}

int ImportPSv4(const std::string& source, const std::string& output, float n, float eta,
               float lambda, float theta, float t, int points) {
  std::string text, reason;
  if (!ReadWhole(source, text, reason)) return RefuseImport(source, reason);
  if (points < 1 || points > kMaxPoints)
    return RefuseImport(source, "the number of channels must lie within 1 .. 1000");
  const std::string label = "Measurement number ";
  int count = 0;
  // Counts how often the label occurs; the loop below then demands a block for each number from 1
  // to this count.
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    ++count;
  if (count == 0) return RefuseImport(source, "no \"Measurement number\" found");
  // Every measurement is parsed before any file is written.
  std::vector<DlsMeasurement> series;
  std::vector<double> sum(static_cast<std::size_t>(points), 0.0);
  for (int k = 1; k <= count; ++k) {
    const std::string key = label + std::to_string(k);
    // The first match is taken, and "Measurement number 1" is also the start of "Measurement
    // number 10", so the measurements must stand in rising order.
    const std::size_t found = text.find(key);
    if (found == std::string::npos) return RefuseImport(source, "no \"" + key + "\"");
    // A fixed 26 characters after the number are passed over without being looked at. The check
    // that follows keeps the position from starting beyond the text.
    std::size_t at = found + key.size() + 26;
    if (at > text.size()) return RefuseImport(source, "\"" + key + "\" has no data");
    DlsMeasurement m;
    std::string problem;
    if (!ReadPairs(text, at, points, 1.0, 1.0, m.lags, m.values, problem))
      return RefuseImport(
          source, !problem.empty() ? problem : "\"" + key + "\" holds fewer points than asked for");
    // The values summed here already have 1 taken off, so the average needs no further correction.
    for (int j = 0; j < points; ++j)
      sum[static_cast<std::size_t>(j)] += m.values[static_cast<std::size_t>(j)];
    // The settings are filled by position: the measurement's number goes where the time belongs
    // and the count rate is 1. Reordering the struct's fields would silently mix these up.
    DlsMeasurementSettings s{n, eta, lambda, theta, t, static_cast<float>(k), 1.0f};
    FillRecord(m.record, s);
    m.title = source;
    series.push_back(std::move(m));
  }
  // Lags, settings and title come from the last measurement, and only the values and the time are
  // replaced, so all measurements must share one set of lags.
  DlsMeasurement average = series.back();
  for (int j = 0; j < points; ++j)
    average.values[static_cast<std::size_t>(j)] =
        static_cast<float>(sum[static_cast<std::size_t>(j)] / count);
  average.record.DlsTime = 0;
  // One bad measurement refuses the whole series here, while no file has been written yet.
  if (const std::string why = SeriesProblem(series); !why.empty()) return RefuseImport(source, why);
  for (int k = 1; k <= count; ++k)
    WriteDlsMeasurement(SeriesFilePath(output, SeriesStem(k)),
                        series[static_cast<std::size_t>(k - 1)]);
  WriteDlsMeasurement(SeriesFilePath(output, "average"), average);
  return 1;
}

// theta comes before lambda here, the reverse of ImportPSv4. Both are floats, so arguments in the
// wrong order would compile without a warning.
int ImportPS99v52005(const std::string& source, const std::string& output, float n, float eta,
                     int points, float theta, float lambda) {
  std::string text, reason;
  if (!ReadWhole(source, text, reason)) return RefuseImport(source, reason);
  if (points < 1 || points > kMaxPoints)
    return RefuseImport(source, "the number of channels must lie within 1 .. 1000");
  const std::size_t sos = text.find("SOS");
  if (sos == std::string::npos) return RefuseImport(source, "no \"SOS\" table");
  const int count = SeriesRows(text, sos, 'M');
  if (count < 1) return RefuseImport(source, "the \"SOS\" table has no rows");
  std::size_t at = sos + 3;
  std::vector<DlsMeasurementSettings> rows;
  for (int k = 1; k <= count; ++k) {
    // A row is the next 17 words wherever its line ends, and at carries on to the next row. A row
    // with a word too many or too few would therefore shift all rows after it.
    const std::vector<Word> row = Tokens(text, at, 17, &at);
    if (row.size() < 17)
      return RefuseImport(source, "row " + std::to_string(k) + " of the \"SOS\" table is short");
    double time, t, rate;
    std::string problem;
    if (!TokenNumber(text, row[1], time, problem) || !TokenNumber(text, row[13], t, problem) ||
        !TokenNumber(text, row[14], rate, problem))
      return RefuseImport(source, problem);
    // The time is cut to a whole number, so 12.7 becomes 12; temperature and count rate stay as
    // read.
    rows.push_back({n, eta, lambda, theta, static_cast<float>(t),
                    std::trunc(static_cast<float>(time)), static_cast<float>(rate)});
  }
  std::vector<DlsMeasurement> series;
  for (int k = 1; k <= count; ++k) {
    const std::string key = "Measurement number " + std::to_string(k);
    const std::size_t found = text.find(key);
    if (found == std::string::npos) return RefuseImport(source, "no \"" + key + "\"");
    std::size_t data = found + key.size() + 26;
    if (data > text.size()) return RefuseImport(source, "\"" + key + "\" has no data");
    DlsMeasurement m;
    std::string problem;
    if (!ReadPairs(text, data, points, 1.0, 1.0, m.lags, m.values, problem))
      return RefuseImport(
          source, !problem.empty() ? problem : "\"" + key + "\" holds fewer points than asked for");
    // Row k of the table is matched to measurement number k by position alone.
    FillRecord(m.record, rows[static_cast<std::size_t>(k - 1)]);
    m.title = source;
    series.push_back(std::move(m));
  }
  if (const std::string why = SeriesProblem(series); !why.empty()) return RefuseImport(source, why);
  for (int k = 1; k <= count; ++k)
    WriteDlsMeasurement(SeriesFilePath(output, SeriesStem(k)),
                        series[static_cast<std::size_t>(k - 1)]);
  return count;
}

// With writeEach every measurement gets its own file beside the average; without it the average is
// written alone. The return value is the number of measurements in both cases, not the number of
// files.
int ImportPS99v52638(const std::string& source, const std::string& output, float n, float eta,
                     int points, bool writeEach) {
  std::string text, reason;
  if (!ReadWhole(source, text, reason)) return RefuseImport(source, reason);
  if (points < 1 || points > kMaxPoints)
    return RefuseImport(source, "the number of channels must lie within 1 .. 1000");
  double wavelength = 0, angle = 0;
  std::string problem;
  // The blanks before '=' belong to the key and have to match the export exactly.
  if (!ValueRightAfter(text, "Laser Wavelength (A)   =", wavelength, problem))
    return RefuseImport(source, !problem.empty() ? problem : "no \"Laser Wavelength (A)\"");
  if (!ValueRightAfter(text, "Scattering Angle (deg) =", angle, problem))
    return RefuseImport(source, !problem.empty() ? problem : "no \"Scattering Angle (deg)\"");
  const std::size_t sos = text.find("SOS");
  if (sos == std::string::npos) return RefuseImport(source, "no \"SOS\" table");
  const int count = SeriesRows(text, sos, '-');
  if (count < 1) return RefuseImport(source, "the \"SOS\" table has no rows");
  std::size_t at = sos + 3;
  std::vector<DlsMeasurementSettings> rows;
  // The wavelength comes in angstrom: 6330 becomes 6.33e-7 m. The last three zeros are the
  // temperature, time and count rate; each row below copies this record while they are still 0,
  // and afterwards they serve as the start of the sums.
  DlsMeasurementSettings mean{
      n, eta, static_cast<float>(wavelength * 1e-10), static_cast<float>(angle), 0, 0, 0};
  for (int k = 1; k <= count; ++k) {
    const std::vector<Word> row = Tokens(text, at, 11, &at);
    if (row.size() < 11)
      return RefuseImport(source, "row " + std::to_string(k) + " of the \"SOS\" table is short");
    double time, t, rate;
    if (!TokenNumber(text, row[1], time, problem) || !TokenNumber(text, row[7], t, problem) ||
        !TokenNumber(text, row[8], rate, problem))
      return RefuseImport(source, problem);
    DlsMeasurementSettings s = mean;
    s.time = static_cast<float>(time);
    s.temperature = static_cast<float>(t);
    s.countRate = static_cast<float>(rate);
    rows.push_back(s);
  }
  for (const auto& r : rows) {
    mean.time += r.time / static_cast<float>(count);
    mean.temperature += r.temperature / static_cast<float>(count);
    mean.countRate += r.countRate / static_cast<float>(count);
  }
  // Only the averaged time is cut to a whole number; the rows keep theirs as read.
  mean.time = std::trunc(mean.time);
  const std::size_t table = text.find("Coefficients (Ave)");
  if (table == std::string::npos) return RefuseImport(source, "no \"Coefficients (Ave)\" table");
  // 18 is the length of the text just found, so reading starts right behind it; the two must
  // change together.
  at = table + 18;
  // One column for the lag, one for each measurement and one for the average. With three
  // measurements that makes five: index 0 is the lag, 1 to 3 the measurements and 4 the average.
  // series[0] stays empty so that its indices agree with the columns.
  const std::size_t columns = static_cast<std::size_t>(count) + 2;
  std::vector<DlsMeasurement> series(columns);
  for (int j = 1; j <= points; ++j) {
    const std::vector<Word> row = Tokens(text, at, columns, &at);
    if (row.size() < columns) return RefuseImport(source, "the coefficient table is short");
    double lag;
    if (!TokenNumber(text, row[0], lag, problem)) return RefuseImport(source, problem);
    for (std::size_t c = 1; c < columns; ++c) {
      double v;
      if (!TokenNumber(text, row[c], v, problem)) return RefuseImport(source, problem);
      // The lag is read once for a table row and copied into every measurement, since each is
      // written as a file of its own.
      series[c].lags.push_back(static_cast<float>(lag));
      series[c].values.push_back(static_cast<float>(v - 1.0));
    }
  }
  for (int k = 1; k <= count; ++k) {
    DlsMeasurement& m = series[static_cast<std::size_t>(k)];
    FillRecord(m.record, rows[static_cast<std::size_t>(k - 1)]);
    m.title = source;
  }
  // A reference into series, so the vector must not grow or shrink while it is in use.
  DlsMeasurement& average = series[columns - 1];
  FillRecord(average.record, mean);
  average.title = source;
  // Every file to be written is checked before the first is.
  const std::vector<DlsMeasurement> written =
      writeEach ? std::vector<DlsMeasurement>(series.begin() + 1, series.end())
                : std::vector<DlsMeasurement>{average};
  if (const std::string why = SeriesProblem(written); !why.empty())
    return RefuseImport(source, why);
  if (writeEach)
    for (int k = 1; k <= count; ++k)
      WriteDlsMeasurement(SeriesFilePath(output, SeriesStem(k)),
                          series[static_cast<std::size_t>(k)]);
  WriteDlsMeasurement(SeriesFilePath(output, "average"), average);
  return count;
}

int ImportTwoColumnData(const std::string& source, const std::string& output, float lagUnit,
                        float baseline, const DlsMeasurementSettings& s) {
  std::string text, reason;
  if (!ReadWhole(source, text, reason)) return RefuseImport(source, reason);
  if (baseline == 0) return RefuseImport(source, "the baseline count rate is 0");
  DlsMeasurement m;
  NumberTextLines lines(text);
  std::vector<std::pair<float, float>> points;
  std::string problem;
  // Lines of text are passed over wherever they stand, also between data lines, while a damaged
  // number line refuses the whole file.
  for (std::string_view line; lines.Next(line);) {
    double x = 0, y = 0;
    if (!TwoColumnLine(line, lines.Number(), x, y, problem)) {
      if (!problem.empty()) return RefuseImport(source, problem);
      continue;
    }
    points.emplace_back(static_cast<float>(lagUnit * x), static_cast<float>(y / baseline - 1.0));
  }
  if (points.empty()) return RefuseImport(source, "no lines with two numbers");
  // Puts the lags in rising order whatever the order in the file. Pairs with equal lags are all
  // kept, in the order they were read.
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [x, y] : points) {
    m.lags.push_back(x);
    m.values.push_back(y);
  }
  FillRecord(m.record, s);
  return Finish(source, output, true, m, {});
}

int ImportTwoColumnG2(const std::string& source, const std::string& output,
                      const DlsMeasurementSettings& s) {
  std::string text, reason;
  if (!ReadWhole(source, text, reason)) return RefuseImport(source, reason);
  DlsMeasurement m;
  NumberTextLines lines(text);
  std::string problem;
  for (std::string_view line; lines.Next(line);) {
    double x = 0, y = 0;
    if (!TwoColumnLine(line, lines.Number(), x, y, problem)) {
      if (!problem.empty()) return RefuseImport(source, problem);
      continue;
    }
    // Lags go from microseconds to seconds, while the value is stored as read. Unlike
    // ImportTwoColumnData, this keeps the order of the lines.
    m.lags.push_back(static_cast<float>(x * 1e-6));
    m.values.push_back(static_cast<float>(y));
  }
  if (m.lags.empty()) return RefuseImport(source, "no lines with two numbers");
  FillRecord(m.record, s);
  // Replaces the count rate taken from s, so a caller's value for it has no effect.
  m.record.DlsSetting3 = 1.0f;
  return Finish(source, output, true, m, {});
}
