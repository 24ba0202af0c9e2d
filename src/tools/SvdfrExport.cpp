#include "tools/SvdfrExport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "numerics/Resampling.h"
#include "numerics/SharedWork.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

namespace {

struct Column {
  std::vector<double> a, b, c;  // rows 0.. of the column's two or three values
};

// A fit index of 0 counts as the scan's first or last point.
int FirstFitPoint(int i) {
  const int k = ScanDataSet.ScanFirstFitIndex[i];
  return k >= 1 ? k : 1;
}

int LastFitPoint(int i) {
  const int k = ScanDataSet.ScanLastFitIndex[i];
  return k >= 1 && k <= ScanDataSet.ScanPointCount[i] ? k : ScanDataSet.ScanPointCount[i];
}

bool NoModelYet() {
  const auto& d = ScanDataSet;
  for (int i = 1; i <= d.NFILES; ++i)
    for (int k = 1; k <= d.ScanPointCount[i] && k <= d.ScanModel[i].size(); ++k)
      if (d.ScanModel[i][k] != 0.0f) return false;
  return true;
}

// Removed TI noise plus TI noise over the common grid's fit range, widened
// by one point on either side where the grid goes on.
Column TiColumn() {
  Column col;
  const auto& g = CommonRadialGrid;
  if (g.CommonGrid == nullptr || g.CommonGridSize <= 0) return col;
  const int first = std::max(1, g.GridFirstFitIndex > 1 ? g.GridFirstFitIndex - 1 : 1);
  const int last =
      std::min(g.CommonGridSize,
               g.GridLastFitIndex < g.CommonGridSize ? g.GridLastFitIndex + 1 : g.CommonGridSize);
  for (int k = first; k <= last; ++k) {
    col.a.push_back(g.CommonGrid[k]);
    const double removed = g.RemovedTINoise.size() >= k ? g.RemovedTINoise[k] : 0.0;
    const double fitted = g.TINoise.size() >= k ? g.TINoise[k] : 0.0;
    col.b.push_back(removed + fitted);
  }
  return col;
}

// The removed TI noise on scan i's radii (0 where none was removed).
std::vector<float> RemovedTiOnScan(int i) {
  const auto& d = ScanDataSet;
  const auto& g = CommonRadialGrid;
  const int n = d.ScanPointCount[i];
  std::vector<float> out(static_cast<std::size_t>(n) + 1, 0.0f);
  if (g.CommonGrid != nullptr && g.CommonGridSize > 4 &&
      g.RemovedTINoise.size() >= g.CommonGridSize)
    ResampleCurve(n, d.ScanRadius[i].data(), out.data(), g.CommonGridSize, g.CommonGrid,
                  g.RemovedTINoise.data());
  return out;
}

// "%e %e %e " of three values, as the table's columns are written. A value
// in %e takes at most 14 characters ("-1.797693e+308"), so the buffer holds
// any three.
void AppendSvdfrTriple(std::string& out, double a, double b, double c) {
  constexpr int kTripleChars = 64;
  char buffer[kTripleChars];
  const int n = std::snprintf(buffer, sizeof buffer, "%e %e %e ", a, b, c);
  if (n > 0) out.append(buffer, static_cast<std::size_t>(std::min(n, kTripleChars - 1)));
}

double At(const std::vector<double>& v, int row) {
  return row < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(row)] : 0.0;
}

}  // namespace

int WriteSvdfrData(const std::string& path, int threads) {
  const auto& d = ScanDataSet;
  const std::string file = path.empty() ? DataFileLocation.DataFolder + "svdfrdata.dat" : path;
  const bool noModel = NoModelYet();

  Column ti = TiColumn();
  std::vector<Column> scans;
  int rows = std::max<int>(static_cast<int>(ti.a.size()), d.NFILES);
  for (int l = 1; l <= d.NFILES; ++l) {
    const int s = d.ScanTimeOrder[l];
    const std::vector<float> removed = RemovedTiOnScan(s);
    Column col;
    for (int k = FirstFitPoint(s); k <= LastFitPoint(s); ++k) {
      const double t = removed[static_cast<std::size_t>(k)];
      const double signal = d.ScanSignal[s][k];
      const double model = d.ScanModel[s].size() >= k ? d.ScanModel[s][k] : 0.0;
      col.a.push_back(d.ScanRadius[s][k]);
      col.b.push_back(signal + t);
      col.c.push_back(noModel ? signal + 0.001 + t : model + t);
    }
    rows = std::max<int>(rows, static_cast<int>(col.a.size()));
    scans.push_back(std::move(col));
  }
  // Fluorescence data: a short TI column starts at row 2 (row 1 repeats
  // it); a full one gets its first radius lowered a little.
  if (ScanReaderOptions.FluorescenceData && !ti.a.empty()) {
    if (static_cast<int>(ti.a.size()) < rows) {
      ti.a.insert(ti.a.begin(), ti.a.front());
      ti.b.insert(ti.b.begin(), ti.b.front());
    } else {
      ti.a.front() -= 0.001;
    }
  }
  std::vector<double> ri(static_cast<std::size_t>(rows), 0.0);
  const auto& g = CommonRadialGrid;
  if (ModelParameters.RINoiseFitted && g.RINoise.size() >= d.NFILES)
    // Row l holds the RI noise of the l-th scan in time order, beside that
    // scan's columns; the noise itself is kept by scan.
    for (int l = 1; l <= d.NFILES && l <= rows; ++l) {
      const int s = d.ScanTimeOrder[l];
      if (s >= 1 && s <= d.NFILES) ri[static_cast<std::size_t>(l - 1)] = g.RINoise[s];
    }

  // Opened before the rows are formatted: a file that cannot be written
  // costs no formatting.
  platform::ReplacingFile destination(file);
  std::FILE* f = destination.Stream();
  if (f == nullptr) {
    ErrorBox("\n\aAttention: could not open " + file + " (" + destination.Why() + ")");
    return 0;
  }

  // The rows are formatted into text first, in blocks that the threads take
  // from a counter, each block into its own slot; the slots are written in
  // row order, so the file is the same for any number of threads.
  constexpr int kRowsPerBlock = 16;
  const int blocks = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
  std::vector<std::string> text(static_cast<std::size_t>(blocks));
  std::atomic<int> nextBlock{0};
  const auto formatBlocks = [&] {
    for (int b = nextBlock++; b < blocks; b = nextBlock++) {
      std::string& out = text[static_cast<std::size_t>(b)];
      const int end = std::min(rows, (b + 1) * kRowsPerBlock);
      for (int row = b * kRowsPerBlock; row < end; ++row) {
        AppendSvdfrTriple(out, At(ti.a, row), At(ti.b, row), ri[static_cast<std::size_t>(row)]);
        for (const Column& col : scans)
          AppendSvdfrTriple(out, At(col.a, row), At(col.b, row), At(col.c, row));
        out += '\n';
      }
    }
  };
  RunOnThreads(std::clamp(threads, 1, std::max(blocks, 1)), formatBlocks);

  bool written = true;
  for (const std::string& block : text)
    written = written && std::fwrite(block.data(), 1, block.size(), f) == block.size();
  return written && destination.Commit() ? d.NFILES : 0;
}
