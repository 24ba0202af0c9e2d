#include "data/ScanFileReader.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "data/ScanFileText.h"
#include "data/ScanFileTimes.h"
#include "data/ScanPointFilter.h"
#include "data/ScanReaderOptions.h"
#include "numerics/NumberLines.h"

namespace {

// (30/pi)^2: turns rpm^2 into omega^2.
constexpr double kRpmSquaredPerOmegaSquared = 91.189065278104;

// What a scan of a real run can hold, with a wide margin: radii in cm, a run
// of at most a few months, omega^2 t of that run at any rotor speed.
constexpr float kLargestRadius = 100.0f;
constexpr float kLargestScanValue = LargestScanSignal;
constexpr double kLongestRunSeconds = 1e8;
constexpr double kLargestOmega2t = 1e20;
constexpr double kFastestRpm = 200000.0;
constexpr double kColdestCelsius = -100.0;
constexpr double kHottestCelsius = 200.0;
constexpr double kLongestWavelength = 100000.0;  // nm
constexpr double kLargestCode = 99.0;            // a cell number or column code

// One value of the header line and the range a real scan's value lies in:
// a word beyond it ("1e999" read as infinity, or held at the int's end)
// would carry into every time, grid and fit of the run.
struct HeaderField {
  const char* Name;
  double Low, High;
  const char* Unit;      // after a bound in a message
  bool Whole = false;    // a number of its kind: a fraction would be dropped
  bool AnyWord = false;  // a word whose value is not taken
};
constexpr HeaderField kCellField{"cell", 0.0, kLargestCode, "", true};
constexpr HeaderField kTemperatureField{"temperature", kColdestCelsius, kHottestCelsius, " C"};
// Instruments set and record whole rpm, and the run takes the speed as one:
// 50000.7 ran as 50000.
constexpr HeaderField kSpeedField{"rotor speed", 0.0, kFastestRpm, " rpm", true};
constexpr HeaderField kTimeField{"time", 0.0, kLongestRunSeconds, " s"};
// Electrophoresis runs count their time from a start of their own.
constexpr HeaderField kSignedTimeField{"time", -kLongestRunSeconds, kLongestRunSeconds, " s"};
constexpr HeaderField kOmega2tField{"w^2t", 0.0, kLargestOmega2t, " rad^2/s"};
constexpr HeaderField kWavelengthField{"wavelength", 0.0, kLongestWavelength, " nm"};
constexpr HeaderField kColumnCodeField{"column code", 0.0, kLargestCode, "", true};
// The electrophoresis header's word before its time.
constexpr HeaderField kLeadingWordField{"leading word", 0.0, 0.0, "", false, true};
// The fluorescence settings the description carries.
constexpr HeaderField kVoltageField{"the voltage", 0.0, 100000.0, " V"};
constexpr HeaderField kGainField{"the gain", 0.0, 1e6, "", true};
constexpr HeaderField kRangeField{"the range", 0.0, 1e6, "", true};

// Why a value read whole does not stand as the field's; empty when it does.
std::string FieldValueProblem(double value, const HeaderField& field) {
  if (field.AnyWord) return {};
  if (field.Whole && std::isfinite(value) && value != std::trunc(value))
    return "which is not a whole number";
  if (std::isfinite(value) && value >= field.Low && value <= field.High) return {};
  char range[96];
  std::snprintf(range, sizeof range, "%g to %g%s", field.Low, field.High, field.Unit);
  return std::string("which lies outside the range of a scan's ") + field.Name + " (" + range + ")";
}

// How the words of the data lines make points.
struct ColumnLayout {
  int WordsPerPoint = 3;
  bool KeepThird = false;
  bool TwoColumn = false;  // radius and signal only, the third word (if any) dropped
};

ColumnLayout ChooseLayout(const ScanHeader& h, bool thirdWanted) {
  const auto& o = ScanReaderOptions;
  if (o.FixedColumnsOn) return {o.FixedColumnCount, false, false};
  if ((h.ColumnCode >= 2 && thirdWanted && !o.InterferenceData) || o.IntensityData ||
      o.ElectrophoresisDataMode || o.FluorescenceData)
    return {3, true, false};
  if (o.InterferenceData) return {2, false, true};
  return {3, false, true};
}

float ToFloat(double v) {
  if (v > FLT_MAX) return HUGE_VALF;
  if (v < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(v);
}

void SetKindFlags(char letter) {
  auto& o = ScanReaderOptions;
  o.IntensityData = letter == 'I' || letter == 'V';
  o.AbsorbanceData = letter == 'R' || letter == 'W';
  o.InterferenceData = letter == 'P';
  o.FluorescenceData = letter == 'F';
  if (o.AbsorbanceData) o.SpikeThreshold = o.SpikeThresholdAbsorbance;
  if (o.FluorescenceData) o.SpikeThreshold = o.SpikeThresholdFluorescence;
}

// A linear ramp from rest that lasts three halves of the time lost against
// omega^2 t: t_ramp = 1.5 (t - omega^2t / omega^2).
void EstimateRamp(ScanHeader& h) {
  const double n2 = static_cast<double>(h.Rpm) * h.Rpm;
  h.RampDuration =
      n2 > 0.0 ? 1.5 * (n2 * h.Time - h.Omega2t * kRpmSquaredPerOmegaSquared) / n2 : 0.0;
  h.RampAcceleration = h.RampDuration > 0.0 ? h.Rpm / h.RampDuration : 1e6;
}

// A line of the text: its number (from 1) and its text as a message shows it.
struct TextLine {
  std::size_t Number = 1;
  std::string Text;
};
TextLine LineAt(std::string_view text, std::size_t at);

// The values of the header line, each a word of that line read whole: a word
// read by its leading number ("1,800" as a time of 1 s, "50000x", "20.0C")
// or a value taken from the data line after a short header would carry into
// every time and fit of the run. The first word that fails is named with the
// line, and every later value reads as 0. A line short of a value is told as
// such, naming the value that is missing where the words allow one reading:
// taken word by word, the speed after a missing temperature was refused as a
// temperature.
class HeaderValues {
 public:
  // fields: the values the line holds, in order.
  HeaderValues(std::string_view text, std::size_t letterAt,
               std::span<const HeaderField* const> fields)
      : text_(text), letterAt_(letterAt), fields_(fields) {
    std::size_t end = text.find('\n', letterAt);
    if (end == std::string_view::npos) end = text.size();
    words_ = LineWords(text.substr(letterAt + 1, end - letterAt - 1));
    if (words_.size() < fields_.size()) problem_ = MissingProblem();
  }
  // The value of the next field, within its range.
  double Next() {
    if (!problem_.empty() || next_ >= fields_.size()) return 0.0;
    const HeaderField& field = *fields_[next_];
    const std::string_view word = words_[next_++];
    double value = 0.0;
    if (field.AnyWord) return 0.0;
    std::string why = DecimalWordValue(word, value) ? FieldValueProblem(value, field)
                                                    : "which is not a decimal number";
    if (why.empty()) return value;
    problem_ = Where() + "holds " + QuotedWord(word) + " as its " + field.Name + ", " + why;
    return 0.0;
  }
  // The word Next read last, as written; empty before the first.
  std::string_view LastWord() const { return next_ > 0 ? words_[next_ - 1] : std::string_view{}; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string Where() const {
    const TextLine line = LineAt(text_, letterAt_);
    return "the header line " + std::to_string(line.Number) + " (\"" + line.Text + "\") ";
  }
  static bool Stands(std::string_view word, const HeaderField& field) {
    double value = 0.0;
    return field.AnyWord ||
           (DecimalWordValue(word, value) && FieldValueProblem(value, field).empty());
  }
  // Which values a line short of some is missing: every choice of them
  // that leaves the words standing as the other fields'.
  std::string MissingProblem() const {
    const std::size_t n = fields_.size();
    const std::size_t missing = n - words_.size();
    std::vector<unsigned> readings;
    for (unsigned left = 0; left < (1u << n); ++left) {
      if (static_cast<std::size_t>(std::popcount(left)) != missing) continue;
      bool stands = true;
      for (std::size_t f = 0, w = 0; f < n && stands; ++f)
        if ((left & (1u << f)) == 0) stands = Stands(words_[w++], *fields_[f]);
      if (stands) readings.push_back(left);
    }
    const auto names = [&](unsigned fields, const char* before, const char* last) {
      std::vector<std::string> named;
      for (std::size_t f = 0; f < n; ++f)
        if ((fields & (1u << f)) != 0) named.emplace_back(fields_[f]->Name);
      std::string text;
      for (std::size_t k = 0; k < named.size(); ++k)
        text += (k == 0                  ? ""
                 : k + 1 == named.size() ? last
                                         : ", ") +
                std::string(before) + named[k];
      return text;
    };
    std::string which;
    if (readings.size() == 1) {
      which =
          "its " + names(readings[0], "", " and ") + (missing == 1 ? " is" : " are") + " missing";
    } else if (missing == 1 && !readings.empty() && readings.size() < n) {
      unsigned any = 0;
      for (const unsigned left : readings) any |= left;
      which = names(any, "its ", " or ") + " is missing";
    } else {
      which = missing == 1 ? "one of them is missing"
                           : std::to_string(missing) + " of them are missing";
    }
    return Where() + "holds " + std::to_string(words_.size()) + " of the " + std::to_string(n) +
           " values of a header (" + names((1u << n) - 1, "", ", ") + "): " + which;
  }
  std::string_view text_;
  std::size_t letterAt_;
  std::span<const HeaderField* const> fields_;
  std::vector<std::string_view> words_;
  std::size_t next_ = 0;
  std::string problem_;
};

// The values of a header line, in the order ReadHeaderLine takes them.
constexpr const HeaderField* kHeaderFields[] = {
    &kCellField,    &kTemperatureField, &kSpeedField,     &kTimeField,
    &kOmega2tField, &kWavelengthField,  &kColumnCodeField};

void ReadHeaderLine(HeaderValues& words, char letter, ScanHeader& h) {
  SetKindFlags(letter);
  h.DataType = letter;
  h.Cell = TruncateToInt(words.Next());
  h.Temperature = ToFloat(words.Next());
  h.Rpm = ToFloat(words.Next());
  h.Time = words.Next();
  h.Omega2t = words.Next();
  // The checks of w^2t admit what its written digits leave open.
  h.Omega2tWrittenRounding = WrittenRounding(words.LastWord());
  h.Wavelength = ToFloat(words.Next());
  h.ColumnCode = TruncateToInt(words.Next());
  h.RecordedTime = h.Time;
  h.StampCorrectedTime = h.Time;
  EstimateRamp(h);
}

// Electrophoresis files carry a time in place of a rotor speed; the kind
// flags stay as the load command set them. The word before the time (and
// one after the column code, where present) gives no value: it is never
// read as a number, so whatever it holds refuses no file.
constexpr const HeaderField* kElectrophoresisHeaderFields[] = {
    &kLeadingWordField, &kSignedTimeField, &kWavelengthField, &kColumnCodeField};

void ReadElectrophoresisHeaderLine(HeaderValues& words, char letter, ScanHeader& h) {
  h.DataType = letter;
  words.Next();
  h.Cell = 0;
  h.Temperature = 20.0f;
  h.Rpm = 1.0f;
  h.Time = words.Next();
  h.Omega2t = h.Time;
  h.Wavelength = ToFloat(words.Next());
  h.ColumnCode = TruncateToInt(words.Next());
  h.RecordedTime = h.Time;
  h.RampAcceleration = 1e6;
  h.RampDuration = 0.0;
}

// The word after a label of the description ("Voltage: 600.5"), read whole
// into value, within the field's range. Empty, or why the file is refused.
std::string DescriptionValue(std::string_view description, std::size_t after,
                             const HeaderField& field, double& value) {
  const std::vector<std::string_view> words = LineWords(description.substr(after));
  const std::string_view word = words.empty() ? std::string_view{} : words.front();
  std::string why = !DecimalWordValue(word, value)
                        ? std::string(field.Whole ? "which is not a whole number"
                                                  : "which is not a decimal number")
                        : FieldValueProblem(value, field);
  if (why.empty()) return {};
  return "the description on line 1 gives " + std::string(field.Name) + " " + QuotedWord(word) +
         ", " + why;
}

std::string ReadFluorescenceSettings(ScanHeader& h) {
  h.IsFluorescence = false;
  h.PmtVoltage = 0.0f;
  h.Gain = 0;
  h.Range = 0;
  if (h.DataType != 'F') return {};
  h.IsFluorescence = true;
  h.TimeStampChecked = true;
  const std::string_view d = h.Description;
  double value = 0.0;
  if (auto p = d.find("Voltage: "); p != std::string_view::npos) {
    if (std::string why = DescriptionValue(d, p + 9, kVoltageField, value); !why.empty())
      return why;
    h.PmtVoltage = ToFloat(value);
  }
  if (auto p = d.find("Gain: "); p != std::string_view::npos) {
    if (std::string why = DescriptionValue(d, p + 6, kGainField, value); !why.empty()) return why;
    h.Gain = TruncateToInt(value);
  }
  if (auto p = d.find("Range: "); p != std::string_view::npos) {
    if (std::string why = DescriptionValue(d, p + 7, kRangeField, value); !why.empty()) return why;
    h.Range = TruncateToInt(value);
  }
  return {};
}

bool SpikeTestApplies() {
  const auto& o = ScanReaderOptions;
  return o.SpikeFilterOn && (o.AbsorbanceData || o.FluorescenceData) &&
         (!o.ElectrophoresisDataMode || o.FixedColumnsOn);
}

// How the data words became points, and where they stopped being any.
enum class PointsRead {
  Whole,
  LineShort,    // the words of one point lie on more than one line
  NotANumber,   // a word of a point is no whole decimal number
  BeyondFloat,  // a word of a point is a number no float holds ("1e999")
};
struct PointFault {
  PointsRead Kind = PointsRead::Whole;
  std::string_view Word;      // the word at fault (none for LineShort)
  std::size_t Column = 0;     // the value (0 the radius) the word stands as, or is missing
  std::size_t LineStart = 0;  // where the point's first word begins in the text
};

// What the value in column (from 0) of a data line is.
std::string ColumnName(std::size_t column) {
  if (column == 0) return "radius";
  if (column == 1) return "signal";
  if (column == 2) return "third value";
  return "value " + std::to_string(column + 1);
}

// Reads at most dataLines points of layout.WordsPerPoint words each, one per
// line (words beyond those on a line are dropped), as the file holds them:
// starts[k] is where the first word of points[k] begins in the text. A last
// group that the text does not complete is no point, and cutAt then tells
// where it began (else npos). A line short of a value would shift every later
// point by one column: LineShort. Every word of a point must be a whole
// decimal number: a damaged word ("1.15926x", "1.1.5926", "1,15926", text)
// would otherwise read as its leading number or as 0; and one a float holds:
// "1e999" would be kept as infinity. The fault says which word and value.
// A third value that the layout reads and does not keep goes to
// droppedThird (one per point), where the damage check still sees it.
PointFault ReadPoints(WordCursor& words, std::string_view text, int dataLines,
                      const ColumnLayout& layout, std::vector<ScanPoint>& points,
                      std::vector<std::size_t>& starts, std::vector<double>& droppedThird,
                      std::size_t& cutAt) {
  std::string_view word;
  cutAt = std::string_view::npos;
  for (int n = 0; n < dataLines; ++n) {
    double values[3] = {0.0, 0.0, 0.0};
    std::size_t first = 0;
    for (int j = 0; j < layout.WordsPerPoint; ++j) {
      const auto column = static_cast<std::size_t>(j);
      if (!words.Next(word)) {
        if (j > 0) cutAt = first;
        return {};
      }
      const std::size_t at = static_cast<std::size_t>(word.data() - text.data());
      if (j == 0)
        first = at;
      else if (text.substr(first, at - first).find('\n') != std::string_view::npos)
        return {PointsRead::LineShort, {}, column, first};
      double value = 0.0;
      if (!DecimalWordValue(word, value)) return {PointsRead::NotANumber, word, column, at};
      if (!(std::fabs(value) <= FLT_MAX)) return {PointsRead::BeyondFloat, word, column, at};
      if (j < 3) values[j] = value;
    }
    words.SkipRestOfLine();
    ScanPoint p{ToFloat(values[0]), ToFloat(values[1]), 0.0f};
    if (layout.KeepThird)
      p.Third = ToFloat(values[2]);
    else if (layout.WordsPerPoint >= 3)
      droppedThird.push_back(values[2]);
    points.push_back(p);
    starts.push_back(first);
  }
  return {};
}

// The points as the load keeps them: merged over the averaging distance and
// without isolated spikes.
// `spikes` counts the points dropped as spikes.
std::vector<ScanPoint> FilteredPoints(const std::vector<ScanPoint>& read,
                                      const ColumnLayout& layout, float averagingDistance,
                                      int& spikes) {
  ScanPointFilter filter(averagingDistance, SpikeTestApplies(), ScanReaderOptions.SpikeThreshold,
                         layout.KeepThird);
  for (const ScanPoint& p : read) filter.Add(p);
  std::vector<ScanPoint> kept = std::move(filter.Points());
  spikes = filter.SpikesDropped();
  return kept;
}

// Radii must rise from point to point within the reach of a rotor: a single
// stray radius would stretch the common grid of the whole run over millions
// of points.
bool RadiiIncrease(const std::vector<ScanPoint>& points) {
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (std::fabs(points[k].Radius) > kLargestRadius) return false;
    if (k > 0 && !(points[k].Radius > points[k - 1].Radius)) return false;
  }
  return true;
}

bool AllFinite(const std::vector<ScanPoint>& points) {
  for (const auto& p : points)
    if (!std::isfinite(p.Radius) || !std::isfinite(p.Signal) || !std::isfinite(p.Third))
      return false;
  return true;
}

// Electrophoresis signals are transmitted intensities: absorbance
// log10(1000 / x) for the positive ones.
void ConvertElectrophoresisSignals(std::vector<ScanPoint>& points, ScanHeader& h) {
  // In double precision: 1000 / x overflows a float for the smallest
  // positive x, and the logarithm of that would be stored as infinity.
  for (auto& p : points)
    if (p.Signal > 0.0f)
      p.Signal = static_cast<float>(std::log10(1000.0 / static_cast<double>(p.Signal)));
  ScanReaderOptions.AbsorbanceData = true;
  h.DataType = 'R';
}

void StorePoints(const std::vector<ScanPoint>& points, bool keepThird, OneBasedArray<float>& radius,
                 OneBasedArray<float>& signal, OneBasedArray<float>* third) {
  const int n = static_cast<int>(points.size());
  radius.Resize(1, n);
  signal.Resize(1, n);
  if (keepThird) third->Resize(1, n);
  for (int k = 1; k <= n; ++k) {
    const ScanPoint& p = points[static_cast<std::size_t>(k - 1)];
    radius[k] = p.Radius;
    signal[k] = p.Signal;
    if (keepThird) (*third)[k] = p.Third;
  }
}

thread_local std::string LastProblem;

int Fail(const char* problem) {
  LastProblem = problem;
  return 0;
}

// Every byte that is no printable character written as \xHH: a report or a
// box must not carry it.
std::string Printable(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      shown += escaped;
    }
  }
  return shown;
}

// The line that holds position at, trimmed and cut to 60 characters.
TextLine LineAt(std::string_view text, std::size_t at) {
  const std::size_t start = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
  TextLine line;
  for (std::size_t k = 0; k < from; ++k)
    if (text[k] == '\n') ++line.Number;
  std::string_view words = text.substr(from, 60);
  words = words.substr(0, words.find_first_of("\r\n"));
  const std::size_t first = words.find_first_not_of(" \t");
  words = first == std::string_view::npos ? std::string_view{} : words.substr(first);
  words = words.substr(0, words.find_last_not_of(" \t") + 1);
  line.Text = Printable(words);
  return line;
}

// The file ends inside the point that begins at cutAt: its line, by number
// and text, for the refusal.
std::string CutLineProblem(std::string_view text, std::size_t cutAt) {
  const TextLine line = LineAt(text, cutAt);
  return "the file ends in the middle of line " + std::to_string(line.Number) + " (\"" + line.Text +
         "\"): it was cut short";
}

// Where the words of a point stopped being one: the line, the word and the
// value it stands as (or the value the line is short of), for the refusal.
std::string PointFaultProblem(std::string_view text, const PointFault& fault,
                              const ColumnLayout& layout) {
  const TextLine line = LineAt(text, fault.LineStart);
  const std::string where = "line " + std::to_string(line.Number) + " (\"" + line.Text + "\") ";
  if (fault.Kind == PointsRead::LineShort) {
    std::string columns;
    for (int j = 0; j < layout.WordsPerPoint; ++j)
      columns += (j == 0 ? "" : ", ") + ColumnName(static_cast<std::size_t>(j));
    return where + "holds " + std::to_string(fault.Column) + " of the " +
           std::to_string(layout.WordsPerPoint) + " values of a data line of this scan (" +
           columns + "): its " + ColumnName(fault.Column) +
           " is missing, and every later value would be read one column off";
  }
  const std::string word = QuotedWord(fault.Word);
  if (fault.Kind == PointsRead::BeyondFloat)
    return where + "holds " + word + " as its " + ColumnName(fault.Column) +
           ", which lies beyond the range of the values held (about 3.4e38 in size): the line is "
           "damaged";
  return where + "holds " + word + " as its " + ColumnName(fault.Column) +
         ", which is not a decimal number";
}

// A point no instrument records: a radius beyond the reach of any rotor (or
// at or behind its axis), one that goes back from the point before it, or a
// value beyond any detector's signal (also a third value the layout reads
// and drops). Such a line is damage, and it is refused before the spike
// filter could drop it without a word. Empty when every point could be
// recorded. The line's number is counted only for the message: counted for
// every point, it made the reading grow with the square of the points.
std::string DamagedPointProblem(std::string_view text, const std::vector<ScanPoint>& points,
                                const std::vector<std::size_t>& starts,
                                const std::vector<double>& droppedThird, bool keepThird,
                                bool electrophoresis) {
  const auto number = [](double v) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", v);
    return std::string(shown);
  };
  const auto lineOf = [&](std::size_t k) {
    const TextLine line = LineAt(text, starts[k]);
    return "line " + std::to_string(line.Number) + " (\"" + line.Text + "\") holds ";
  };
  for (std::size_t k = 0; k < points.size(); ++k) {
    const ScanPoint& p = points[k];
    if (std::fabs(p.Radius) > kLargestRadius)
      return lineOf(k) + "the radius " + number(p.Radius) + " cm, beyond " +
             number(static_cast<double>(kLargestRadius)) +
             " cm from the axis, where no rotor holds a cell: the line is damaged";
    if (!electrophoresis && !(p.Radius > 0.0f))
      return "a radius is not above 0 cm: " + lineOf(k) + "the radius " + number(p.Radius) +
             " cm, at or behind the rotor's axis";
    if (k > 0 && p.Radius < points[k - 1].Radius)
      return lineOf(k) + "the radius " + number(p.Radius) + " cm, below the radius " +
             number(points[k - 1].Radius) +
             " cm of the line before it: the radii must increase, and the line is damaged";
    const double third = keepThird ? p.Third : k < droppedThird.size() ? droppedThird[k] : 0.0;
    for (const double v : {static_cast<double>(p.Signal), third})
      if (!(std::fabs(v) <= kLargestScanValue))
        return lineOf(k) + "the value " + number(v) + ", beyond any detector's signal (at most " +
               number(static_cast<double>(kLargestScanValue)) + " in size): the line is damaged";
  }
  return {};
}

// A line beginning with 0 ends a scan's data, and what follows it is not
// read. Before the scan's last lines it is a damaged line (a radius written
// "0"), and the lines after it would be dropped without a word.
std::string EarlyEndProblem(std::string_view text, const EarlyDataEnd& early) {
  const TextLine end = LineAt(text, early.EndLine), next = LineAt(text, early.NextData);
  return "line " + std::to_string(end.Number) + " (\"" + end.Text +
         "\") begins with 0, which ends a scan's data, but line " + std::to_string(next.Number) +
         " (\"" + next.Text +
         "\") after it holds data: the data end only at the scan's last lines, and the line is "
         "damaged";
}

// Zero bytes are what a write that a crash cut off leaves in a file: no
// scan holds one, and the words around them would read as other numbers.
std::string ZeroByteProblem(std::string_view text, std::size_t at) {
  return "line " + std::to_string(LineAt(text, at).Number) +
         " holds a zero byte, which no scan file has: the file is damaged";
}

}  // namespace

const std::string& ScanFileProblem() {
  return LastProblem;
}

int ReadScanFile(const std::string& path, ScanHeader* header, int* pointCount,
                 OneBasedArray<float>* radius, OneBasedArray<float>* signal,
                 OneBasedArray<float>* third, bool* stampChecked, float averagingDistance) {
  LastProblem.clear();
  if (path.empty() || !header || !pointCount || !radius || !signal) return Fail("no file");
  const auto& options = ScanReaderOptions;
  if (options.FixedColumnsOn && options.FixedColumnCount < 2)
    return Fail("fewer than two fixed columns are set");
  std::string text, unread;
  if (!LoadScanText(path, text, &unread)) {
    // A name that is there but is no scan-sized regular file is no scan.
    LastProblem = unread.empty() ? std::string("could not open the file")
                                 : "not a scan file (" + unread + ")";
    return 0;
  }
  ScanHeader& h = *header;
  const ScanFileTimes times = ReadFileTimes(path);
  h.CreationTime = times.CreationTime;
  h.LastAccessTime = times.LastAccessTime;
  h.LastWriteTime = times.LastWriteTime;
  h.FileTimesValid = times.FileTimesValid;
  if (text.empty()) return Fail("not a scan file (the file is empty)");

  const std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string::npos) return Fail("not a scan file (no header line)");
  const std::size_t letterAt = text.find_first_not_of(" \t\n\v\f\r", lineEnd + 1);
  if (letterAt == std::string::npos || !IsScanTypeLetter(text[letterAt]))
    return Fail("not a scan file");
  const char letter = text[letterAt];
  if (const std::size_t zero = text.find('\0'); zero != std::string::npos) {
    LastProblem = ZeroByteProblem(text, zero);
    return 0;
  }
  const bool electrophoresis = options.ElectrophoresisDataMode;
  EarlyDataEnd early;
  const int dataLines = CountDataLines(text, letterAt, electrophoresis, &early);
  if (early.EndLine != std::string_view::npos) {
    LastProblem = EarlyEndProblem(text, early);
    return 0;
  }

  h.Description = FilterDescription(text);
  h.TimeStampChecked = HasTimeStampTag(h.Description);
  if (std::string why = ReadFileMeniscus(text, h.FileMeniscus); !why.empty()) {
    LastProblem = std::move(why);
    return 0;
  }
  HeaderValues values(text, letterAt,
                      electrophoresis
                          ? std::span<const HeaderField* const>(kElectrophoresisHeaderFields)
                          : std::span<const HeaderField* const>(kHeaderFields));
  if (electrophoresis)
    ReadElectrophoresisHeaderLine(values, letter, h);
  else
    ReadHeaderLine(values, letter, h);
  if (!values.Problem().empty()) {
    LastProblem = values.Problem();
    return 0;
  }
  // The data begin on the line after the header's; words after the header's
  // values are no data.
  const std::size_t headerEnd = text.find('\n', letterAt);
  WordCursor words(text, headerEnd == std::string::npos ? text.size() : headerEnd);
  if (std::string why = ReadFluorescenceSettings(h); !why.empty()) {
    LastProblem = std::move(why);
    return 0;
  }
  if (stampChecked) *stampChecked = h.TimeStampChecked;

  const ColumnLayout layout = ChooseLayout(h, third != nullptr);
  std::vector<ScanPoint> points;
  std::vector<std::size_t> starts;
  std::vector<double> droppedThird;
  std::size_t cutAt = std::string_view::npos;
  const PointFault fault =
      ReadPoints(words, text, dataLines, layout, points, starts, droppedThird, cutAt);
  if (fault.Kind != PointsRead::Whole) {
    LastProblem = PointFaultProblem(text, fault, layout);
    return 0;
  }
  if (cutAt != std::string_view::npos && options.RefuseCutScans) {
    LastProblem = CutLineProblem(text, cutAt);
    return 0;
  }
  // Two-column files may end in lines of zero radius, which hold no point.
  if (layout.TwoColumn)
    while (!points.empty() && points.back().Radius == 0.0f) points.pop_back();
  if (points.empty()) return Fail("no data lines");
  // Every line is checked as the file holds it: the spike filter would
  // otherwise drop a damaged line that stands alone among its neighbours.
  LastProblem =
      DamagedPointProblem(text, points, starts, droppedThird, layout.KeepThird, electrophoresis);
  if (!LastProblem.empty()) return 0;
  points = FilteredPoints(points, layout, averagingDistance, h.SpikesDropped);
  if (!RadiiIncrease(points)) return Fail("the radii do not increase");
  if (electrophoresis) {
    ConvertElectrophoresisSignals(points, h);
    if (!AllFinite(points)) return Fail("the electrophoresis conversion gave values out of range");
  }
  if (ScanReaderOptions.FluorescenceData) ScanReaderOptions.AbsorbanceData = true;

  // Kinds that always read three columns keep the third only when the
  // caller gave somewhere to put it.
  StorePoints(points, layout.KeepThird && third != nullptr, *radius, *signal, third);
  h.PointCount = static_cast<int>(points.size());
  *pointCount = h.PointCount;
  return 1;
}

int ReadAuxiliaryScanFile(const std::string& path, ScanHeader* header, int* pointCount,
                          OneBasedArray<float>* radius, OneBasedArray<float>* signal,
                          OneBasedArray<float>* third, bool* stampChecked,
                          float averagingDistance) {
  const ScanKindFlags found = CurrentScanKindFlags();
  const int result = ReadScanFile(path, header, pointCount, radius, signal, third, stampChecked,
                                  averagingDistance);
  RestoreScanKindFlags(found);
  return result;
}
