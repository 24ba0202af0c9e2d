/*
 * Judges from scan headers whether a run changed rotor speed and did so cleanly, and converts
 * speed programs between a speed-steps text file and an instrument method file. The analysis asks
 * HasVariableSpeed first, so a run at constant speed leaves with both flags false. Each conversion
 * passes the program through a local CRotorSpeedProfile that reads one format and writes the
 * other. The command picks its paths through the replaceable ChooseSpeedFile, takes the direction
 * from the input's extension and asks for method settings when a method is to be written.
 */
#include "data/SpeedSeries.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "state/ProgramPaths.h"
#include "data/ShowTextFile.h"
#include "ui/Boxes.h"

namespace {

constexpr float SameSpeedRpm = 10.0f;
// Scans after ten hours at a lower speed than an earlier one belong to a run
// that went back down, not to a rising series towards equilibrium.
constexpr double LateScanSeconds = 36000.0;

// A file dialog stand-in: an entry box captioned with the title, holding
// the offered path.
bool ChooseByEntryBox(std::string& path, const std::string& title, const std::string& filter) {
  platform::EntryRequest request;
  request.caption = title;
  request.prompt = filter;
  request.text = path;
  request.capacity = 4096;
  if (!platform::Current().ShowEntryDialog(request)) return false;
  path = request.text;
  return true;
}

}  // namespace

SpeedFileChooser ChooseSpeedFile = ChooseByEntryBox;

bool HasVariableSpeed(int scanCount, const ScanHeader* headers) {
  // Scan 1 is the reference, so a count of 0 or 1 reads no header. Differences are taken from it,
  // not from the neighbour: 3000, 3006 and 3012 rpm count as variable through the third scan.
  for (int k = 2; k <= scanCount; ++k)
    if (std::fabs(headers[k].Rpm - headers[1].Rpm) >= SameSpeedRpm) return true;
  return false;
}

bool AnalyzeSpeedChanges(int scanCount, const ScanHeader* headers, bool& SpeedSeriesIrregular,
                         bool& SpeedsOnlyIncrease) {
  SpeedSeriesIrregular = false;
  SpeedsOnlyIncrease = false;
  if (!HasVariableSpeed(scanCount, headers)) return false;
  SpeedsOnlyIncrease = true;
  std::vector<float> speeds{headers[1].Rpm};
  for (int k = 1; k <= scanCount; ++k) {
    const ScanHeader& scan = headers[k];
    // Compares with the whole set, not just the scan before: one faster scan at an earlier time
    // clears the flag, while equal times do not.
    for (int l = 1; l <= scanCount; ++l)
      if (headers[l].Rpm > scan.Rpm && headers[l].Time < scan.Time) SpeedsOnlyIncrease = false;
    // The list holds the speeds of scans 1 to k, so the late-scan test below relies on headers in
    // time order. With 3000, 5000 and 3000 rpm, the last at 40000 s, the third scan finds 5000 and
    // marks the series irregular; at 30000 s it would not.
    if (std::find(speeds.begin(), speeds.end(), scan.Rpm) == speeds.end())
      speeds.push_back(scan.Rpm);
    if (scan.Time > LateScanSeconds &&
        std::any_of(speeds.begin(), speeds.end(), [&](float s) { return s > scan.Rpm; }))
      SpeedSeriesIrregular = true;
  }
  if (speeds.size() == 1) SpeedsOnlyIncrease = false;
  for (int k = 2; k <= scanCount; ++k) {
    if (headers[k].Cell != headers[1].Cell ||
        std::fabs(headers[k].Wavelength - headers[1].Wavelength) > 10.0f)
      SpeedSeriesIrregular = true;
  }
  return true;
}

bool ConvertEquToSpeedSteps(const std::string& methodPath, const std::string& stepsPath,
                            std::optional<float> cycleSeconds) {
  CRotorSpeedProfile profile;
  return profile.SpeedStepsFromEqu(methodPath, cycleSeconds) && profile.SaveSpeedSteps(stepsPath);
}

bool ConvertSpeedStepsToEqu(const std::string& stepsPath, const std::string& methodPath,
                            float cycleSeconds, int temperature, int finalScans,
                            int maxScansPerStep) {
  CRotorSpeedProfile profile;
  const bool loaded = profile.LoadSpeedSteps(stepsPath);
  profile.KeepRepairedCopy();
  // A file that did not load has said so; a single step is refused by the
  // writer with its own message.
  if (profile.SpeedStepCount() > 0)
    profile.WriteEquMethodRows(methodPath, cycleSeconds, temperature, finalScans, maxScansPerStep,
                               false);
  return loaded;
}

namespace {

bool AskMethodSettings(float& temperature, float& cycle, int& maxScans, int& finalScans) {
  return InputFloat(temperature, 20.0f, true, "temperature (C)", "create EQU method") &&
         InputFloat(cycle, 90.0f, true, "scan cycle time (sec)", "create EQU method") &&
         AskMethodScans(nullptr, maxScans, finalScans, "create EQU method",
                        "CALCULATE MINIMUM TIME TO EQ");
}

// Clamping first keeps large values within int, where the cast would otherwise be undefined.
// Rounds down: 20.7 gives 20, -0.5 gives -1.
int FloorOf(float v) {
  return static_cast<int>(std::floor(std::clamp(v, -1e9f, 1e9f)));
}

}  // namespace

int MethodTemperature(float celsius) {
  return WholeHeldTo(std::trunc(static_cast<double>(celsius)), -100, 100);
}

bool AskMethodScans(platform::WindowHandle owner, int& maxScansPerStep, int& finalScans,
                    const char* caption, const char* finalCaption) {
  return InputWholeIn(owner, maxScansPerStep, 1, 0, MostMethodScans, "max # of scans per step",
                      caption) &&
         InputWholeIn(owner, finalScans, 0, 0, MostMethodScans, "# of final scans", finalCaption);
}

void CmConvertSpeedStepsEqu(platform::WindowHandle) {
  std::string input = ProgramPaths.InstallationFolder + SpeedStepsFileName;
  if (!ChooseSpeedFile(input, "input file", "speedsteps txt file (*.txt*)")) return;
  const std::filesystem::path in(input);
  const std::string extension = in.extension().string();
  // Index 0 is the dot, and the size test guards index 1. So .txt is taken as speed steps, while
  // .EQU or no extension is read as a method.
  const bool stepsFile = extension.size() > 1 && (extension[1] == 't' || extension[1] == 'T');
  std::string output;
  bool converted = false;
  if (stepsFile) {
    output = std::filesystem::path(in).replace_extension(".EQU").string();
    if (!ChooseSpeedFile(output, "output file", "speedsteps EQU file (*.EQU*)")) return;
    float temperature = 0, cycle = 0;
    int maxScans = 0, finalScans = 0;
    if (!AskMethodSettings(temperature, cycle, maxScans, finalScans)) return;
    // finalScans goes before maxScans, the reverse of the order they are asked in; both are int,
    // so a swap would compile unnoticed.
    converted =
        ConvertSpeedStepsToEqu(input, output, cycle, FloorOf(temperature), finalScans, maxScans);
  } else {
    output = (in.parent_path() / SpeedStepsFileName).string();
    if (!ChooseSpeedFile(output, "output file", "speedsteps txt file (*.txt*)")) return;
    converted = ConvertEquToSpeedSteps(input, output);
  }
  if (converted) ShowTextFile(output);
}
