/*
 * Takes the loaded scans apart into groups and speed series and picks the last scan of a series as
 * the candidate for equilibrium. SortEqDataToDisk fills an EqSort and starts Run, which goes
 * through the scans by index and lets the first scan of a group not yet handled open it through
 * Group. Group gets a series from SeriesFrom and passes it either to Collect or to
 * TestEquilibriumAttained, whose yes leads to SaveEquilibriumScan. GroupKey has to run before
 * Group, because it sets the channelMode that the membership test and the file names read.
 */
#include "data/EquilibriumSort.h"

#include <algorithm>
#include <cmath>

#include "state/LoadOptions.h"
#include "data/DataOperationLinks.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileReader.h"
#include "data/ScanOutputSupport.h"
#include "numerics/Resampling.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

EqSeriesCollectionRecord EqSeriesCollection;

namespace {

// Wavelengths (nm) as whole numbers for keys and names; beyond this no
// instrument measures.
constexpr int kMostWavelengthKey = 1000000;

// Scan i's values as the equilibrium analysis sees them: the signal, or the
// pseudo-absorbance of an intensity scan.
std::vector<float> EqValues(int i) {
  const auto& d = ScanDataSet;
  const int n = d.ScanPointCount[i];
  std::vector<float> v(static_cast<std::size_t>(n) + 1, 0.0f);
  // The pseudo-absorbance needs a second column as long as the scan; with a shorter one the signal
  // is returned as it is.
  const bool intensity =
      IsIntensityFileName(d.ScanFilePaths[i]) && d.ScanSecondColumn[i].size() >= n;
  for (int k = 1; k <= n; ++k)
    v[static_cast<std::size_t>(k)] =
        intensity ? PseudoAbsorbance(d.ScanSecondColumn[i][k], d.ScanSignal[i][k])
                  : d.ScanSignal[i][k];
  return v;
}

// Indices of 0 or less count as unset. The last one is held to the point count but the first is
// not, so a first index beyond the end gives an empty range.
void FitRangeOf(int i, int& first, int& last) {
  const auto& d = ScanDataSet;
  first = d.ScanFirstFitIndex[i] > 0 ? d.ScanFirstFitIndex[i] : 1;
  last = d.ScanLastFitIndex[i] > 0 ? d.ScanLastFitIndex[i] : d.ScanPointCount[i];
  last = std::min(last, d.ScanPointCount[i]);
}

// The earlier scans sorted by time (a stable exchange sort).
void SortByTime(std::vector<int>& scans) {
  const auto& h = ScanDataSet.ScanHeaders;
  std::stable_sort(scans.begin(), scans.end(), [&](int a, int b) { return h[a].Time < h[b].Time; });
}

bool Ask(platform::WindowHandle window, const std::string& text) {
  return AskYesNo(window, text, "EQ Test");
}

void ShowProfile(platform::WindowHandle window, int latest) {
  const auto& d = ScanDataSet;
  int first = 1, last = 0;
  FitRangeOf(latest, first, last);
  const std::vector<float> values = EqValues(latest);
  ToolCurvePlot plot;
  for (int k = first; k <= last; ++k) {
    plot.x.push_back(d.ScanRadius[latest][k]);
    plot.y.push_back(values[static_cast<std::size_t>(k)]);
  }
  plot.xTitle = "radius";
  plot.yTitle = "signal";
  DataOperationLinks.ShowToolPlot(plot);
  RepaintMainWindow(window);
  PlayInfoSound();
}

}  // namespace

float ScanPairRmsd(int other, int reference) {
  const auto& d = ScanDataSet;
  if (other < 1 || reference < 1 || other > d.NFILES || reference > d.NFILES) return 0.0f;
  int first = 1, last = 0;
  FitRangeOf(reference, first, last);
  return ScanPairRmsdOver(other, reference, first, last, nullptr);
}

std::vector<float> EqScanValues(int i) {
  return EqValues(i);
}

// Brings the other scan onto the reference's radii, takes out the mean difference and returns the
// rms of the rest. With reference values 1, 2, 3 and other values 2, 3, 5 on the same radii, the
// offset is -4/3, the differences become -1/3, -1/3, 2/3, and the result is the root of 2/9, about
// 0.47.
float ScanPairRmsdOver(int other, int reference, int first, int last,
                       ScanPairDifferences* capture) {
  const auto& d = ScanDataSet;
  // Emptied before the early returns, so a pair that cannot be compared leaves no points of an
  // earlier call behind.
  if (capture != nullptr) *capture = ScanPairDifferences();
  if (other < 1 || reference < 1 || other > d.NFILES || reference > d.NFILES) return 0.0f;
  const int n = d.ScanPointCount[reference];
  if (n < 1 || other == reference) return 0.0f;
  first = std::max(first, 1);
  last = std::min(last, n);
  if (last < first) return 0.0f;
  const std::vector<float> a = EqValues(reference);
  const std::vector<float> b = EqValues(other);
  OneBasedArray<float> c(1, n);
  for (int k = 1; k <= n; ++k) c[k] = 0.0f;
  ResampleCurve(n, d.ScanRadius[reference].data(), c.data(), d.ScanPointCount[other],
                d.ScanRadius[other].data(), b.data());
  float offset = 0.0f;
  for (int k = first; k <= last; ++k) offset += a[static_cast<std::size_t>(k)] - c[k];
  offset /= static_cast<float>(last - first + 1);
  float S = 0.0f;
  for (int k = first; k <= last; ++k) {
    const float e = c[k] - a[static_cast<std::size_t>(k)] + offset;
    S += e * e;
    if (capture != nullptr) {
      capture->radius.push_back(d.ScanRadius[reference][k]);
      capture->difference.push_back(e);
    }
  }
  return S > 0.0f ? std::sqrt(S / static_cast<float>(last - first + 1)) : 0.0f;
}

bool TestEquilibriumAttained(platform::WindowHandle window, const std::vector<int>& series,
                             int latest) {
  const auto& h = ScanDataSet.ScanHeaders[latest];
  const int count = static_cast<int>(series.size());
  // SeriesFrom ends a series with a repeat of its latest scan, so a lone scan arrives as two equal
  // indices. There is nothing to compare it with, and the user judges its profile alone.
  if (count <= 1 || (count == 2 && series[0] == series[1])) {
    ShowProfile(window, latest);
    return Ask(window, FormatText("accept EQ scan at %.0f nm and %.0f rpm to be included? "
                                  "(no time-course available)",
                                  static_cast<double>(h.Wavelength), static_cast<double>(h.Rpm)));
  }
  std::vector<int> earlier;
  // Drops both places where the latest scan stands; its rmsd from itself would be 0 and say
  // nothing about the approach.
  for (int s : series)
    if (s != latest) earlier.push_back(s);
  SortByTime(earlier);
  ToolCurvePlot course;
  for (int s : earlier) {
    course.x.push_back(static_cast<float>(ScanDataSet.ScanHeaders[s].Time));
    // The latest scan is the reference throughout, so its fit range applies to the whole course.
    course.y.push_back(ScanPairRmsd(s, latest));
  }
  course.xTitle = "elapsed time (sec)";
  course.yTitle = "rmsd difference";
  course.symbols = true;
  DataOperationLinks.ShowToolPlot(course);
  RepaintMainWindow(window);
  PlayInfoSound();
  if (!Ask(window, FormatText("was equilibrium attained at %.0f nm and %.0f rpm?",
                              static_cast<double>(h.Wavelength), static_cast<double>(h.Rpm))))
    return false;
  ShowProfile(window, latest);
  return Ask(window, FormatText("accept EQ scan at %.0f nm and %.0f rpm to be included? ",
                                static_cast<double>(h.Wavelength), static_cast<double>(h.Rpm)));
}

namespace {

// A blank scan read for subtraction, as equilibrium values.
struct Blank {
  bool present = false;
  int count = 0;
  OneBasedArray<float> radius, signal;
  float wavelength = 0.0f;
};

Blank ReadBlank(const std::string& path) {
  Blank b;
  if (path.empty()) return b;
  ScanHeader header;
  OneBasedArray<float> third;
  bool stamp = false;
  if (!ReadAuxiliaryScanFile(path, &header, &b.count, &b.radius, &b.signal, &third, &stamp, 0.0f)) {
    // The sort goes on after this message: present stays false, and SaveEquilibriumScan then
    // writes the scans without subtraction.
    ErrorBox("LOAD ERROR in blank");
    return b;
  }
  // Turned into absorbance to match what EqValues gives for intensity scans: 1000 in the third
  // column over a signal of 100 becomes log10(10) = 1. Points where either value is not positive
  // stay as read.
  if (IsIntensityFileName(path) && third.size() >= b.count)
    for (int k = 1; k <= b.count; ++k)
      if (third[k] > 0.0f && b.signal[k] > 0.0f) b.signal[k] = std::log10(third[k] / b.signal[k]);
  b.wavelength = header.Wavelength;
  b.present = true;
  return b;
}

// The state of one sort.
struct EqSort {
  platform::WindowHandle window = nullptr;
  // Held by reference, so the request has to outlive the sort; SortEqDataToDisk keeps both within
  // one call.
  const EqSortRequest& request;
  bool collect = false;
  std::string folder;
  Blank blank;
  bool channelMode = false;
  std::vector<long> groupKeys;
  // The group being handled.
  int first = 0;  // its first scan
  char channel = '0';
  float wavelength = 0.0f;
  std::vector<long> speeds;
  std::vector<std::string> savedFiles;

  explicit EqSort(const EqSortRequest& r) : request(r) {}

  // Packs wavelength, cell and channel into one number: 280 nm in cell 3 gives 3280, and with a
  // file name starting with m 23280. Also turns channelMode on at the first name starting with i,
  // m or o; it then stays on for the rest of the sort.
  long GroupKey(int i) {
    const auto& d = ScanDataSet;
    const std::string& name = d.ScanFilePaths[i];
    const char c = name.empty() ? '\0' : name[0];
    if (c == 'i' || c == 'm' || c == 'o') channelMode = true;
    long offset = 0;
    if (channelMode) offset = c == 'i' ? 10000 : c == 'm' ? 20000 : c == 'o' ? 30000 : 0;
    // A wavelength no instrument has (1e30 in a damaged header) still gets
    // a key, one apart from every real one.
    return static_cast<long>(
               WholeHeldTo(d.ScanHeaders[i].Wavelength, -kMostWavelengthKey, kMostWavelengthKey)) +
           1000L * d.ScanHeaders[i].Cell + offset;
  }

  bool InGroup(int j) const {
    const auto& d = ScanDataSet;
    const ScanHeader& h = d.ScanHeaders[j];
    if (h.Cell != d.ScanHeaders[first].Cell) return false;
    if (channelMode && (d.ScanFilePaths[j].empty() || d.ScanFilePaths[j][0] != channel))
      return false;
    const float tol = request.tolerance;
    return h.Wavelength > wavelength - tol && h.Wavelength < wavelength + tol;
  }

  // With speed steps all scans take the rpm of the last loaded one, so Group finds a single speed
  // and builds one series; SeriesFrom then ignores the rpm as well.
  float SeriesSpeed(int j) const {
    const auto& d = ScanDataSet;
    return d.UsingSpeedSteps ? d.ScanHeaders[d.NFILES].Rpm : d.ScanHeaders[j].Rpm;
  }

  // The series of the speed of scan j: the scans of that speed from j on,
  // then the latest of them once more.
  std::vector<int> SeriesFrom(int j, float speed, int& latest) const {
    const auto& d = ScanDataSet;
    std::vector<int> series{j};
    latest = j;
    double latestTime = std::floor(d.ScanHeaders[j].Time);
    for (int k = j + 1; k <= d.NFILES; ++k) {
      if (!InGroup(k) || (!d.UsingSpeedSteps && d.ScanHeaders[k].Rpm != speed)) continue;
      series.push_back(k);
      if (d.ScanHeaders[k].Time > latestTime) {
        latest = k;
        latestTime = std::floor(d.ScanHeaders[k].Time);
      }
    }
    // Scans 4, 7, 9 with 9 the latest give 4, 7, 9, 9, and a lone scan 4 gives 4, 4, the pair that
    // Collect and TestEquilibriumAttained look for.
    series.push_back(latest);
    return series;
  }

  void Collect(const std::vector<int>& series, int latest) {
    auto& c = EqSeriesCollection;
    std::vector<int> stored;
    if (series.size() == 2 && series[0] == series[1]) {
      stored = {latest};
    } else {
      for (int s : series)
        if (s != latest) stored.push_back(s);
      SortByTime(stored);
      stored.push_back(latest);
    }
    const int cell = ScanDataSet.ScanHeaders[latest].Cell;
    // The first series sets the cell to compare with, which is why this stands before the
    // push_back below: EqSeries must still be empty then. Once cleared, the flag is not raised
    // again here.
    if (c.EqSeriesSameCell) {
      if (c.EqSeries.empty())
        c.EqSeriesFirstCell = cell;
      else if (cell != c.EqSeriesFirstCell)
        c.EqSeriesSameCell = false;
    }
    c.EqSeries.push_back(std::move(stored));
  }

  void SaveEquilibriumScan(int F) {
    auto& d = ScanDataSet;
    ScanHeader& h = d.ScanHeaders[F];
    const std::string& file = d.ScanFilePaths[F];
    // Whole thousands of rpm, cut off rather than rounded: 12500 rpm at 280 nm is named eq12k_280,
    // and i_eq12k_280 in channel i. The wavelength is that of the group's first scan.
    const int k = static_cast<int>(std::floor(0.001 * static_cast<double>(h.Rpm)));
    const std::string name =
        channelMode ? FormatText("%c_eq%dk_%.0f", channel, k, static_cast<double>(wavelength))
                    : FormatText("eq%dk_%.0f", k, static_cast<double>(wavelength));
    const bool intensity =
        IsIntensityFileName(file) && d.ScanSecondColumn[F].size() >= d.ScanPointCount[F];
    // EqValues gives absorbance for an intensity scan, so the extension letter and, below, the
    // header have to change with the values.
    const std::string extension =
        intensity ? WithExtensionLetter(ExtensionOf(file), 'a') : ExtensionOf(file);
    const int n = d.ScanPointCount[F];
    std::vector<float> values = EqValues(F);
    // A blank of another wavelength is passed over without a message. It is resampled first
    // because it need not share the scan's radii, and the subtraction goes point by point.
    if (blank.present && std::fabs(blank.wavelength - wavelength) < request.tolerance) {
      OneBasedArray<float> onScan(1, n);
      for (int p = 1; p <= n; ++p) onScan[p] = 0.0f;
      ResampleCurve(n, d.ScanRadius[F].data(), onScan.data(), blank.count, blank.radius.data(),
                    blank.signal.data());
      for (int p = 1; p <= n; ++p) values[static_cast<std::size_t>(p)] -= onScan[p];
    }
    const ScanHeader written = intensity ? AsAbsorbanceHeader(h) : h;
    WriteScanFileReported(folder + name + extension, n, d.ScanRadius[F].data(), values.data(),
                          intensity ? d.ScanSecondColumn[F].data() : nullptr, file.c_str(), true,
                          written);
    if (request.makeXp) savedFiles.push_back(name + extension);
  }

  void WriteGroupXp() {
    const int cell = ScanDataSet.ScanHeaders[first].Cell;
    // Exactly these two wavelengths put IF in the name: cell 2 gives cell2_IF.xp, while 280 nm
    // gives cell2_280.xp, or m_cell2_280.xp in channel m.
    const bool interference = wavelength == 660.0f || wavelength == 675.0f;
    const int w = WholeHeldTo(wavelength, -kMostWavelengthKey, kMostWavelengthKey);
    std::string name =
        interference ? FormatText("cell%d_IF", cell) : FormatText("cell%d_%d", cell, w);
    if (channelMode) name = std::string(1, channel) + "_" + name;
    WriteEquilibriumXp(folder + name + ".xp", folder, savedFiles, request.xp);
  }

  void Group(int i) {
    const auto& d = ScanDataSet;
    first = i;
    channel = d.ScanFilePaths[i].empty() ? '\0' : d.ScanFilePaths[i][0];
    wavelength = d.ScanHeaders[i].Wavelength;
    speeds.clear();
    savedFiles.clear();
    for (int j = i; j <= d.NFILES; ++j) {
      if (!InGroup(j)) continue;
      const float speed = SeriesSpeed(j);
      // Speeds are told apart by their whole rpm.
      const long whole = static_cast<long>(std::floor(speed));
      if (std::find(speeds.begin(), speeds.end(), whole) != speeds.end()) continue;
      speeds.push_back(whole);
      int latest = j;
      const std::vector<int> series = SeriesFrom(j, speed, latest);
      if (collect)
        Collect(series, latest);
      else if (TestEquilibriumAttained(window, series, latest))
        SaveEquilibriumScan(latest);
    }
    if (!collect && request.makeXp && !savedFiles.empty()) WriteGroupXp();
  }

  void Run() {
    const auto& d = ScanDataSet;
    for (int i = 1; i <= d.NFILES; ++i) {
      const long key = GroupKey(i);
      const double tol = request.tolerance;
      // Keys are compared within the tolerance: at 5 nm, a 282 nm scan of cell 1 (key 1282) falls
      // to the group opened at 280 nm (key 1280).
      const bool handled = std::any_of(groupKeys.begin(), groupKeys.end(), [&](long k) {
        return static_cast<double>(k) - tol <= static_cast<double>(key) &&
               static_cast<double>(key) <= static_cast<double>(k) + tol;
      });
      if (handled) continue;
      groupKeys.push_back(key);
      Group(i);
    }
  }
};

}  // namespace

void SortEqDataToDisk(platform::WindowHandle window, const EqSortRequest& request) {
  EqSort sort(request);
  sort.window = window;
  sort.collect = EqSeriesCollection.EqCollectMode;
  if (sort.collect) {
    // Series of an earlier sort go first. Blank and folder stay unset in this mode, since no file
    // is written.
    EqSeriesCollection.EqSeries.clear();
  } else {
    sort.blank = ReadBlank(request.blankPath);
    sort.folder = OutputFolderOf(request.outputPath);
  }
  sort.Run();
  if (!sort.collect) RepaintMainWindow(window);
}
