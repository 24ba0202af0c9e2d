#include "app/batch/BatchSettingsChecks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "app/batch/BatchOutputFolder.h"
#include "app/batch/BatchRun.h"
#include "app/batch/BatchStatus.h"
#include "data/AnalysisSideFiles.h"
#include "data/CommonRadialGrid.h"
#include "data/FitDataFiles.h"
#include "data/LoadMessages.h"
#include "data/ScanFileReader.h"
#include "data/ScanDataSet.h"
#include "distributions/ContiGrid.h"
#include "platform/FilePresence.h"
#include "state/RegularizationLevel.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/GridCountBound.h"

namespace {

std::string Number(float value) {
  return FormatText("%g", static_cast<double>(value));
}

std::string NotPositive(const char* key, float value, const char* unit, const char* what) {
  return std::string(key) + " " + Number(value) + " (" + unit + ") is not above 0: no " + what +
         " has it";
}

std::string LowerAboveUpper(const char* lowerKey, float lower, const char* upperKey, float upper) {
  return std::string(lowerKey) + " " + Number(lower) + " lies above " + upperKey + " " +
         Number(upper);
}

// A value of a key within the range that any run can have. The ranges are
// wide: only a value that no sample, buffer, cell or instrument has lies
// outside them, and such a value (a density of 1e30, f/f0 of 1e6) would run
// for minutes before it failed, or end with nonsense.
struct PhysicalRange {
  const char* Key;
  float Value;
  const char* Unit;
  float Low, High;  // in the key's unit, both allowed
  const char* Why;
};

// A range without a lower end (Low -inf) leaves a negative value to the
// refusals that say it has no meaning.
std::string OutsideItsRange(const PhysicalRange& r) {
  if (r.Value >= r.Low && r.Value <= r.High) return {};
  const std::string range = std::isinf(r.Low)
                                ? "above " + Number(r.High)
                                : "outside " + Number(r.Low) + " to " + Number(r.High);
  return std::string(r.Key) + " " + Number(r.Value) + " (" + r.Unit + ") lies " + range + ", " +
         r.Why;
}

// The ranges of the buffer, the particle and the cell; each named with what
// lies at and beyond its ends.
std::string PhysicallyImpossible(const CIniCustomPars& p) {
  constexpr float farthestRadius = 100.0f;  // the scans' own limit (cm)
  constexpr float none = -HUGE_VALF;
  constexpr const char* radiusWhy =
      "the radii at which a rotor can hold a cell (scans beyond 100 cm are refused)";
  // s of a gold sphere of 1 um in water; nothing larger stays in solution
  // long enough to be scanned.
  constexpr float largestS = 1e7f;
  constexpr const char* sWhy =
      "the sedimentation coefficients of anything that stays in solution for a scan (a gold "
      "sphere of 1 um in water sediments at 1e7 S)";
  // 1e-4 cm^2/s, above the fastest diffusion in a liquid (hydrogen in
  // water, 4.5e-5 cm^2/s).
  constexpr float fastestD = 1000.0f;
  constexpr const char* dWhy =
      "the diffusion coefficients in a liquid (hydrogen in water diffuses at 450, i.e. 4.5e-5 "
      "cm^2/s)";
  const PhysicalRange ranges[] = {
      {"BufferViscosity", p.BufferViscosity, "poise", 1e-4f, 1000.0f,
       "the viscosities of liquids (from below the thinnest solvent, diethyl ether at 0.0022, to "
       "far beyond glycerol at 15, in which nothing sediments during a run)"},
      {"BufferDensity", p.BufferDensity, "g/ml", 0.4f, 5.0f,
       "the densities of liquids (from below the lightest solvents, pentane at 0.63, to beyond "
       "the densest heavy liquids, Clerici's solution at 4.3)"},
      {"Vbar", p.Vbar, "ml/g", 0.04f, 20.0f,
       "the partial specific volumes of particles (densities from 0.05 g/ml, below gas-filled "
       "vesicles, to 25 g/ml, beyond osmium, the densest element)"},
      {"StartingFrictionalRatio", p.StartingFrictionalRatio, "f/f0", 1.0f, 50.0f,
       "the frictional ratios of particles (a sphere has the least friction of any particle of "
       "its volume, 1; a rigid rod 10000 times as long as it is wide about 48)"},
      {"Meniscus", p.Meniscus, "cm", none, farthestRadius, radiusWhy},
      {"Bottom", p.Bottom, "cm", none, farthestRadius, radiusWhy},
      {"MeniscusLowerLimit", p.MeniscusLowerLimit, "cm", none, farthestRadius, radiusWhy},
      {"MeniscusUpperLimit", p.MeniscusUpperLimit, "cm", none, farthestRadius, radiusWhy},
      {"BottomLowerLimit", p.BottomLowerLimit, "cm", none, farthestRadius, radiusWhy},
      {"BottomUpperLimit", p.BottomUpperLimit, "cm", none, farthestRadius, radiusWhy},
      {"LeftFitLimit", p.LeftFitLimit, "cm", none, farthestRadius, radiusWhy},
      {"RightFitLimit", p.RightFitLimit, "cm", none, farthestRadius, radiusWhy},
      {"Smin", p.Smin, "S", -largestS, largestS, sWhy},
      {"Smax", p.Smax, "S", -largestS, largestS, sWhy},
      {"LogSpacedSmin", p.LogSpacedSmin, "S", -largestS, largestS, sWhy},
      {"FlotationMinS", p.FlotationMinS, "S", -largestS, largestS, sWhy},
      {"FlotationMaxS", p.FlotationMaxS, "S", -largestS, largestS, sWhy},
      {"SimulateS", p.SimulateS, "S", -largestS, largestS, sWhy},
      {"SimulateD", p.SimulateD, "1e-7 cm^2/s", none, fastestD, dWhy},
      {"FlotationDeconvolutionD", p.FlotationDeconvolutionD, "1e-7 cm^2/s", none, fastestD, dWhy},
      {"FlotationDeconvolutionR", p.FlotationDeconvolutionR, "nm", none, 1e5f,
       "the Stokes radii of particles in solution (0.1 mm)"},
      {"SimulateC", p.SimulateC, "the signal's unit", -LargestScanSignal, LargestScanSignal,
       "the signals a detector gives (scans beyond them are refused)"},
  };
  for (const PhysicalRange& r : ranges)
    if (std::string outside = OutsideItsRange(r); !outside.empty()) return outside;
  // A Stokes radius that is given lies above that of the smallest atom.
  if (p.FlotationDeconvolutionR > 0.0f && p.FlotationDeconvolutionR < 0.01f)
    return "FlotationDeconvolutionR " + Number(p.FlotationDeconvolutionR) +
           " (nm) lies below 0.01 nm, the Stokes radius of no particle (a hydrogen atom's "
           "radius is 0.05 nm)";
  return {};
}

bool UsesSRange(const CIniCustomPars& p) {
  return p.Model == "cofs" || p.Model == "lsgofs" ||
         (p.Model == "flotationcofs" && !p.FlotationOnly);
}

// The radii of the loaded scans, smallest and largest.
void DataRadii(float& low, float& high) {
  const auto& d = ScanDataSet;
  low = HUGE_VALF;
  high = -HUGE_VALF;
  for (int i = 1; i <= d.NFILES; ++i) {
    if (d.ScanPointCount[i] < 1) continue;
    low = std::min(low, d.ScanRadius[i][1]);
    high = std::max(high, d.ScanRadius[i][d.ScanPointCount[i]]);
  }
}

bool IsDistributionModel(const CIniCustomPars& p) {
  return p.Model == "cofs" || p.Model == "lsgofs" || p.Model == "flotationcofs";
}

// The radii that every scan holds: from the largest first radius to the
// smallest last one.
void CommonRadii(float& low, float& high) {
  const auto& d = ScanDataSet;
  low = -HUGE_VALF;
  high = HUGE_VALF;
  for (int i = 1; i <= d.NFILES; ++i) {
    if (d.ScanPointCount[i] < 1) continue;
    low = std::max(low, FirstRadius(i));
    high = std::min(high, LastRadius(i));
  }
}

// The fit range a fit takes: the limits as applied to the scans, and for a
// limit of 0 the data's own end inside the meniscus and bottom.
float FittedLeft(const CIniCustomPars& p) {
  if (ScanDataSet.FitLeftLim != 0.0f) return ScanDataSet.FitLeftLim;
  float low = 0.0f, high = 0.0f;
  CommonRadii(low, high);
  return std::max(low, p.Meniscus + 0.01f);
}

float FittedRight(const CIniCustomPars& p) {
  if (ScanDataSet.FitRightLim != 0.0f) return ScanDataSet.FitRightLim;
  float low = 0.0f, high = 0.0f;
  CommonRadii(low, high);
  return std::min(high, p.Bottom - 0.01f);
}

std::string LimitWords(const char* key, float value, const char* end) {
  return std::string(key) + " " + Number(value) + (value != 0.0f ? "" : std::string(", ") + end);
}

// A fit keeps a floating meniscus before the fitted radii and a floating
// bottom beyond them: it moves a range that reaches into them (in the
// window after asking). A range that lies wholly inside them leaves nothing
// to move to, and which of the keys is wrong only the file's author knows.
bool MeniscusRangeMoves(const CIniCustomPars& p, float left) {
  return p.AutoFit && !p.SimulateOnly && p.MeniscusFitted && p.MeniscusUpperLimit > 0.0f &&
         left > 0.0f && left < p.MeniscusUpperLimit;
}

bool BottomRangeMoves(const CIniCustomPars& p, float right) {
  return p.AutoFit && !p.SimulateOnly && p.BottomFitted && p.BottomLowerLimit > 0.0f &&
         right > 0.0f && right > p.BottomLowerLimit;
}

// The range of a cell end that a fit floats must be the file's: a limit of
// 0 is no radius of a cell (the window's limits box reads it as "around the
// position", the fits took it as that range, as no limit, or as 0 cm, each
// without a word), and a range of no width leaves the end nothing to move
// in (the c(s) fits then held it to no limit at all).
std::string FloatedCellEndWithoutItsRange(const CIniCustomPars& p) {
  const struct {
    const char* end;
    const char* fittedKey;
    bool fitted;
    const char* lowerKey;
    float lower;
    const char* upperKey;
    float upper;
  } ends[] = {{"meniscus", "MeniscusFitted", p.MeniscusFitted, "MeniscusLowerLimit",
               p.MeniscusLowerLimit, "MeniscusUpperLimit", p.MeniscusUpperLimit},
              {"bottom", "BottomFitted", p.BottomFitted, "BottomLowerLimit", p.BottomLowerLimit,
               "BottomUpperLimit", p.BottomUpperLimit}};
  if (!p.AutoFit || p.SimulateOnly) return {};
  for (const auto& e : ends) {
    if (!e.fitted) continue;
    const std::string floated = std::string(" with ") + e.fittedKey + " TRUE and AutoFit TRUE: ";
    const std::string give = "give the range the fit may move the " + std::string(e.end) +
                             " in, from " + e.lowerKey + " to " + e.upperKey + ", or " +
                             e.fittedKey + " FALSE";
    // The upper limit first: 0 - 0 is how a range "not set" is written.
    for (const auto& [key, limit] :
         {std::pair{e.upperKey, e.upper}, std::pair{e.lowerKey, e.lower}})
      if (limit == 0.0f)
        return std::string(key) + " 0 (cm)" + floated + "the fitted " + e.end +
               " moves within its limits, and 0 cm is no radius of a cell (a limit of 0 does not "
               "ask for a range around the starting position); " +
               give;
    if (e.lower == e.upper)
      return std::string(e.lowerKey) + " " + Number(e.lower) + " equals " + e.upperKey + " " +
             Number(e.upper) + " (cm)" + floated + "a range of no width leaves the fitted " +
             e.end + " nothing to move in; " + give;
  }
  return {};
}

std::string RangeInsideTheFit(const CIniCustomPars& p) {
  const float left = FittedLeft(p);
  if (MeniscusRangeMoves(p, left) && p.MeniscusLowerLimit >= left - 0.001f)
    return "MeniscusLowerLimit " + Number(p.MeniscusLowerLimit) + " to MeniscusUpperLimit " +
           Number(p.MeniscusUpperLimit) + " (cm) leaves no room before the first fitted radius " +
           Number(left) + " (cm, from " +
           LimitWords("LeftFitLimit", p.LeftFitLimit, "the data's first radius") +
           "): a fitted meniscus must stay before the fitted data";
  const float right = FittedRight(p);
  if (BottomRangeMoves(p, right) && p.BottomUpperLimit <= right + 0.001f)
    return "BottomLowerLimit " + Number(p.BottomLowerLimit) + " to BottomUpperLimit " +
           Number(p.BottomUpperLimit) + " (cm) leaves no room beyond the last fitted radius " +
           Number(right) + " (cm, from " +
           LimitWords("RightFitLimit", p.RightFitLimit, "the data's last radius") +
           "): a fitted bottom must stay beyond the fitted data";
  return {};
}

// A grid read from the grid file: the file must be there and hold a grid.
std::string GridFileProblem(const CIniCustomPars& p) {
  if (!p.GridfromFile || !IsDistributionModel(p) || !(p.AutoRun || p.AutoFit)) return {};
  const std::string& path = DataFileLocation.SdistFilePath;
  const std::string key = "GridfromFile TRUE takes the s grid from the grid file " + path;
  // Only where nothing stands under the name does the file not exist; a
  // FIFO, a folder, a link to nothing or a folder that may not be searched
  // is named by the reader.
  if (platform::PresenceOfFile(path).Absent())
    return key + ", which does not exist (a run with a computed grid writes it there)";
  int count = 0;
  OneBasedArray<float> values;
  // Read whole or refused: a run on the part before a damaged word would
  // report a grid the file does not hold.
  if (std::string problem; !LoadSdistVector(&count, &values, &problem))
    return "GridfromFile TRUE: " + problem + " (the s values, one per line, must rise)";
  if (count < 2) return key + ", which does not hold a grid of 2 or more s values, one per line";
  const int most =
      p.Model == "flotationcofs" ? 2 * MostDistributionGridPoints : MostDistributionGridPoints;
  if (!GridCountWithin(count, 2, most))
    return key + ", which holds " + std::to_string(count) + " s values: a grid has at most " +
           std::to_string(most);
  if (p.Model == "flotationcofs" && !(count >= 2 && values[1] < 0.0f && values[2] < 0.0f))
    return key +
           ", whose grid does not begin with 2 or more s values below 0 (the flotation "
           "grid)";
  return {};
}

// The fitted scans of SaveRadialScanFit, each named after its scan: each
// name must be free or a plain file, and no two scans may give one name
// (00001.RA1 of two folders, or 00001.RA1 and 10001.RA1: f0001.RA1), nor a
// scan the name of a scan the run reads (the output folder may be the data
// folder): one would replace the other.
std::string FittedScanNamesProblem(const CIniCustomPars& p) {
  const std::filesystem::path folder = p.OutputResultsDirectory;
  const std::string list = (folder / BatchFittedScanListName).string();
  if (const std::string what = NotAPlainFileProblem(list); !what.empty())
    return "SaveRadialScanFit TRUE lists the fitted scans in " + list +
           " in OutputResultsDirectory, and it " + what +
           " (remove it, or name another folder for the results)";
  const std::vector<std::string> paths = BatchScanPaths(p);
  const int n = ScanDataSet.NFILES;
  // The scans by their paths where the list gives them all, else by name.
  auto scan = [&](int i) {
    return static_cast<int>(paths.size()) == n ? paths[static_cast<std::size_t>(i - 1)]
                                               : ScanDataSet.ScanFilePaths[i];
  };
  std::map<std::string, int> readKeys, fittedKeys;
  for (int i = 1; i <= n; ++i) readKeys.emplace(SameFileKey(scan(i)), i);
  const std::string chosen = (folder / "simulate.dat").string();
  for (int i = 1; i <= n; ++i) {
    const std::string fitted = MarkedOutputPath(i, chosen, 'f');
    if (const std::string what = NotAPlainFileProblem(fitted); !what.empty())
      return "SaveRadialScanFit TRUE writes the fitted scan " + fitted +
             " into OutputResultsDirectory, and it " + what +
             " (remove it, or name another folder for the results)";
    const std::string key = SameFileKey(fitted);
    if (const auto read = readKeys.find(key); read != readKeys.end())
      return "SaveRadialScanFit TRUE would write the fitted scan of " + scan(i) + " as " + fitted +
             ", which is the scan file " + scan(read->second) +
             " that the run reads (name another OutputResultsDirectory)";
    if (const auto [at, added] = fittedKeys.emplace(key, i); !added)
      return "SaveRadialScanFit TRUE would write the fitted scans of " + scan(at->second) +
             " and " + scan(i) + " both as " + fitted +
             " (the first letter of a scan's name gives way to f): one would replace the other; "
             "fit such scans in separate runs, or copy them under names that differ after "
             "their first letter";
  }
  return {};
}

// The files the run writes by their own names once the scans are known: the
// grid file beside the scans (a distribution computed on its own grid), the
// saved analysis ~tmppars beside the scans (a fit keeps its best parameters
// there) and the fitted scans of SaveRadialScanFit. Each must be free or a
// plain file.
std::string FilesNamedByTheScansProblem(const CIniCustomPars& p) {
  const bool computes = p.AutoRun || p.AutoFit;
  const char* scansKey = p.nIndividualScanFilePaths >= 2 ? "ScanFilePath1" : "DataDirectory";
  const std::string& saved = DataFileLocation.TempParameterFilePath;
  if (p.AutoFit && !saved.empty())
    if (const std::string what = NotAPlainFileProblem(saved); !what.empty())
      return "the saved analysis " + saved + ", which a fit writes beside the scans (" + scansKey +
             "), " + what + " (remove it)";
  if (computes && IsDistributionModel(p) && !p.GridfromFile) {
    const std::string& grid = DataFileLocation.SdistFilePath;
    if (const std::string what = NotAPlainFileProblem(grid); !what.empty())
      return "the grid file " + grid + ", which a run of Model " + p.Model +
             " writes beside the scans (" + scansKey + "), " + what + " (remove it)";
  }
  if (p.SaveRadialScanFit) return FittedScanNamesProblem(p);
  return {};
}

// Sedimentation moves a boundary as r = meniscus exp(s omega^2 t): the
// largest s whose boundary the first scan (in time order) still shows at or
// before radius r. Not finite when the scans hold no w^2t.
double ObservableSUpTo(double radius, float meniscus) {
  const auto& d = ScanDataSet;
  const double w2t = d.ScanHeaders[d.ScanTimeOrder[1]].Omega2t;
  if (!(w2t > 0.0)) return NAN;
  return 1e13 * std::log(radius / meniscus) / w2t;
}

// A c(s) run (also the sedimenting part of a flotation c(s) run) stops at
// the first grid point whose s lies beyond what the fitted radii show, and
// the fit that follows ran without that check; ls-g*(s) takes such points as
// 0. The largest s of the grid such a run takes, the largest s the fitted
// radii show and their last radius.
struct UnseenGridTop {
  float Largest = 0.0f;     // S
  float Seen = 0.0f;        // S
  float LastRadius = 0.0f;  // cm
  float Meniscus = 0.0f;    // cm, the meniscus Seen was computed for
};

// The meniscus furthest out that the run computes with: a fit that floats
// the meniscus may move it up to the upper end of its range (kept before the
// fitted radii), where the fitted radii show the least. The starting
// meniscus otherwise.
float OutermostMeniscus(const CIniCustomPars& p) {
  if (!p.AutoFit || p.SimulateOnly || !p.MeniscusFitted) return p.Meniscus;
  float upper = p.MeniscusUpperLimit;
  if (const float left = FittedLeft(p); MeniscusRangeMoves(p, left)) upper = left - 0.001f;
  return std::max(p.Meniscus, upper);
}

// The last radius a run fits: the last one of the common grid at or before
// the end of the fitted radii.
float LastFittedGridRadius(const CIniCustomPars& p) {
  const auto& g = CommonRadialGrid;
  const float right = FittedRight(p);
  int last = g.CommonGridSize;
  while (last > 1 && g.CommonGrid[last] > right) --last;
  return g.CommonGrid[last];
}

// Whether the run would stop at a grid point beyond what the fitted radii
// show; computed as the run computes it, so that exactly the runs that would
// stop are refused.
bool GridReachesUnseenS(const CIniCustomPars& p, UnseenGridTop& out) {
  if (!(p.AutoRun || p.AutoFit) || !(p.Model == "cofs" || p.Model == "flotationcofs") ||
      ScanDataSet.NFILES <= 0 || CommonRadialGrid.CommonGridSize < 1)
    return false;
  float largest = -HUGE_VALF;
  if (p.GridfromFile) {
    int count = 0;
    OneBasedArray<float> values;
    if (std::string problem; LoadSdistVector(&count, &values, &problem))
      for (int i = 1; i <= count; ++i) largest = std::max(largest, values[i]);
  } else if (p.Model == "cofs" || !p.FlotationOnly) {
    // The grid's own last point: a log-spaced grid that keeps linear steps
    // below LogSpacedSmin may end beyond Smax.
    for (const float s : PlannedSGrid()) largest = std::max(largest, s);
  }
  out.Largest = largest;
  out.LastRadius = LastFittedGridRadius(p);
  out.Meniscus = OutermostMeniscus(p);
  out.Seen = static_cast<float>(ObservableSUpTo(out.LastRadius, out.Meniscus));
  return std::isfinite(out.Seen) && largest > out.Seen;
}

// A fit that may float the meniscus outward sees less there than the
// starting meniscus shows, and it would go on past the grid point: the
// meniscus the largest s seen was computed for, in words (empty for the
// starting one).
std::string FloatedMeniscusWords(const CIniCustomPars& p, const UnseenGridTop& top) {
  if (top.Meniscus == p.Meniscus) return {};
  return " with the meniscus at " + Number(top.Meniscus) +
         " cm, up to which the fit floats it (MeniscusUpperLimit " + Number(p.MeniscusUpperLimit) +
         (top.Meniscus < p.MeniscusUpperLimit ? ", kept before the fitted radii" : "") + ")";
}

// A computed grid whose last point lies beyond Smax (a float's rounding of
// Smax itself is none).
bool EndsBeyondSmax(const CIniCustomPars& p, float last) {
  return !p.GridfromFile && last > p.Smax * (1.0f + 1e-5f);
}

// The grid's largest s, named by the keys that gave it.
std::string GridTopWords(const CIniCustomPars& p, float largest) {
  if (p.GridfromFile)
    return "the grid file " + DataFileLocation.SdistFilePath +
           " (GridfromFile TRUE), whose s grid reaches " + Number(largest) + " S,";
  if (EndsBeyondSmax(p, largest))
    return "the last point of the s grid, " + FormatText("%.3f", static_cast<double>(largest)) +
           " S (Smax " + Number(p.Smax) + " with UseLogSpaceSgrid TRUE and LogSpacedSmin " +
           Number(p.LogSpacedSmin) + ": the steps grow with s above LogSpacedSmin),";
  return "Smax " + Number(largest) + " (S)";
}

}  // namespace

std::string FittedScanInTheWay(const CIniCustomPars& p) {
  if (!p.SaveRadialScanFit) return {};
  const std::string chosen =
      (std::filesystem::path(p.OutputResultsDirectory) / "simulate.dat").string();
  for (int i = 1; i <= ScanDataSet.NFILES; ++i)
    if (const std::string why = UnprovenFileInTheWay(MarkedOutputPath(i, chosen, 'f'));
        !why.empty())
      return "SaveRadialScanFit TRUE writes the fitted scan of " + ScanDataSet.ScanFilePaths[i] +
             " under its name, and " + why;
  return {};
}

std::string ImpossibleBatchSetting(const CIniCustomPars& p) {
  if (!(p.BufferViscosity > 0.0f))
    return NotPositive("BufferViscosity", p.BufferViscosity, "poise", "buffer");
  if (!(p.BufferDensity > 0.0f))
    return NotPositive("BufferDensity", p.BufferDensity, "g/ml", "buffer");
  if (!(p.Vbar > 0.0f)) return NotPositive("Vbar", p.Vbar, "ml/g", "sedimenting particle");
  if (!(p.StartingFrictionalRatio > 0.0f))
    return NotPositive("StartingFrictionalRatio", p.StartingFrictionalRatio, "f/f0", "particle");
  if (!(p.Meniscus > 0.0f)) return NotPositive("Meniscus", p.Meniscus, "cm", "cell");
  if (std::string impossible = PhysicallyImpossible(p); !impossible.empty()) return impossible;
  // P has three meanings (none, confidence level, chi-square ratio), held
  // by the rule the dialogs' entry takes too.
  if (const std::string why = RegularizationLevelWithoutMeaning(p.RegularizationPvalue);
      !why.empty())
    return "RegularizationPvalue " + Number(p.RegularizationPvalue) + " " + why;
  if (!(p.Meniscus < p.Bottom))
    return "Meniscus " + Number(p.Meniscus) + " (cm) does not lie before Bottom " +
           Number(p.Bottom) + " (cm)";
  if (p.MeniscusLowerLimit > p.MeniscusUpperLimit)
    return LowerAboveUpper("MeniscusLowerLimit", p.MeniscusLowerLimit, "MeniscusUpperLimit",
                           p.MeniscusUpperLimit);
  if (p.BottomLowerLimit > p.BottomUpperLimit)
    return LowerAboveUpper("BottomLowerLimit", p.BottomLowerLimit, "BottomUpperLimit",
                           p.BottomUpperLimit);
  // A limit of 0 means "not set": the fit range then reaches the data's end.
  if (p.LeftFitLimit != 0.0f && p.RightFitLimit != 0.0f && !(p.LeftFitLimit < p.RightFitLimit))
    return "LeftFitLimit " + Number(p.LeftFitLimit) + " (cm) does not lie before RightFitLimit " +
           Number(p.RightFitLimit) + " (cm)";
  if (UsesSRange(p) && !(p.Smin < p.Smax))
    return "Smin " + Number(p.Smin) + " (S) does not lie below Smax " + Number(p.Smax) + " (S)";
  if (p.Model == "discrete") {
    if (p.SimulateD < 0.0f)
      return "SimulateD " + Number(p.SimulateD) +
             " (in units of 1e-7 cm^2/s) is negative: no diffusion coefficient is";
    // D = 0 stays allowed: a boundary without diffusion.
    if (p.SimulateD > 0.0f && p.SimulateD < BatchSmallestSimulateD)
      return "SimulateD " + Number(p.SimulateD) +
             " cannot be meant in its units of 1e-7 cm^2/s (it would be " +
             FormatText("%g", static_cast<double>(p.SimulateD) * 1e-7) +
             " cm^2/s); a value in cm^2/s is written in those units, e.g. 6.562e-7 cm^2/s as "
             "6.562";
  }
  return {};
}

std::string BatchSettingOutsideTheData(const CIniCustomPars& p) {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return {};
  float low = 0.0f, high = 0.0f;
  DataRadii(low, high);
  if (!(low < high)) return {};
  const float left = p.LeftFitLimit != 0.0f ? p.LeftFitLimit : low;
  const float right = p.RightFitLimit != 0.0f ? p.RightFitLimit : high;
  if (!(left < high && right > low))
    return "LeftFitLimit " + Number(p.LeftFitLimit) + " to RightFitLimit " +
           Number(p.RightFitLimit) + " (cm) holds none of the scans' radii (" + Number(low) +
           " to " + Number(high) + " cm)";
  if (std::string range = RangeInsideTheFit(p); !range.empty()) return range;
  if (std::string grid = GridFileProblem(p); !grid.empty()) return grid;
  if (std::string files = FilesNamedByTheScansProblem(p); !files.empty()) return files;
  if (UsesSRange(p) && !p.GridfromFile) {
    // A species with s above what the bottom shows has left the column
    // before the first scan. Ten times that is beyond anything the run shows.
    const double reach = ObservableSUpTo(p.Bottom, p.Meniscus);
    if (std::isfinite(reach) && static_cast<double>(p.Smax) > 10.0 * reach)
      return "Smax " + Number(p.Smax) + " (S) lies beyond the run's reach: everything above " +
             FormatText("%.0f", reach) +
             " S has sedimented to the bottom before the first scan; give Smax below " +
             FormatText("%.0f", 10.0 * reach);
  }
  return {};
}

std::string ScanOutsideTheFit(const CIniCustomPars& p) {
  const auto& d = ScanDataSet;
  int endsFirst = 0, beginsLast = 0;
  for (int i = 1; i <= d.NFILES; ++i) {
    if (d.ScanPointCount[i] < 1) continue;
    if (endsFirst == 0 || LastRadius(i) < LastRadius(endsFirst)) endsFirst = i;
    if (beginsLast == 0 || FirstRadius(i) > FirstRadius(beginsLast)) beginsLast = i;
  }
  if (endsFirst == 0) return {};
  const float low = FirstRadius(beginsLast), high = LastRadius(endsFirst);
  const std::string shortScan =
      "the scan file " + d.ScanFilePaths[endsFirst] + " ends at " + Number(high) + " cm";
  // The fitted radii begin at the left limit, at the largest first radius
  // and 0.01 cm beyond the meniscus, whichever lies furthest out.
  const float fromMeniscus = p.Meniscus + 0.01f;
  const float left = std::max({p.LeftFitLimit, low, fromMeniscus});
  if (high <= left) {
    const std::string from = left == p.LeftFitLimit ? "LeftFitLimit " + Number(left)
                             : left == fromMeniscus
                                 ? "0.01 cm beyond the Meniscus " + Number(p.Meniscus)
                                 : "where the scan file " + d.ScanFilePaths[beginsLast] + " begins";
    return shortScan + ", before the fitted radii begin at " + Number(left) + " cm (" + from +
           "): no fitted radius lies in every scan (was the scan cut short?)";
  }
  const float fromBottom = p.Bottom - 0.01f;
  const float right = std::min(p.RightFitLimit != 0.0f ? p.RightFitLimit : high, fromBottom);
  if (low >= right)
    return "the scan file " + d.ScanFilePaths[beginsLast] + " begins at " + Number(low) +
           " cm, beyond the fitted radii's end at " + Number(right) + " cm (" +
           (right == p.RightFitLimit ? "RightFitLimit " + Number(right)
                                     : "0.01 cm before the Bottom " + Number(p.Bottom)) +
           "): no fitted radius lies in every scan";
  // A scan that ends early pulls the end of the fitted radii in to its last
  // radius. A c(s) run sees no species that has sedimented beyond that end
  // before the first scan and stops at a grid that reaches above them; the
  // fit then went on without it and ended "completed" on a sliver of the
  // cell.
  UnseenGridTop top;
  if (p.RightFitLimit != 0.0f && high < std::min(p.RightFitLimit, fromBottom) &&
      GridReachesUnseenS(p, top))
    return shortScan + ", and the fitted radii lie in every scan: they would end there, not at " +
           "RightFitLimit " + Number(p.RightFitLimit) + ", and no species above " +
           FormatText("%.3g", static_cast<double>(top.Seen)) +
           " S is seen in them after the first scan" + FloatedMeniscusWords(p, top) + ", while " +
           (p.GridfromFile
                ? "the s grid of the grid file (GridfromFile TRUE) reaches " + Number(top.Largest)
            : EndsBeyondSmax(p, top.Largest)
                ? "the s grid (UseLogSpaceSgrid TRUE, LogSpacedSmin " + Number(p.LogSpacedSmin) +
                      ") ends at " + FormatText("%.3f", static_cast<double>(top.Largest)) +
                      ", beyond Smax " + Number(p.Smax)
                : "Smax is " + Number(p.Smax)) +
           " (was the scan cut short?)";
  // A scan cut short (a copy or a disk that filled up at a line end) pulls
  // the end of every scan's fitted radii in to its last radius while the
  // others go on: the whole run would be fitted over a part of the cell,
  // told only as a changed RightFitLimit. Scans whose ends differ by the
  // jitter of their radii are no cut.
  float othersReach = -HUGE_VALF;
  for (int i = 1; i <= d.NFILES; ++i)
    if (i != endsFirst && d.ScanPointCount[i] >= 1)
      othersReach = std::max(othersReach, LastRadius(i));
  const float wanted =
      std::min({p.RightFitLimit != 0.0f ? p.RightFitLimit : HUGE_VALF, fromBottom, othersReach});
  if (high < wanted - ShortScanTolerance)
    return shortScan + ", before the fitted radii end at " + Number(wanted) + " cm (" +
           (wanted == p.RightFitLimit ? "RightFitLimit " + Number(wanted)
            : wanted == fromBottom    ? "0.01 cm before the Bottom " + Number(p.Bottom)
                                      : "where the other scans end") +
           "), which the other scans reach: every scan would be fitted only up to " + Number(high) +
           " cm, where this one ends (was the scan cut short?)";
  return {};
}

std::string SmaxBeyondTheFittedRadii(const CIniCustomPars& p) {
  UnseenGridTop top;
  if (!GridReachesUnseenS(p, top)) return {};
  const auto& d = ScanDataSet;
  const bool byLimit = p.RightFitLimit != 0.0f && d.FitRightLim == p.RightFitLimit;
  const float fromBottom = p.Bottom - 0.01f;
  const std::string end =
      byLimit ? "RightFitLimit " + Number(p.RightFitLimit)
      : FittedRight(p) == fromBottom
          ? "0.01 cm before the Bottom " + Number(p.Bottom)
          : "RightFitLimit " + Number(p.RightFitLimit) + ": the last radius that every scan holds";
  const std::string seen = FormatText("%.3f", static_cast<double>(top.Seen));
  const bool floated = top.Meniscus != p.Meniscus;
  return GridTopWords(p, top.Largest) + " lies above " + seen +
         " S, the largest s seen in the fitted radii" + FloatedMeniscusWords(p, top) +
         ", which end at " + Number(top.LastRadius) + " cm (" + end +
         "): a larger one has sedimented beyond them before the first scan (w^2t " +
         FormatText("%.5g", d.ScanHeaders[d.ScanTimeOrder[1]].Omega2t) +
         "), and a c(s) run stops at the first grid point above " + seen + " S (give " +
         (p.GridfromFile ? "a grid that ends below it" : "a smaller Smax") +
         (floated ? ", a smaller MeniscusUpperLimit" : "") +
         (byLimit ? ", a larger RightFitLimit" : "") + " or earlier scans)";
}

void NoteBatchSettingChanges(const CIniCustomPars& p) {
  const float smin = DistributionSettings.Smin;
  if (UsesSRange(p) && !p.GridfromFile && p.UseLogSpaceSgrid && smin != p.Smin)
    NoteBatchSettingChange("Smin", Number(p.Smin), Number(smin),
                           "a logarithmically spaced s grid (UseLogSpaceSgrid TRUE) takes an Smin "
                           "at or below 0 as Smin + 0.5");
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0) return;
  float low = 0.0f, high = 0.0f;
  CommonRadii(low, high);
  if (p.LeftFitLimit != 0.0f && d.FitLeftLim != p.LeftFitLimit)
    NoteBatchSettingChange(
        "LeftFitLimit", Number(p.LeftFitLimit), Number(d.FitLeftLim),
        p.LeftFitLimit < low
            ? "a scan begins at " + Number(low) + " cm, and the fitted radii lie in every scan"
            : "the fitted radii begin 0.01 cm beyond the Meniscus " + Number(p.Meniscus));
  if (p.RightFitLimit != 0.0f && d.FitRightLim != p.RightFitLimit)
    NoteBatchSettingChange(
        "RightFitLimit", Number(p.RightFitLimit), Number(d.FitRightLim),
        p.RightFitLimit > high
            ? "a scan ends at " + Number(high) + " cm, and the fitted radii lie in every scan"
            : "the fitted radii end 0.01 cm before the Bottom " + Number(p.Bottom));
}

void NoteBatchGridBeyondSmax(const CIniCustomPars& p) {
  if (!UsesSRange(p) || p.GridfromFile || !p.UseLogSpaceSgrid) return;
  const auto& grid = DistributionResult.DistSGrid;
  const int n = DistributionSettings.DistGridSize;
  if (DistributionResult.DistAxisTransformed || n < 1 || grid.size() <= static_cast<std::size_t>(n))
    return;
  // The grid's steps grow with s above LogSpacedSmin, and the last step may
  // end beyond Smax; kept as computed, the grid is told as it ran (a float's
  // rounding of Smax itself is no change).
  const float last = grid[static_cast<std::size_t>(n)];
  if (EndsBeyondSmax(p, last)) {
    BatchStatus.SmaxUsed = last;
    NoteBatchSettingChange(
        "Smax", Number(p.Smax), Number(last),
        "the log-spaced s grid (UseLogSpaceSgrid TRUE) is linear up to LogSpacedSmin " +
            Number(p.LogSpacedSmin) + " and grows its steps with s above it, and its last point " +
            "lies beyond Smax");
  }
}

void MoveBatchRangesOutOfTheFit(const CIniCustomPars& p) {
  if (ScanDataSet.NFILES <= 0) return;
  auto& fc = FitControl;
  const float left = FittedLeft(p);
  if (MeniscusRangeMoves(p, left)) {
    fc.MAXMENISCUS = left - 0.001f;
    NoteBatchSettingChange(
        "MeniscusUpperLimit", Number(p.MeniscusUpperLimit), Number(fc.MAXMENISCUS),
        "a fitted meniscus stays before the fitted radii, which begin at " + Number(left) +
            " cm (" + LimitWords("LeftFitLimit", p.LeftFitLimit, "the data's first radius") + ")");
  }
  const float right = FittedRight(p);
  if (BottomRangeMoves(p, right)) {
    fc.MINBOTTOM = right + 0.001f;
    NoteBatchSettingChange(
        "BottomLowerLimit", Number(p.BottomLowerLimit), Number(fc.MINBOTTOM),
        "a fitted bottom stays beyond the fitted radii, which end at " + Number(right) + " cm (" +
            LimitWords("RightFitLimit", p.RightFitLimit, "the data's last radius") + ")");
  }
}

std::string MeaninglessBatchValue(const CIniCustomPars& p) {
  const bool numbered = p.nIndividualScanFilePaths < 2;
  if (numbered && p.Channel.find_first_of("/\\") != std::string::npos)
    return "Channel \"" + p.Channel +
           "\" holds a path separator: Channel is the extension of the numbered scan files "
           "(e.g. RA1), and their folder is DataDirectory";
  // "00001." names no scan file: the numbered files need their extension.
  if (numbered && (p.Channel.empty() || p.Channel == "."))
    return "Channel is empty: Channel is the extension of the numbered scan files (e.g. RA1), "
           "which the numbers alone do not name";
  if (numbered && p.DataDirectory.empty())
    return "DataDirectory is empty: the numbered scan files need their folder (\".\" is the "
           "current folder)";
  if (p.FilterDataSpikes && !(p.DataSpikeThreshold > 0.0f))
    return "DataSpikeThreshold " + Number(p.DataSpikeThreshold) +
           " (the signal's unit) is not above 0: no spike has that size; give the size of a "
           "spike, or FilterDataSpikes FALSE";
  const std::pair<const char*, float> radii[] = {{"LeftFitLimit", p.LeftFitLimit},
                                                 {"RightFitLimit", p.RightFitLimit},
                                                 {"MeniscusLowerLimit", p.MeniscusLowerLimit},
                                                 {"MeniscusUpperLimit", p.MeniscusUpperLimit},
                                                 {"BottomLowerLimit", p.BottomLowerLimit},
                                                 {"BottomUpperLimit", p.BottomUpperLimit}};
  for (const auto& [key, radius] : radii)
    if (radius < 0.0f)
      return std::string(key) + " " + Number(radius) + " (cm) is negative: no radius is";
  if (std::string range = FloatedCellEndWithoutItsRange(p); !range.empty()) return range;
  // One of the two is given (above 0); the other is 0, not below.
  if (p.FlotationDeconvolutionR < 0.0f)
    return "FlotationDeconvolutionR " + Number(p.FlotationDeconvolutionR) +
           " (nm) is negative: no Stokes radius is";
  if (p.FlotationDeconvolutionD < 0.0f)
    return "FlotationDeconvolutionD " + Number(p.FlotationDeconvolutionD) +
           " (1e-7 cm^2/s) is negative: no diffusion coefficient is";
  return {};
}
