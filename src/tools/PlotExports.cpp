/*
 * Prints the loaded scans, their model, the noise and the distribution from the shared state
 * records as plain text. A writer that does its own printing opens a File, returns 0 if that
 * failed, prints its rows and ends in Close, whose commit decides the result. Scans and points
 * count from 1, and two helpers replace unset fit limits by the ends of the scan. Marker lines
 * such as -666.666 separate the blocks, so their order is part of the format.
 */
#include "tools/PlotExports.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "state/ProgramPaths.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "numerics/Resampling.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

namespace {

// A file written whole or not at all, and never through a link or into a
// FIFO (platform/ReplacingFile.h); one that cannot be made is reported.
class File {
 public:
  // Reports a failed open itself, so callers test the object and return 0 without a second
  // message.
  explicit File(const std::string& path) : file_(path) {
    if (!file_) ErrorBox("\n\aAttention: could not open " + path + " (" + file_.Why() + ")");
  }
  explicit operator bool() const { return static_cast<bool>(file_); }
  std::FILE* get() const { return file_.Stream(); }
  platform::ReplacingFile& Whole() { return file_; }

 private:
  platform::ReplacingFile file_;
};

File OpenForWriting(const std::string& path) {
  return File(path);
}

// Closes, puts the file in place and tells whether everything reached the disk.
bool Close(File& f, const std::string& path) {
  // The writers that open a File report success through this test, because printed rows do not
  // count as a file until they are committed.
  if (f.Whole().Commit()) return true;
  ErrorBox("\n\aAttention: could not write " + path + " (" + f.Whole().Why() + ")");
  return false;
}

int FirstIndex(int i) {
  const int k = ScanDataSet.ScanFirstFitIndex[i];
  return k >= 1 ? k : 1;
}

// A stored index outside 1..ScanPointCount falls back to the last point: with 500 points, both 0
// and 620 give 500. For a scan without points this gives 0 while FirstIndex gives at least 1, so
// loops between the two do not run.
int LastIndex(int i) {
  const int k = ScanDataSet.ScanLastFitIndex[i];
  return k >= 1 && k <= ScanDataSet.ScanPointCount[i] ? k : ScanDataSet.ScanPointCount[i];
}

// Gives 0 past the end of the model array, so a scan whose model is shorter than its data still
// gets a row for each point.
float ModelAt(int i, int k) {
  return ScanDataSet.ScanModel[i].size() >= k ? ScanDataSet.ScanModel[i][k] : 0.0f;
}

// One file per scan in time order, "radius value" for every point.
int WriteScanColumns(const char* extension, bool model) {
  const auto& d = ScanDataSet;
  const std::string folder = ExportFolder();
  for (int k = 1; k <= d.NFILES; ++k) {
    // Files are numbered by place in time order: if ScanTimeOrder[1] is 3, scan 3 goes to file 1.
    const int s = d.ScanTimeOrder[k];
    const std::string path = folder + std::to_string(k) + extension;
    File f = OpenForWriting(path);
    // Stops at the first failure; files committed in earlier passes stay in the folder although
    // the result is 0.
    if (!f) return 0;
    for (int j = 1; j <= d.ScanPointCount[s]; ++j)
      std::fprintf(f.get(), "%e %e\n", static_cast<double>(d.ScanRadius[s][j]),
                   static_cast<double>(model ? ModelAt(s, j) : d.ScanSignal[s][j]));
    if (!Close(f, path)) return 0;
  }
  return d.NFILES;
}

}  // namespace

std::string ExportFolder() {
  return ProgramPaths.TempFolder;
}

int WriteDataFiles() {
  const auto& d = ScanDataSet;
  if (WriteScanColumns(".dat", false) != d.NFILES) return 0;
  const std::string path = ExportFolder() + "times.dat";
  File f = OpenForWriting(path);
  if (!f) return 0;
  // Same order as the numbered files, so line k is the time of k.dat.
  for (int k = 1; k <= d.NFILES; ++k)
    std::fprintf(f.get(), "%e\n", d.ScanHeaders[d.ScanTimeOrder[k]].Time);
  return Close(f, path) ? d.NFILES : 0;
}

int WriteFitFiles() {
  return WriteScanColumns(".fit", true);
}

int WriteDistributionFile(bool textForm, const std::string& given) {
  const auto& r = DistributionResult;
  const int n = DistributionSettings.DistGridSize;
  if (r.DistSGrid.empty() || r.DistValues.empty()) return 0;
  const std::string path =
      !given.empty() ? given : ExportFolder() + (textForm ? "dist.txt" : "dist.dat");
  File f = OpenForWriting(path);
  if (!f) return 0;
  // The shift is applied on output, so a stored -6 is printed as 3 for DLS data while the result
  // record keeps its value.
  const double offset = DlsDataMode ? 9.0 : 0.0;
  // Slot 0 of both vectors is unused, so the size tests are strict: 101 entries give rows 1 to 100
  // at most.
  for (int i = 1; i <= n && i < static_cast<int>(r.DistSGrid.size()) &&
                  i < static_cast<int>(r.DistValues.size());
       ++i)
    std::fprintf(f.get(), "%e %e\n", r.DistSGrid[static_cast<std::size_t>(i)] + offset,
                 static_cast<double>(r.DistValues[static_cast<std::size_t>(i)]));
  if (textForm) std::fprintf(f.get(), "-999.999 -999.999\n");
  return Close(f, path) ? 1 : 0;
}

bool WriteSizeShapeDistribution(const std::function<void(const std::string&)>& writer) {
  if (!writer) return false;
  // The result true means that the writer was called; it does not tell whether the file was
  // written.
  writer(ExportFolder() + "sasdist.dat");
  return true;
}

int WriteSEDataFile() {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  const std::string path = ExportFolder() + "SEdata.dat";
  File f = OpenForWriting(path);
  if (!f) return 0;
  // The resampling is given CommonGridSize noise values, so a shorter array counts as no removed
  // noise and t stays zero.
  const bool removedNoise = g.CommonGrid != nullptr && g.CommonGridSize > 4 &&
                            g.RemovedTINoise.size() >= g.CommonGridSize;
  for (int i = 1; i <= d.NFILES; ++i) {
    const int n = d.ScanPointCount[i];
    std::vector<float> t(static_cast<std::size_t>(n) + 1, 0.0f);
    if (removedNoise)
      ResampleCurve(n, d.ScanRadius[i].data(), t.data(), g.CommonGridSize, g.CommonGrid,
                    g.RemovedTINoise.data());
    // The removed noise is added to the signal here and to the model below alike, so their
    // difference stays the same.
    for (int j = FirstIndex(i); j <= LastIndex(i); ++j)
      std::fprintf(f.get(), "%f\t%f\n", static_cast<double>(d.ScanRadius[i][j]),
                   static_cast<double>(d.ScanSignal[i][j] + t[static_cast<std::size_t>(j)]));
    std::fprintf(f.get(), "-666.666 -666.666\n");
    for (int j = FirstIndex(i); j <= LastIndex(i); ++j)
      std::fprintf(f.get(), "%f\t%f\n", static_cast<double>(d.ScanRadius[i][j]),
                   static_cast<double>(ModelAt(i, j) + t[static_cast<std::size_t>(j)]));
    std::fprintf(f.get(), "-777.777 -777.777\n");
    std::fprintf(f.get(), "-999.999 -999.999\n");
  }
  std::fprintf(f.get(), "-1001 -1001\n");
  if (FitControl.TINoiseFitted && g.CommonGrid != nullptr && g.TINoise.size() >= g.CommonGridSize) {
    // Begins one point before the first fit point where there is one: index 5 starts at 4, index 1
    // stays at 1. A last index outside the grid means the grid's end.
    const int first = g.GridFirstFitIndex > 1 ? g.GridFirstFitIndex - 1 : 1;
    const int last = g.GridLastFitIndex >= 1 && g.GridLastFitIndex <= g.CommonGridSize
                         ? g.GridLastFitIndex
                         : g.CommonGridSize;
    for (int k = first; k <= last; ++k) {
      const double removed = g.RemovedTINoise.size() >= k ? g.RemovedTINoise[k] : 0.0;
      std::fprintf(f.get(), "%f\t%f\n", static_cast<double>(g.CommonGrid[k]),
                   removed + g.TINoise[k]);
    }
  } else {
    // The placeholder row keeps the section from being empty, so the markers come in the same
    // sequence with or without fitted noise.
    std::fprintf(f.get(), "0 nan\n");
  }
  std::fprintf(f.get(), "-1010 -1010\n-1100 -1100\n");
  if (ModelParameters.RINoiseFitted && g.RINoise.size() >= d.NFILES) {
    // Rows follow the scan number, like the blocks above, and not the time order.
    for (int i = 1; i <= d.NFILES; ++i)
      std::fprintf(f.get(), "0\t%f\n", static_cast<double>(g.RINoise[i]));
  } else {
    std::fprintf(f.get(), "0 nan\n");
  }
  std::fprintf(f.get(), "-1110 -1110\n");
  return Close(f, path) ? d.NFILES : 0;
}

int WriteDLSExport() {
  const auto& d = ScanDataSet;
  const std::string path = ExportFolder() + "dlsdata.dat";
  File f = OpenForWriting(path);
  if (!f) return 0;
  for (int i = 1; i <= d.NFILES; ++i) {
    auto block = [&](auto value, const char* end) {
      // The radius array holds base-10 logarithms here, so -3 is printed as 1.000000e-03.
      for (int j = FirstIndex(i); j <= LastIndex(i); ++j)
        std::fprintf(f.get(), "%e\t%e\n", std::pow(10.0, static_cast<double>(d.ScanRadius[i][j])),
                     static_cast<double>(value(j)));
      std::fprintf(f.get(), "%s", end);
    };
    block([&](int j) { return d.ScanSignal[i][j]; }, "-666.666 -666.666\n");
    block([&](int j) { return ModelAt(i, j); }, "-777.777 -777.777\n");
    // Residuals are taken as stored, not formed from signal and model, and are 0 where the array
    // is too short.
    block([&](int j) { return d.ScanResiduals[i].size() >= j ? d.ScanResiduals[i][j] : 0.0f; },
          "-888.888 -888.888\n");
    std::fprintf(f.get(), "-999.999 -999.999\n");
  }
  return Close(f, path) ? d.NFILES : 0;
}
