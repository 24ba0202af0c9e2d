/*
 * Two entry points copy scans under names that carry their detector settings.
 * CopySortedFluorescenceFiles walks the folder of the first loaded file, filters by size, name,
 * cell and signal, reads the headers from disk, and can gather the copies in a FluorescenceGroups
 * table that is written as list files at the end. CopyLoadedFluorescenceFiles takes just the
 * loaded scans with their headers in memory, without filters or lists. Both need the fluorescence
 * option on and at least one loaded file, and both stop at the first failed copy.
 */
#include "tools/FluorescenceSort.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "data/ListFiles.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileReader.h"
#include "data/ScanFileTimes.h"
#include "data/ScanReaderOptions.h"
#include "numerics/OneBasedArrays.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

namespace fs = std::filesystem;

namespace {

void Show(const std::string& text) {
  platform::Current().ShowMessageBox(
      {nullptr, text, "", platform::BoxIcon::None, platform::BoxButtons::Ok});
}

void Status(platform::WindowHandle window, int y, const std::string& text) {
  if (window != nullptr) platform::Current().DrawWindowText(window, 50, y, text);
}

// Copies with overwrite and gives the copy the original's file times (the
// creation time cannot be set here and stays the copy's own).
bool CopyWithTimes(const std::string& from, const std::string& to, const ScanHeader& header) {
  std::string why;
  if (!platform::CopyFileReplacing(from, to, &why)) {
    Show(FormatText("could not copy file to new destination %s (%s)", to.c_str(), why.c_str()));
    return false;
  }
  RestoreFileTimes(to, FileTimesOf(header));
  return true;
}

// Takes names such as A0012.F03, case-sensitively. The length tests come before the indexing, so a
// one-letter name or a bare dot is refused and not read past its end.
bool NameQualifies(const fs::path& p) {
  const std::string name = p.filename().string(), ext = p.extension().string();
  return name.size() >= 2 && (name[0] == 'A' || name[0] == 'B') && name[1] == '0' &&
         ext.size() >= 2 && ext[0] == '.' && ext[1] == 'F';
}

// Some point of [rMin, rMax] (up to the second-to-last point) is too weak or
// too noisy.
bool FailsThreshold(const FluorescenceSortRequest& r, int n, const OneBasedArray<float>& radius,
                    const OneBasedArray<float>& signal, const OneBasedArray<float>& third) {
  // Skipping up to rMin and stopping past rMax relies on radii that rise with k. A scan with no
  // point in the range passes.
  int k = 1;
  while (k < n && radius[k] < r.rMin) ++k;
  for (; k <= n - 1 && radius[k] <= r.rMax; ++k) {
    if (signal[k] < r.minimalSignal) return true;
    // The noise column may be shorter than the scan; points beyond its end are judged by signal
    // alone.
    if (k <= third.size() && third[k] > r.maximalNoise) return true;
  }
  return false;
}

}  // namespace

// For A0012.F03 with voltage 500, range 2 and gain 4 the key is .F03_A_PMV500_r2_g4. The key
// serves as group identity, as part of the copy's name and as part of the list's name, so a change
// of format changes all three.
std::string FluorescenceGroupKey(const std::string& path, const ScanHeader& h) {
  const fs::path p(path);
  const std::string name = p.filename().string();
  const char first = name.empty() ? '_' : name[0];
  return FormatText("%s_%c_PMV%d_r%d_g%d", p.extension().string().c_str(), first,
                    WholeHeldTo(h.PmtVoltage, -1000000, 1000000), h.Range, h.Gain);
}

std::string SortedCopyPath(const std::string& path, const ScanHeader& h) {
  const fs::path p(path);
  const std::string stem = p.stem().string();
  // A0012.F03 becomes sorted/0012.F03_A_PMV500_r2_g4: the dropped letter lives on in the key.
  // std::min keeps substr in range when the stem is empty.
  return (p.parent_path() / "sorted" /
          (stem.substr(std::min<std::size_t>(1, stem.size())) + FluorescenceGroupKey(path, h)))
      .string();
}

int FluorescenceGroups::Find(const std::string& key) {
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (groups[g].key == key) return static_cast<int>(g);
  if (static_cast<int>(groups.size()) >= kMaxGroups) return -1;
  groups.push_back({key, {}, 0.0});
  return static_cast<int>(groups.size()) - 1;
}

bool FluorescenceGroups::Add(const std::string& path, const std::string& key, double time,
                             double tMin, double step, double tMax) {
  if (time <= tMin) return false;
  const int g = Find(key);
  if (g < 0) {
    ErrorBox("\n\aAttention: too many groups of detector settings - file left out of the lists");
    return false;
  }
  // Taken after Find, because a new group can move the vector's elements and leave an older
  // reference dangling.
  Group& group = groups[static_cast<std::size_t>(g)];
  // With a step of 10 and a first file at 25, a file at 35 is refused and one at 36 is taken,
  // which then becomes the new lastTime. Files must therefore arrive in rising time; one earlier
  // than lastTime is refused.
  if (!group.files.empty() && !(time > group.lastTime + step && time < tMax)) return false;
  if (static_cast<int>(group.files.size()) >= kMaxFiles) {
    ErrorBox("\n\aAttention: too many files in one group of detector settings");
    return false;
  }
  group.files.push_back(path);
  group.lastTime = time;
  return true;
}

bool WriteSortedFluorescenceLists(const FluorescenceGroups& groups) {
  for (const auto& g : groups.groups) {
    // Find can make a group before it has a file, and front() below needs one.
    if (g.files.empty()) continue;
    const fs::path folder = fs::path(g.files.front()).parent_path();
    const std::string path = (folder / ("list" + g.key)).string();
    std::string text = "newformat n=1\n" + folder.string() + "\n";
    for (const std::string& f : g.files) text += fs::path(f).filename().string() + "\n";
    std::string why;
    if (!platform::WriteFileReplacing(path, text, false, &why)) {
      ErrorBox(FormatText("\n\aAttention: could not open %s (%s)", path.c_str(), why.c_str()));
      return false;
    }
  }
  return true;
}

int CopySortedFluorescenceFiles(platform::WindowHandle window, const FluorescenceSortRequest& r) {
  if (!ScanReaderOptions.FluorescenceData) return 0;
  BuildFileNameList(0);
  if (FileNameList.Count < 1) return 0;
  const fs::path folder = fs::path(FileNameList.Paths[1]).parent_path();
  const bool lists = r.makeLists && r.targetCount > 0;
  // A range of 0 to 1000 s and a target of 100 give a step of 10 s. The test of targetCount in
  // lists keeps this from dividing by zero.
  const double step = lists ? (r.tMax - r.tMin) / r.targetCount : 0.0;
  std::error_code ec;
  fs::create_directories(folder / "sorted", ec);
  // A defined order: the reference size is that of the first file by name.
  std::vector<fs::path> files;
  // The walk does not descend into subfolders, so copies already in "sorted" are not sorted again.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  FluorescenceGroups groups;
  std::uintmax_t reference = 0;
  bool haveReference = false;
  int copies = 0;
  for (const fs::path& p : files) {
    const std::uintmax_t size = fs::file_size(p, ec);
    if (!haveReference) {
      reference = size;
      haveReference = true;
    }
    // Integer halving: with a reference of 1001 bytes, a file of 500 is skipped and one of 501
    // goes on.
    if (size <= reference / 2 || !NameQualifies(p)) continue;
    ScanHeader h;
    int n = 0;
    OneBasedArray<float> radius, signal, third;
    bool stamp = false;
    // An unreadable scan returns at once, without writing lists; a failed copy below only leaves
    // the loop, so the lists still cover the copies made until then.
    if (ReadScanFile(p.string(), &h, &n, &radius, &signal, &third, &stamp, 0.0f) == 0) {
      Show(FormatText("could not read %s as a scan - sorting ended", p.string().c_str()));
      return copies;
    }
    if (h.Cell == r.excludedCell) continue;
    if (r.thresholdFilter && FailsThreshold(r, n, radius, signal, third)) continue;
    const std::string target = SortedCopyPath(p.string(), h);
    Status(window, 50 + h.Cell, target);
    // Read before copying, since opening the original may change its access time. CopyWithTimes
    // takes the times from the header, so they are put there first.
    const ScanFileTimes times = ReadFileTimes(p.string());
    h.CreationTime = times.CreationTime;
    h.LastAccessTime = times.LastAccessTime;
    h.LastWriteTime = times.LastWriteTime;
    h.FileTimesValid = times.FileTimesValid;
    if (!CopyWithTimes(p.string(), target, h)) break;
    ++copies;
    if (lists)
      groups.Add(target, FluorescenceGroupKey(p.string(), h), h.Time, r.tMin, step, r.tMax);
  }
  if (lists) {
    WriteSortedFluorescenceLists(groups);
    Status(window, 50 + static_cast<int>(groups.groups.size()),
           std::string("all done") + std::string(92, ' '));
  }
  return copies;
}

int CopyLoadedFluorescenceFiles(platform::WindowHandle window) {
  if (!ScanReaderOptions.FluorescenceData) return 0;
  BuildFileNameList(0);
  if (FileNameList.Count < 1) return 0;
  std::error_code ec;
  fs::create_directories(fs::path(FileNameList.Paths[1]).parent_path() / "sorted", ec);
  const auto& d = ScanDataSet;
  int copies = 0;
  for (int k = 1; k <= FileNameList.Count; ++k) {
    // Position k in the file list must be the same scan as position k in time order, or copies
    // would be named after another scan's settings.
    const ScanHeader& h = d.ScanHeaders[d.ScanTimeOrder[k]];
    const std::string target = SortedCopyPath(FileNameList.Paths[k], h);
    Status(window, 50 + h.Cell, target);
    if (!CopyWithTimes(FileNameList.Paths[k], target, h)) break;
    ++copies;
  }
  return copies;
}
