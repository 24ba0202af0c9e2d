#pragma once
// The steps the loaders share, in the order a load takes them. Each works on
// the program-wide data set; the loaders decide which steps run.

#include <string>
#include <vector>

#include "data/FilePathParts.h"
#include "data/ScanHeader.h"
#include "numerics/OneBasedArrays.h"
#include "platform/Platform.h"

// One file of a load: where it is read from, and the name the data set keeps.
struct LoadFile {
  std::string FullPath;
  std::string FileName;  // name and extension, no folder
};

// Removes the progress line of a load at every exit of the loader.
class LoadProgressLine {
 public:
  explicit LoadProgressLine(platform::WindowHandle window);
  ~LoadProgressLine();
  LoadProgressLine(const LoadProgressLine&) = delete;
  LoadProgressLine& operator=(const LoadProgressLine&) = delete;
  void Advance(int done, int total);

 private:
  platform::WindowHandle window_;
};

// The point-averaging distance handed to the reader: the radial resolution
// when it is coarser than 0.001 cm, none for equilibrium data.
float LoadAveragingDistance();

// While it lives, the reader takes files as electrophoresis scans when the
// loaded set is of that kind: a reload or an addition reads the set's files
// as they were loaded, and the set keeps its kind.
class ReadAsLoadedSet {
 public:
  ReadAsLoadedSet();
  ~ReadAsLoadedSet();
  ReadAsLoadedSet(const ReadAsLoadedSet&) = delete;
  ReadAsLoadedSet& operator=(const ReadAsLoadedSet&) = delete;

 private:
  bool request_;
};

// One scan file read whole, before the loaded set is touched.
struct ReadScanFileData {
  std::string KeptName;  // the name the data set keeps: as it is on disk
  ScanHeader Header;
  int PointCount = 0;
  OneBasedArray<float> Radius, Signal, SecondColumn;
  bool StampChecked = false;  // its time-stamp tag
  bool Intensity = false;     // read as an intensity scan
};

// The refusal of interference files mixed with files of another kind.
inline constexpr const char* kMixedDataTypes = "mixed data types";

// A load's files read and checked before the loaded set is replaced: empty
// when every file was read (scans then holds them in order, and the
// reader's kind flags are those the files gave); else the path of the first
// that was not and why, naming its line and word as the reader does (the
// kind flags then as they were), or the mix of interference files with
// files of another kind. A refused load so leaves the loaded data, their
// model and fit as they were. progress, when given, advances per file.
std::string ReadScanFilesOfLoad(const std::vector<LoadFile>& files, float averagingDistance,
                                std::vector<ReadScanFileData>& scans,
                                LoadProgressLine* progress = nullptr);

// Places a read scan into the empty slots of scan i and prepares it for use:
// intensity columns exchanged, scan time from omega^2 t when asked
// (w2tTimes), model and noise zero, residuals a copy of the signal, plot
// views.
void PlaceScanInSlot(platform::WindowHandle window, int i, ReadScanFileData&& scan, bool w2tTimes);

// The list of the files a load reads (FileNameList), in the order read:
// what a reload, a scan left out or a point deleted go back to, never the
// files of a set loaded before by another road.
void NameListedFiles(const std::vector<LoadFile>& files);

// The files a load keeps beside its scans, named after the folder of the
// load (location) and the name and extension of the scan loaded last
// (lastScan): the saved analysis ~tmppars, the grid file sdist, the rotor
// speed course speedsteps.txt and the copy of that course repaired as it
// was read (speedsteps.txt_fixed). The one place their names are made: the
// load names them so, and a batch run refuses them as its flag.
struct FilesBesideScans {
  std::string SavedAnalysis;
  std::string Grid;
  std::string SpeedSteps;
  std::string RepairedSpeedSteps;
};
FilesBesideScans FilesBesideTheScans(const PathParts& location, const PathParts& lastScan);
// The same for the scans a list names, as the load from a list takes them
// (the folder of the first, the name of the last); none for an empty list.
FilesBesideScans FilesBesideListedScans(const std::vector<std::string>& paths);

// The files kept beside the data, named after the data folder and the file
// name and extension of the scan loaded last (DataFileLocation).
void SetTempParameterFilePath(const PathParts& location);
void SetSdistFilePath(const PathParts& location);
void SetNotesFilePath(const PathParts& location, const LoadFile& first);

// Buffer temperature and RT from the temperature of the scan loaded last.
void SetRunTemperature();

// Meniscus and bottom from the first file, fit limits inside them, each only
// where not set yet; then the default ranges of meniscus and bottom.
void SetMeniscusBottomLimitDefaults();

// ScanTimeOrder sorted by time, scans of equal times in their present order.
void SortScansByTime();

// Noise and baseline fit defaults for the kind of data (skipped with
// setFlags false), the electrophoresis switches and the noise buttons.
void SetNoiseDefaults(platform::WindowHandle window, bool setFlags);

// The baseline of the record and its slot back to 0: a load of another kind
// of data (correlation functions after scans, or scans after them) must not
// show a value fitted to the old data, in the old data's units, as the new
// data's start.
void ForgetBaselineOfOtherData();

// The fit limits back to unset when scans follow correlation functions:
// logarithms of lag times are no start for radii, and the load's checks
// would move such a right limit to bottom - 0.01 instead of setting the
// fresh bottom - 0.15, which keeps the fit off the bottom's artefacts.
void ForgetFitLimitsOfOtherData();

// Common grid, fit indices and the component grid arrays of the loaded set.
void BuildGridAndFitIndices();
