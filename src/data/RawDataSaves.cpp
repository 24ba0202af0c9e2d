/*
 * Writes the loaded scans from their current arrays to scan files and works out the names they
 * get. The two folder saves take their targets from the same path functions a caller can ask
 * beforehand, so announced and written names agree, and they write through WriteScanAs. The
 * aligned and single-scan saves call WriteScanFileReported directly, with their own columns and
 * description. Scan slots count from 1 and the path vectors from 0, so the path of slot i stands
 * at i - 1. SaveModifiedScan may also rename the scan in the shared file list and in its slot.
 */
#include "data/RawDataSaves.h"

#include <cmath>
#include <vector>

#include "state/LoadOptions.h"
#include "data/DataOperationLinks.h"
#include "data/FilePathParts.h"
#include "data/FitDataFiles.h"
#include "data/ListFiles.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanOutputSupport.h"
#include "data/ScanReaderOptions.h"

namespace {

bool WriteScanAs(int i, const std::string& path, const char* description) {
  auto& d = ScanDataSet;
  return WriteScanFileReported(path, d.ScanPointCount[i], d.ScanRadius[i].data(),
                               d.ScanSignal[i].data(), SecondColumnOf(i), description,
                               d.ScanHeaders[i].TimeStampChecked, d.ScanHeaders[i]);
}

// The new name of scan i (without extension), or "" when its file name is
// too short to hold a scan number.
std::string SpeedWavelengthName(int i) {
  const auto& d = ScanDataSet;
  const std::string& f = d.ScanFilePaths[i];
  const ScanHeader& h = d.ScanHeaders[i];
  // Position 8 skips "acorr_" and two digits, position 2 just two digits, so "acorr_00017" and
  // "00017" both give "017". The name part therefore needs at least 11 or 5 characters.
  const bool corrected = f.size() >= 4 && f.compare(1, 3, "cor") == 0;
  const std::size_t from = corrected ? 8 : 2;
  // The number must come from the name, never from the extension.
  if (NamePartOf(f).size() < from + 3) return "";
  const std::string number = f.substr(from, 3);
  // Speed is cut down to whole thousands: 45500 rpm gives 45.
  const int k = static_cast<int>(std::floor(0.001 * static_cast<double>(h.Rpm)));
  const bool thousandths = h.DataType == 'W' || h.DataType == 'V';
  // A wavelength of 0.5 becomes 500 for types W and V and is written "0500"; other types drop the
  // fraction.
  const int w = static_cast<int>(
      std::floor(thousandths ? 1000.0 * static_cast<double>(h.Wavelength) : h.Wavelength));
  // At 50000 rpm and wavelength 280, "00017" becomes "50k280_0017" and "acorr_00017" becomes
  // "acorr_50k280_017".
  const char first = f[0];
  if (corrected)
    return thousandths ? FormatText("%ccorr_%dk%04d_%s", first, k, w, number.c_str())
                       : FormatText("%ccorr_%dk%03d_%s", first, k, w, number.c_str());
  return thousandths ? FormatText("%dk%04d_%c%s", k, w, first, number.c_str())
                     : FormatText("%dk%03d_%c%s", k, w, first, number.c_str());
}

}  // namespace

std::vector<std::string> RawDataSetRenamedPaths(const std::string& path) {
  const auto& d = ScanDataSet;
  const std::string folder = OutputFolderOf(path);
  std::vector<std::string> paths;
  for (int i = 1; i <= d.NFILES; ++i) {
    const std::string name = SpeedWavelengthName(i);
    // The empty entry holds the place of a scan that gets no name; leaving it out would shift the
    // later scans onto wrong paths.
    paths.push_back(name.empty() ? name : folder + name + ExtensionOf(d.ScanFilePaths[i]));
  }
  return paths;
}

std::vector<std::string> RawDataSetPrefixedPaths(const std::string& path) {
  const auto& d = ScanDataSet;
  const std::string folder = OutputFolderOf(path);
  const std::string prefix = NamePartOf(path);
  std::vector<std::string> paths;
  for (int i = 1; i <= d.NFILES; ++i) {
    const std::string& f = d.ScanFilePaths[i];
    // A prefix "new_" turns "00017.ra1" into "new_00017.ra1".
    paths.push_back(folder + prefix + NamePartOf(f) + ExtensionOf(f));
  }
  return paths;
}

bool SaveRawDataSetRenamed(const std::string& path) {
  const auto& d = ScanDataSet;
  if (RefuseDlsData()) return false;
  if (d.NFILES < 1) return false;
  BusyCursor busy;
  MoveTempParameterFile(OutputFolderOf(path));
  const std::vector<std::string> paths = RawDataSetRenamedPaths(path);
  bool all = true;
  for (int i = 1; i <= d.NFILES; ++i) {
    const std::string& target = paths[static_cast<std::size_t>(i - 1)];
    // The scan is reported and skipped, and the result turns false, but the later scans are still
    // written.
    if (target.empty()) {
      ShowLoadError(nullptr,
                    FormatText("the file name %s is too short to hold a scan number - not saved",
                               d.ScanFilePaths[i].c_str()),
                    "ERROR");
      all = false;
      continue;
    }
    // The write stands left of &&, so it runs even after an earlier scan has failed.
    all = WriteScanAs(i, target, "") && all;
  }
  return all;
}

bool SaveRawDataSetPrefixed(const std::string& path) {
  const auto& d = ScanDataSet;
  if (RefuseDlsData()) return false;
  if (d.NFILES < 1) return false;
  BusyCursor busy;
  MoveTempParameterFile(OutputFolderOf(path));
  const std::vector<std::string> paths = RawDataSetPrefixedPaths(path);
  bool all = true;
  for (int i = 1; i <= d.NFILES; ++i)
    all = WriteScanAs(i, paths[static_cast<std::size_t>(i - 1)], "") && all;
  return all;
}

bool SaveAlignedScans(const std::string& path) {
  auto& d = ScanDataSet;
  if (d.NFILES < 1) return false;
  BusyCursor busy;
  bool all = true;
  for (int i = 1; i <= d.NFILES; ++i) {
    const std::string description = "aligned " + d.ScanFilePaths[i];
    // The second column is left out here, even for a scan that has one.
    all = WriteScanFileReported(MarkedOutputPath(i, path, 'a'), d.ScanPointCount[i],
                                d.ScanRadius[i].data(), d.ScanSignal[i].data(), nullptr,
                                description.c_str(), d.ScanHeaders[i].TimeStampChecked,
                                d.ScanHeaders[i]) &&
          all;
  }
  return all;
}

bool SaveModifiedScan(int scan, int point, bool overwrite) {
  auto& d = ScanDataSet;
  if (scan < 1 || scan > d.NFILES) return false;
  const int n = d.ScanPointCount[scan];
  if (point < 1 || point > n) return false;
  // The file list is indexed by position in time order, not by slot: with the order 3, 1, 2, scan
  // 1 is found at p = 2.
  int p = 1;
  while (p < d.NFILES && d.ScanTimeOrder[p] != scan) ++p;
  // A list whose count differs from the loaded scans cannot be indexed by p, so it is built anew
  // first.
  if (FileNameList.Count != d.NFILES) BuildFileNameList(0);
  const ScanHeader& h = d.ScanHeaders[scan];
  const std::string& file = d.ScanFilePaths[scan];
  // Formed before the renaming below, because file refers to the slot's own name and would then
  // show the new one. A description of 50 characters or more is dropped, leaving just the source.
  const std::string description =
      h.Description.size() < 50
          ? FormatText("%s_modified from %s", h.Description.c_str(), file.c_str())
          : FormatText("_modified from %s", file.c_str());
  if (!overwrite) {
    const std::string renamed = NamePartOf(file) + "_mod" + ExtensionOf(file);
    // Only name and extension are exchanged, so the new file stays in the folder of the listed
    // one: "00017.ra1" becomes "00017_mod.ra1".
    PathParts listed = SplitPath(FileNameList.Paths[p]);
    listed.Name = NamePartOf(renamed);
    listed.Extension = ExtensionOf(renamed);
    FileNameList.Paths[p] = MergePath(listed);
    d.ScanFilePaths[scan] = renamed;
  }
  // A scan of one point leaves m = 0; the arrays still get one element, while m is the count
  // written.
  const int m = n - 1;
  OneBasedArray<float> radius(1, m > 0 ? m : 1), signal(1, m > 0 ? m : 1), second;
  const float* third = SecondColumnOf(scan);
  if (third) second.Resize(1, m > 0 ? m : 1);
  // j falls one behind k after the left-out point: with n = 5 and point = 3, points 1, 2, 4, 5
  // land at 1 to 4.
  for (int k = 1, j = 1; k <= n; ++k) {
    if (k == point) continue;
    radius[j] = d.ScanRadius[scan][k];
    signal[j] = d.ScanSignal[scan][k];
    if (third) second[j] = third[k];
    ++j;
  }
  return WriteScanFileReported(FileNameList.Paths[p], m, radius.data(), signal.data(),
                               third ? second.data() : nullptr, description.c_str(),
                               h.TimeStampChecked, h);
}
