#include "tools/AlvExport.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>
#include <vector>

#include "numerics/NumberLines.h"
#include "tools/DlsExportText.h"

namespace {

using dlsexport::BlankLine;
using dlsexport::IsSpace;
using dlsexport::LineEnd;
using dlsexport::LineFrom;
using dlsexport::LineNumberOf;
using dlsexport::Refuse;
using dlsexport::TwoColumnLine;
using dlsexport::ValueAfter;

// What a refused export can be turned into when its measured correlation
// cannot be told or read here.
constexpr const char* kTwoColumnRemedy =
    "copy the lags (in microseconds) and the measured correlation into a two-column file and "
    "convert that with \"2 Column ASCII g(2)-1\"";

// A file that lacks a part every export of one measurement writes (its
// time, a setting, the correlation block, a whole last line) was cut short
// or written by another program: the refusal says what to do instead.
bool RefuseIncomplete(std::string& reason, const std::string& why) {
  return Refuse(reason, why +
                            ": the file is no whole export of one measurement; export it again "
                            "from the correlator's software, or " +
                            kTwoColumnRemedy);
}

// Where the first line that begins with key (after blanks) starts, or npos.
std::size_t LineStartingWith(const std::string& text, std::string_view key) {
  for (std::size_t at = 0; at < text.size(); at = LineEnd(text, at) + 1) {
    std::size_t word = at;
    while (word < text.size() && (text[word] == ' ' || text[word] == '\t')) ++word;
    if (text.compare(word, key.size(), key) == 0) return at;
  }
  return std::string::npos;
}

// The text between the first pair of double quotes from `at` on its line,
// and where it starts; false when the line holds no such pair.
bool QuotedOnLine(const std::string& text, std::size_t at, std::string_view& quoted,
                  std::size_t& where) {
  const std::string_view line = LineFrom(text, at);
  const std::size_t open = line.find('"');
  if (open == std::string_view::npos) return false;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  quoted = line.substr(open + 1, close - open - 1);
  where = at + open + 1;
  return true;
}

bool Digits(std::string_view s, int& value) {
  if (s.empty() || s.size() > 2) return false;
  value = 0;
  for (const char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A clock "h:mm" or "h:mm:ss" (hours of one or two digits); false for
// anything else.
bool Clock(std::string_view clock, int& h, int& m, int& s) {
  const std::size_t first = clock.find(':');
  if (first == std::string_view::npos) return false;
  const std::size_t second = clock.find(':', first + 1);
  s = 0;
  if (!Digits(clock.substr(0, first), h) ||
      !Digits(clock.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                       : second - first - 1),
              m) ||
      (second != std::string_view::npos && !Digits(clock.substr(second + 1), s)))
    return false;
  return clock.substr(first + 1, 2).size() == 2 && m <= 59 && s <= 59;
}

// The clock at the fixed places "hh?mm?ss" of the word, whatever stands
// between and after them.
bool FixedPlaces(std::string_view word, int& h, int& m, int& s) {
  return word.size() >= 8 && Digits(word.substr(0, 2), h) && Digits(word.substr(3, 2), m) &&
         Digits(word.substr(6, 2), s);
}

// The half of the day that the mark after a 12-hour clock names, in the
// forms the computers' regional settings write it ("PM", "p. m.", "p.m.",
// "nachm."): 0 for the morning, 12 for the afternoon, -1 for a mark that
// is none of these.
int HalfOfDay(std::string_view mark) {
  std::string m;
  for (const char c : mark)
    if (c != '.' && !IsSpace(c))
      m += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (m == "AM" || m == "VORM") return 0;
  if (m == "PM" || m == "NACHM") return 12;
  return -1;
}

// The measurement's time of day from the quoted text after "Time": a clock
// (24-hour, or 12-hour with its mark), or the fixed places "hh?mm?ss". The
// mark of a 12-hour clock counts however the clock is written: read by the
// fixed places alone, "01:10:00 p. m." was taken as 1:10 in the morning.
// A clock of 1 to 12 o'clock with a mark that names no half of the day is
// refused: it may be of either.
bool AlvTime(const std::string& text, double& seconds, std::string& reason) {
  const std::size_t key = text.find("Time");
  if (key == std::string::npos) return RefuseIncomplete(reason, "no \"Time\"");
  std::string_view word;
  std::size_t where = 0;
  if (!QuotedOnLine(text, key, word, where))
    return Refuse(reason, "line " + std::to_string(LineNumberOf(text, key)) +
                              " holds no time of day in double quotes after \"Time\"");
  const int line = LineNumberOf(text, where);
  const std::vector<std::string_view> parts = LineWords(word);
  std::string_view mark;
  if (parts.size() > 1)
    mark = word.substr(
        static_cast<std::size_t>(parts[1].data() - word.data()),
        static_cast<std::size_t>(parts.back().data() + parts.back().size() - parts[1].data()));
  int h = 0, m = 0, s = 0;
  const auto hold = [&](int hours) {
    seconds = 3600.0 * hours + 60.0 * m + s;
    return true;
  };
  const bool clock = !parts.empty() && Clock(parts[0], h, m, s);
  if (mark.empty()) {
    if (clock && h <= 23) return hold(h);
    if (FixedPlaces(word, h, m, s)) return hold(h);
  } else if (const int half = HalfOfDay(mark); half >= 0) {
    if ((clock && h <= 12) || FixedPlaces(word, h, m, s)) return hold(h <= 12 ? h % 12 + half : h);
  } else if (FixedPlaces(word, h, m, s)) {
    if (h == 0 || h > 12) return hold(h);
    return Refuse(reason, LineWordProblem(line, word,
                                          "whose mark \"" + std::string(mark) +
                                              "\" is not AM or PM: the clock may be of the "
                                              "morning or of the afternoon; write the time in "
                                              "24-hour form (as 13:32:01) in that line"));
  }
  return Refuse(reason, LineWordProblem(line, word,
                                        "which is not a time of day (h:mm or h:mm:ss, 24-hour, "
                                        "or 12-hour with AM or PM); write it so in that line"));
}

// The Mode line's text: between its double quotes, else after its colon;
// empty without a Mode line. Where it stands, for a refusal.
struct AlvMode {
  std::string text;
  int line = 0;
};

AlvMode ModeOf(const std::string& text) {
  AlvMode mode;
  const std::size_t at = LineStartingWith(text, "Mode");
  if (at == std::string::npos) return mode;
  mode.line = LineNumberOf(text, at);
  std::string_view quoted;
  std::size_t where = 0;
  if (QuotedOnLine(text, at, quoted, where)) {
    mode.text = std::string(quoted);
  } else {
    const std::string_view line = LineFrom(text, at);
    const std::size_t colon = line.find(':');
    mode.text =
        std::string(colon == std::string_view::npos ? line.substr(4) : line.substr(colon + 1));
  }
  return mode;
}

// The autocorrelation channels a mode names, in its order: "A-CH3" names
// CH3, "A-CH0+1" and "DUAL AUTO CH0+CH1" name CH0 and CH1, "SINGLE AUTO
// CHANNEL 0" names CH0. Cross-correlation words ("C-CH0/1+1/0", those after
// "CROSS") name none.
std::vector<int> AutoChannelsNamed(std::string_view mode) {
  std::vector<int> named;
  const std::vector<std::string_view> words = LineWords(mode);
  bool cross = false;
  for (std::size_t w = 0; w < words.size(); ++w) {
    std::string word;
    for (const char c : words[w])
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word == "CROSS" || word == "CROSS,") cross = true;
    if (word == "AUTO" || word == "AUTO,") cross = false;
    const std::size_t ch = word.find("CH");
    if (ch == std::string::npos) continue;
    std::string rest = word.substr(ch);
    if (rest == "CHANNEL" && w + 1 < words.size()) rest += std::string(words[w + 1]);
    if (cross || word.rfind("C-", 0) == 0 || word.find('/') != std::string::npos) continue;
    // Channel numbers, each after "CH", "CHANNEL" or a "+" or "," that
    // follows one.
    std::vector<int> here;
    for (std::size_t i = 0; i < rest.size();) {
      if (rest.compare(i, 7, "CHANNEL") == 0)
        i += 7;
      else if (rest.compare(i, 2, "CH") == 0)
        i += 2;
      int k = 0;
      if (i >= rest.size() || !Digits(rest.substr(i, 1), k)) break;
      ++i;
      if (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) break;
      here.push_back(k);
      if (i < rest.size() && (rest[i] == '+' || rest[i] == ',')) {
        ++i;
        continue;
      }
      break;
    }
    for (const int k : here)
      if (std::find(named.begin(), named.end(), k) == named.end()) named.push_back(k);
  }
  return named;
}

// A line of the data block, for its other columns.
struct AlvDataLine {
  std::string_view line;
  int number = 0;
};

// The correlation in the given column (2 is the first after the lag) of
// every data line: false when a line lacks it (problem empty) or a word of
// it is no number (problem names the line and the word).
bool ColumnValues(const std::vector<AlvDataLine>& lines, std::size_t column,
                  std::vector<float>& values, std::string& problem) {
  values.clear();
  for (const AlvDataLine& l : lines) {
    const std::vector<std::string_view> words = LineWords(l.line);
    if (words.size() < column) return false;
    float v = 0.0f;
    if (const std::string why = FloatWordProblem(words[column - 1], v); !why.empty()) {
      problem = LineWordProblem(l.number, words[column - 1], why);
      return false;
    }
    values.push_back(v);
  }
  return true;
}

bool AllZero(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; });
}

std::string ChannelAndColumn(int k) {
  return "CH" + std::to_string(k) + " (column " + std::to_string(2 + k) + ")";
}

// Where the first correlation column holds 0 on every line: the one
// channel CH1-CH3 that the mode names whose own column holds a correlation,
// into values; false with the reason otherwise.
bool NamedChannel(const AlvMode& mode, const std::vector<AlvDataLine>& lines, int& channel,
                  std::vector<float>& values, std::string& reason) {
  std::string why = "column 2, the first correlation after the lag, holds 0 on every line";
  const std::string named = "the mode \"" + mode.text + "\" on line " + std::to_string(mode.line);
  std::vector<int> holding;
  std::vector<std::string> without;
  std::vector<float> column;
  for (const int k : AutoChannelsNamed(mode.text)) {
    if (k < 1 || k > 3) continue;
    std::string problem;
    if (!ColumnValues(lines, static_cast<std::size_t>(2 + k), column, problem)) {
      if (!problem.empty()) return Refuse(reason, problem);
      without.push_back(ChannelAndColumn(k) + ", which the data lines do not hold");
      continue;
    }
    if (AllZero(column)) {
      without.push_back(ChannelAndColumn(k) + ", which holds 0 on every line too");
      continue;
    }
    if (holding.empty()) values = column;
    holding.push_back(k);
  }
  if (holding.size() == 1) {
    channel = holding.front();
    return true;
  }
  if (holding.size() > 1) {
    why += ", and the channels " + ChannelAndColumn(holding[0]);
    for (std::size_t i = 1; i < holding.size(); ++i) why += " and " + ChannelAndColumn(holding[i]);
    why += " that " + named +
           " names each hold a correlation: which one is the measurement "
           "the export does not tell";
  } else if (!without.empty()) {
    why += "; " + named + " names " + without.front();
    for (std::size_t i = 1; i < without.size(); ++i) why += ", and " + without[i];
  } else if (mode.line > 0) {
    why += ", and " + named + " names no other autocorrelation channel CH1 to CH3";
  } else {
    why += ", and the export has no Mode line that names another channel";
  }
  return Refuse(reason,
                why + ": it holds no measurement this converter can take; " + kTwoColumnRemedy);
}

// Angle(1) ... Angle(n) in the header: the export of a goniometer that
// measured several angles at once, one correlation column each.
int AlvAngleCount(const std::string& text) {
  int count = 0;
  while (text.find("Angle(" + std::to_string(count + 1) + ")") != std::string::npos) ++count;
  return count;
}

}  // namespace

bool ParseAlv(const std::string& text, DlsMeasurement& m, std::string& reason) {
  m = DlsMeasurement{};
  if (const int angles = AlvAngleCount(text); angles > 0)
    return Refuse(reason,
                  "the file is the export of " + std::to_string(angles) +
                      " scattering angles measured at once (\"Angle(1)\" on line " +
                      std::to_string(LineNumberOf(text, text.find("Angle(1)"))) +
                      "), which this converter does not take: it converts the export of one "
                      "angle; save each angle's measurement as an export of its own");
  DlsRecord& r = m.record;
  if (!AlvTime(text, r.DlsTime, reason)) return false;
  struct Key {
    std::string text;
    double value;
  } keys[] = {
      {"Temperature ", 0}, {"Viscosity ", 0}, {"Index", 0}, {"Wavelength ", 0}, {"Angle ", 0}};
  std::string problem;
  for (Key& k : keys)
    if (!ValueAfter(text, k.text, '\t', k.value, problem))
      return !problem.empty() ? Refuse(reason, problem)
                              : RefuseIncomplete(reason, "no value for \"" + k.text + "\"");
  // A fluorescence correlator writes its exports in this layout with no
  // laser wavelength and no scattering angle: 0 for both.
  if (keys[3].value == 0 || keys[4].value == 0) {
    std::string zero;
    const auto name = [&](const char* what, const char* key, double v, const char* unit) {
      if (v != 0) return;
      zero += std::string(zero.empty() ? "its " : " and its ") + what + " is 0 " + unit +
              " (line " + std::to_string(LineNumberOf(text, text.find(key))) + ")";
    };
    name("wavelength", "Wavelength ", keys[3].value, "nm");
    name("angle", "Angle ", keys[4].value, "degrees");
    return Refuse(reason, zero +
                              ", as in a fluorescence correlation (FCS) export: the analysis of "
                              "light scattering needs the laser's wavelength and the scattering "
                              "angle; convert a light-scattering export");
  }
  r.DlsTemperature = static_cast<float>(keys[0].value - 273.15);
  r.DlsViscosity = static_cast<float>(keys[1].value * 0.01);
  r.DlsSetting4 = static_cast<float>(keys[2].value);
  r.DlsSetting7 = static_cast<float>(keys[3].value * 1e-9);
  r.DlsSetting6 = static_cast<float>(keys[4].value);
  std::size_t head = text.find("Lag [ms]");
  if (head == std::string::npos) head = text.find("Correlation");
  if (head == std::string::npos) return RefuseIncomplete(reason, "no \"Correlation\" data block");
  std::size_t at = text.find('\n', head);
  if (at == std::string::npos) return RefuseIncomplete(reason, "no data lines after the heading");
  ++at;
  std::vector<AlvDataLine> lines;
  for (int line = LineNumberOf(text, at);
       at < text.size() && static_cast<int>(m.lags.size()) < MostDlsChannels; ++line) {
    const std::size_t e = text.find('\n', at);
    if (e == std::string::npos)
      return RefuseIncomplete(reason, "the data block ends inside a line");
    if (BlankLine(text, at, e)) break;
    const std::string_view row = std::string_view(text).substr(at, e - at);
    double x = 0, y = 0;
    if (!TwoColumnLine(row, line, x, y, problem)) {
      if (!problem.empty()) return Refuse(reason, problem);
      break;
    }
    m.lags.push_back(static_cast<float>(x * 0.001));
    m.values.push_back(static_cast<float>(y));
    lines.push_back({row, line});
    at = e + 1;
  }
  if (m.lags.empty()) return RefuseIncomplete(reason, "no lag and correlation pairs were found");
  int channel = 0;
  if (AllZero(m.values) && !NamedChannel(ModeOf(text), lines, channel, m.values, reason))
    return false;
  const std::string countRate = "MeanCR" + std::to_string(channel) + " ";
  double rate = 0;
  if (!ValueAfter(text, countRate, '\t', rate, problem))
    return !problem.empty() ? Refuse(reason, problem)
                            : RefuseIncomplete(reason, "no value for \"" + countRate + "\"");
  r.DlsSetting3 = static_cast<float>(rate * 1000);
  return true;
}
