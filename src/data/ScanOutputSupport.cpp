/*
 * Helps operations that write new scan files from the loaded data: it derives names and folders
 * from paths, converts intensities, adapts headers and tells the user about refusals and failures.
 * The path helpers rest on SplitPath, while the functions that depend on loaded data read the
 * shared ScanDataSet and option objects at the moment of the call.
 */
#include "data/ScanOutputSupport.h"

#include <cmath>

#include "state/LoadOptions.h"
#include "data/DataSetLinks.h"
#include "data/FilePathParts.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanFileWriter.h"
#include "data/ScanReaderOptions.h"
#include "ui/Sounds.h"

bool IsIntensityFileName(const std::string& fileName) {
  const std::string ext = ExtensionOf(fileName);
  // Index 0 is the dot, so ".RI1" has its 'I' at index 2; an extension shorter than three
  // characters is no intensity name.
  return ext.size() >= 3 && (ext[2] == 'i' || ext[2] == 'I');
}

float PseudoAbsorbance(float reference, float sample) {
  // Intensities 1000 and 100 give 1.0. Zero, negative and NaN inputs fail the comparisons and fall
  // through to 10.
  if (reference > 0.0f && sample > 0.0f) return std::log10(reference / sample);
  return 10.0f;
}

float PseudoAbsorbanceOf1000(float value) {
  if (value > 0.0f) return std::log10(1000.0f / value);
  return 10.0f;
}

std::string OutputFolderOf(const std::string& path) {
  const PathParts parts = SplitPath(path);
  return parts.Drive + parts.Directory;
}

std::string NamePartOf(const std::string& fileName) {
  return SplitPath(fileName).Name;
}

std::string ExtensionOf(const std::string& fileName) {
  return SplitPath(fileName).Extension;
}

std::string WithExtensionLetter(const std::string& extension, char letter) {
  std::string ext = extension;
  // ".RI1" with the letter 'A' becomes ".RA1"; a shorter extension comes back unchanged.
  if (ext.size() >= 3) ext[2] = letter;
  return ext;
}

bool RefuseDlsData(platform::WindowHandle owner) {
  if (!DlsDataMode) return false;
  PlayInfoSound();
  platform::Current().ShowMessageBox({owner, "not implemented for DLS data", "ERROR",
                                      platform::BoxIcon::Information, platform::BoxButtons::Ok});
  return true;
}

bool WriteScanFileReported(const std::string& path, int pointCount, float* radius, float* signal,
                           const float* third, const char* description, bool stampChecked,
                           const ScanHeader& header) {
  if (WriteScanFile(path, pointCount, radius, signal, third, description, stampChecked, header))
    return true;
  ShowLoadError(nullptr, "could not write " + path, "ERROR");
  return false;
}

ScanHeader AsAbsorbanceHeader(const ScanHeader& header) {
  // Works on a copy, so the caller's header keeps its type. V has to become W and not R, because
  // WriteScanFile picks the decimal wavelength by that type.
  ScanHeader h = header;
  if (h.DataType == 'I') h.DataType = 'R';
  if (h.DataType == 'V') h.DataType = 'W';
  return h;
}

void MoveTempParameterFile(const std::string& folder) {
  const auto& d = ScanDataSet;
  if (d.NFILES < 1) return;
  // ScanTimeOrder is used from index 1, and its entry is the index of the scan's path. Only the
  // stored path changes here: for folder "/d/" and earliest scan "a.RA1" it becomes
  // "/d/~tmppars.RA1", or "/d/a.~p" with the old convention.
  const std::string& earliest = d.ScanFilePaths[d.ScanTimeOrder[1]];
  DataFileLocation.TempParameterFilePath = LoadOptions.OldFilenameConvention
                                               ? folder + NamePartOf(earliest) + ".~p"
                                               : folder + "~tmppars" + ExtensionOf(earliest);
}

void ReportCouldNotOpen(platform::WindowHandle owner, const std::string& path) {
  PlayInfoSound();
  platform::Current().ShowMessageBox({owner, FormatText("could not open %s", path.c_str()), "ERROR",
                                      platform::BoxIcon::Information, platform::BoxButtons::Ok});
}

const float* SecondColumnOf(int i) {
  const auto& d = ScanDataSet;
  // A column shorter than the point count is withheld, since a writer would read past its end.
  if (!ScanReaderOptions.IntensityData || d.ScanSecondColumn[i].size() < d.ScanPointCount[i])
    return nullptr;
  return d.ScanSecondColumn[i].data();
}
