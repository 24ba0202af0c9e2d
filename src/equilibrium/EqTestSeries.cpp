/*
 * Groups the loaded scans into series and measures how far the scans of a series still differ from
 * its latest one. BuildEqTestSeries turns the scan indices collected by the equilibrium sort into
 * the shared EqTestSeries record, then orders and flags the series. ComputeEqTestCurves fills
 * their curves from ScanDataSet, and WriteEqTestFiles prints the curves it finds there. The curves
 * read the comparison range, which a new series holds as 0, so it has to be set between the build
 * and the curves. Series and scans are both counted from 1, and scan 0 stands for none.
 */
#include "equilibrium/EqTestSeries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/EquilibriumSort.h"
#include "data/FilePathParts.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileText.h"
#include "data/ScanOutputSupport.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

EqTestSeriesRecord EqTestSeries;

namespace {

void WarnCapacityOnce(platform::WindowHandle window, const char* what) {
  // One flag serves the series and both lists, so a warning about one of them also silences the
  // later ones.
  if (EqTestSeries.CapacityWarned) return;
  EqTestSeries.CapacityWarned = true;
  platform::Current().ShowMessageBox(
      {window,
       FormatText("more than %d %s: the test takes the first %d only", kEqTestCapacity, what,
                  kEqTestCapacity),
       "EQ TEST", platform::BoxIcon::Warning, platform::BoxButtons::Ok});
}

bool Matches(const std::vector<CellWavelength>& list, int scan) {
  const auto& d = ScanDataSet;
  if (scan < 1 || scan > d.NFILES) return false;
  const ScanHeader& h = d.ScanHeaders[scan];
  // The cell has to be equal and the wavelength strictly within the tolerance: an entry at 280 nm
  // matches a scan at 284 nm but not one at 285 nm.
  for (const CellWavelength& e : list)
    if (e.Cell == h.Cell && std::fabs(e.Wavelength - h.Wavelength) < kEqTestWavelengthTolerance)
      return true;
  return false;
}

// The third character of the extension after the dot (".RI1": 'I').
char DataKindLetter(const std::string& fileName) {
  // Index 0 is the dot. A shorter extension gives '\0', which is neither of the letters tested
  // for.
  const std::string e = ExtensionOf(fileName);
  return e.size() >= 3 ? e[2] : '\0';
}

int FirstScan(const EqTestSeriesData& s) {
  return s.Scans.empty() ? 0 : s.Scans.front();
}
int LatestScan(const EqTestSeriesData& s) {
  return s.Scans.empty() ? 0 : s.Scans.back();
}

}  // namespace

int ScanFileNumber(const std::string& fileName) {
  // A name of more digits than an int holds (a renamed file) is held at the
  // int's end; atoi has no defined result for it.
  return LeadingInt(SplitPath(fileName).Name);
}

bool IsIntensityScanFile(const std::string& fileName) {
  const char c = DataKindLetter(fileName);
  return c == 'i' || c == 'I';
}

bool IsInterferenceScanFile(const std::string& fileName) {
  const char c = DataKindLetter(fileName);
  return c == 'p' || c == 'P';
}

bool IsEqTestSeriesExcluded(int scan) {
  return Matches(EqTestSeries.Excluded, scan);
}
bool IsEqTestSeriesIncluded(int scan) {
  return Matches(EqTestSeries.Included, scan);
}

// A scan outside the loaded range returns false without a warning. Duplicates are not looked for,
// so adding a series twice takes two places of the capacity.
bool AddToEqTestList(std::vector<CellWavelength>& list, int scan, platform::WindowHandle window) {
  const auto& d = ScanDataSet;
  if (scan < 1 || scan > d.NFILES) return false;
  if (static_cast<int>(list.size()) >= kEqTestCapacity) {
    WarnCapacityOnce(window, "excluded or included series");
    return false;
  }
  list.push_back({d.ScanHeaders[scan].Cell, d.ScanHeaders[scan].Wavelength});
  return true;
}

// Exchanges the scan lists and nothing else; ranges, flags and curves stay at their positions.
// BuildEqTestSeries can therefore use it only while those fields still hold their defaults.
void SwapEqTestSeries(int i, int j) {
  auto& t = EqTestSeries;
  if (i < 1 || j < 1 || i > t.Count() || j > t.Count()) return;
  std::swap(t.At(i).Scans, t.At(j).Scans);
}

int BuildEqTestSeries(platform::WindowHandle window) {
  auto& t = EqTestSeries;
  const auto& d = ScanDataSet;
  t.SingleCell = true;
  auto& c = EqSeriesCollection;
  // The sort runs in collect mode and its groups are read from EqSeries below. The mode is
  // switched off right after the call, so that a later sort does not run in it.
  c.EqCollectMode = true;
  c.EqSeriesSameCell = true;
  EqSortRequest request;
  request.tolerance = kEqTestWavelengthTolerance;
  SortEqDataToDisk(window, request);
  c.EqCollectMode = false;
  t.SingleCell = c.EqSeriesSameCell;

  // The previous series are kept until the new ones have taken over their comparison ranges.
  std::vector<EqTestSeriesData> old = std::move(t.Series);
  t.Series.clear();
  for (const std::vector<int>& scans : c.EqSeries) {
    if (t.Count() >= kEqTestCapacity) {
      WarnCapacityOnce(window, "series");
      break;
    }
    EqTestSeriesData s;
    s.Scans = scans;
    t.Series.push_back(std::move(s));
  }
  const int n = t.Count();
  if (n == 0) {
    t.Extensions.clear();
    return 0;
  }
  const bool profile = d.UsingSpeedSteps;
  if (!profile) {
    // Ascending rotor speed of the first scans; a neighbour exchange that
    // steps back keeps equal speeds in their order.
    for (int i = 1; i < n;) {
      // Speeds 3000, 2000, 1000 become 2000, 3000, 1000, then 2000, 1000, 3000; the step back to i
      // = 1 then gives 1000, 2000, 3000. Only a strictly higher speed is exchanged, so the loop
      // ends with equal speeds too.
      if (d.ScanHeaders[FirstScan(t.At(i))].Rpm > d.ScanHeaders[FirstScan(t.At(i + 1))].Rpm) {
        SwapEqTestSeries(i, i + 1);
        if (i > 1) --i;
      } else {
        ++i;
      }
    }
  }
  // The series that run at the speed the rotor reached last.
  if (profile) {
    for (auto& s : t.Series) s.AtCurrentSpeed = true;
  } else {
    // Starts from the slowest series and moves on when a first scan is both later and at another
    // speed. First scans at 10000 rpm after 1 h, 15000 after 20 h and 20000 after 40 h leave speed
    // at 20000. The exact comparison further down works because speed is a copy of one of these
    // header values.
    float speed = d.ScanHeaders[FirstScan(t.At(1))].Rpm;
    double time = d.ScanHeaders[FirstScan(t.At(1))].Time;
    for (int i = 2; i <= n; ++i) {
      const ScanHeader& h = d.ScanHeaders[FirstScan(t.At(i))];
      if (h.Time > time && h.Rpm != speed) {
        speed = h.Rpm;
        time = h.Time;
      }
    }
    for (auto& s : t.Series) s.AtCurrentSpeed = d.ScanHeaders[FirstScan(s)].Rpm == speed;
  }
  // Comparison ranges and shown flags survive a rebuild where a series of
  // the same latest scan existed.
  for (auto& s : t.Series) {
    // The key is the first entry of Scans, so a series that has gained scans at its end keeps its
    // range. A series without a match keeps 0 for both indices.
    for (const auto& o : old)
      if (!o.Scans.empty() && o.Scans.front() == s.Scans.front()) {
        s.FirstIndex = o.FirstIndex;
        s.LastIndex = o.LastIndex;
        break;
      }
    // Shown is worked out anew from the excluded list, by the cell and wavelength of the first
    // scan.
    s.Shown = !IsEqTestSeriesExcluded(FirstScan(s));
  }
  t.Extensions.clear();
  for (const auto& s : t.Series) {
    const std::string e = ExtensionOf(d.ScanFilePaths[FirstScan(s)]);
    bool known = false;
    for (const auto& g : t.Extensions) known = known || g.Extension == e;
    if (known || static_cast<int>(t.Extensions.size()) >= kEqTestCapacity) continue;
    ExtensionGroup g{e, 0};
    // The smallest number is taken over all loaded files of this extension, not just those of the
    // series. Files 00012.RA1 and 00003.RA1 give 3; 0 means that no number has been taken yet.
    for (int k = 1; k <= d.NFILES; ++k) {
      if (ExtensionOf(d.ScanFilePaths[k]) != e) continue;
      const int number = ScanFileNumber(d.ScanFilePaths[k]);
      if (g.SmallestNumber == 0 || number < g.SmallestNumber) g.SmallestNumber = number;
    }
    t.Extensions.push_back(g);
  }
  // The series are in ascending order of speed here, so the last one has the highest. With speed
  // steps they were not sorted, and 0 is stored.
  t.HighestSpeed = profile ? 0.0f : d.ScanHeaders[FirstScan(t.At(n))].Rpm;
  return n;
}

float EqTestScanRmsd(int a, int b, int first, int last, EqTestSeriesData* capture) {
  if (capture == nullptr) return ScanPairRmsdOver(a, b, first, last, nullptr);
  ScanPairDifferences points;
  const float rmsd = ScanPairRmsdOver(a, b, first, last, &points);
  capture->PairRadius = std::move(points.radius);
  capture->PairDifference = std::move(points.difference);
  return rmsd;
}

void ComputeEqTestCurves() {
  const auto& d = ScanDataSet;
  for (auto& s : EqTestSeries.Series) {
    // Cleared before the test on the scan count, so a series that has shrunk to one scan shows no
    // old curve.
    s.Hours.clear();
    s.Rmsd.clear();
    s.Offset.clear();
    s.Relative.clear();
    s.PairRadius.clear();
    s.PairDifference.clear();
    const int n = static_cast<int>(s.Scans.size());
    if (n < 2) continue;
    const int latest = LatestScan(s);
    const double tLatest = d.ScanHeaders[latest].Time;
    for (int j = 0; j < n - 1; ++j) {
      // Times are in seconds: a scan taken 7200 s before the latest gets -2 h. Hours and Rmsd grow
      // together and end with one entry fewer than Scans.
      s.Hours.push_back(static_cast<float>((d.ScanHeaders[s.Scans[j]].Time - tLatest) / 3600.0));
      s.Rmsd.push_back(EqTestScanRmsd(s.Scans[j], latest, s.FirstIndex, s.LastIndex));
    }
    // Repeats the last comparison of the loop, this time with capture, to keep the points of that
    // pair in the series.
    s.LastPairRmsd = EqTestScanRmsd(s.Scans[n - 2], latest, s.FirstIndex, s.LastIndex, &s);
    // The shape of the latest scan, centred and scaled to its span.
    const std::vector<float> v = EqScanValues(latest);
    // An unset range (0, 0) becomes first = 1 and last = 0, which leaves Offset and Relative
    // empty.
    const int first = std::max(s.FirstIndex, 1);
    const int last = std::min(s.LastIndex, d.ScanPointCount[latest]);
    if (last < first) continue;
    double mean = 0.0, meanR = 0.0;
    float lo = v[static_cast<std::size_t>(first)], hi = lo;
    for (int k = first; k <= last; ++k) {
      mean += v[static_cast<std::size_t>(k)];
      meanR += d.ScanRadius[latest][k];
      lo = std::min(lo, v[static_cast<std::size_t>(k)]);
      hi = std::max(hi, v[static_cast<std::size_t>(k)]);
    }
    const int count = last - first + 1;
    mean /= count;
    meanR /= count;
    // A flat scan has no span; dividing by 1 instead avoids 0/0. Values 0.2, 0.4 and 0.9 have mean
    // 0.5 and span 0.7 and give about -0.43, -0.14 and 0.57.
    const float span = hi - lo != 0.0f ? hi - lo : 1.0f;
    for (int k = first; k <= last; ++k) {
      s.Relative.push_back(static_cast<float>((v[static_cast<std::size_t>(k)] - mean) / span));
      s.Offset.push_back(static_cast<float>(d.ScanRadius[latest][k] - meanR));
    }
  }
}

bool WriteEqTestFiles(const std::string& path) {
  const auto& d = ScanDataSet;
  const PathParts chosen = SplitPath(path);
  for (int i = 1; i <= EqTestSeries.Count(); ++i) {
    const EqTestSeriesData& s = EqTestSeries.At(i);
    // The size test skips a series whose curves were not computed since it was rebuilt. A skipped
    // series still uses up its number: with the second one hidden, the files end in _1 and _3.
    if (!s.Shown || s.Scans.size() < 2 || s.Hours.size() + 1 != s.Scans.size()) continue;
    PathParts parts = chosen;
    parts.Name += FormatText("_%d", i);
    const std::string file = MergePath(parts);
    platform::ReplacingFile out(file);
    if (!out) {
      ErrorBox(
          FormatText("\n\aAttention: could not open %s (%s)", file.c_str(), out.Why().c_str()));
      return false;
    }
    for (std::size_t j = 0; j < s.Hours.size(); ++j)
      std::fprintf(out.Stream(), "%f %f %f\n", d.ScanHeaders[s.Scans[j]].Time / 3600.0,
                   static_cast<double>(s.Hours[j]), static_cast<double>(s.Rmsd[j]));
    if (!out.Commit()) {
      ErrorBox(
          FormatText("\n\aAttention: could not write %s (%s)", file.c_str(), out.Why().c_str()));
      return false;
    }
  }
  return true;
}
