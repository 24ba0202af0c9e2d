#include "data/AnalysisSideFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "data/ScanDataSet.h"
#include "data/ScanFileWriter.h"
#include "numerics/CVector.h"
#include "numerics/NumberLines.h"
#include "platform/BoundedFileRead.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"

bool SaveSdistVector(float* values, int n) {
  CVector v;
  if (n > 0) v.AttachFrom(values, static_cast<unsigned>(n), 1);
  return v.WriteFile(DataFileLocation.SdistFilePath) == 1;
}

namespace {

// The largest grid file read: a grid holds at most a few thousand values,
// and a file far beyond that (a gigabyte named as the grid) is no grid.
constexpr std::size_t kLargestGridFile = std::size_t{1} << 20;

// Why nothing could be read from the grid file, in words that follow its
// name: only where nothing stands under the name does it not exist; a FIFO,
// a folder or a link to nothing is named as what it is.
std::string UnreadGridWords(const std::string& path, FileReadResult read) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return "does not exist";
  std::string why = FileReadProblem(read, kLargestGridFile);
  if (const std::string kind = platform::NonPlainFileKind(path); !kind.empty()) {
    why += ": it is " + kind;
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0 && errno == ENOENT)
      why += ", whose target does not exist";
  }
  return "cannot be read (" + why + ")";
}

// Why the grid file cannot give a grid; empty when values holds it.
std::string SdistProblem(const std::string& path, std::vector<float>& values) {
  std::string text;
  if (const FileReadResult read = ReadBoundedRegularFile(path, kLargestGridFile, text);
      read != FileReadResult::Read)
    return "the grid file " + path + " " + UnreadGridWords(path, read);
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
