#include "data/AnalysisSideFiles.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "data/ScanDataSet.h"
#include "data/ScanFileWriter.h"
#include "numerics/CVector.h"
#include "numerics/NumberLines.h"
#include "ui/Boxes.h"

bool SaveSdistVector(float* values, int n) {
  CVector v;
  if (n > 0) v.AttachFrom(values, static_cast<unsigned>(n), 1);
  return v.WriteFile(DataFileLocation.SdistFilePath) == 1;
}

namespace {

// Why the grid file cannot give a grid; empty when values holds it.
std::string SdistProblem(const std::string& path, std::vector<float>& values) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "could not open the grid file " + path;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (std::string problem = ReadRisingNumberPerLine(text, values); !problem.empty())
    return "the grid file " + path + " is damaged: " + problem;
  if (values.empty()) return "the grid file " + path + " holds no value";
  return {};
}

}  // namespace

bool LoadSdistVector(int* count, OneBasedArray<float>* values, std::string* problem) {
  const std::string& path = DataFileLocation.SdistFilePath;
  std::vector<float> read;
  if (std::string why = SdistProblem(path, read); !why.empty()) {
    if (problem != nullptr)
      *problem = std::move(why);
    else
      ErrorBox("\nAttention: " + why);
    return false;
  }
  const int n = static_cast<int>(read.size());
  values->Resize(1, n);
  for (int k = 1; k <= n; ++k) (*values)[k] = read[static_cast<std::size_t>(k - 1)];
  *count = n;
  return true;
}

bool SaveEquilibriumScan(const std::string& path) {
  auto& d = ScanDataSet;
  if (d.NFILES <= 0) return false;
  const int latest = d.ScanTimeOrder[d.NFILES];
  const ScanHeader& h = d.ScanHeaders[latest];
  return WriteScanFile(path, d.ScanPointCount[latest], d.ScanRadius[latest].data(),
                       d.ScanModel[latest].data(), nullptr, "equilibrium", h.TimeStampChecked, h);
}
