/*
 * Moves the Lamm solver settings between the global records and a plain list of floats on disk.
 * Saving gathers the values from three shared records into one vector and writes it; reading
 * parses the text, checks the count and only then changes a setting. A value's place in the list
 * is its only identity, so the writing and reading sides have to agree on every index. Reading can
 * end in a save, when the file found is of a shorter layout.
 */
#include "models/LammPreferenceFile.h"

#include <climits>
#include <cmath>
#include <string>

#include "state/LoadOptions.h"
#include "state/ProgramPaths.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "models/LammNumericsDialog.h"
#include "models/ParamsBox.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/GridCountBound.h"
#include "state/ModelParameters.h"
#include "numerics/CVector.h"
#include "platform/BoundedFileRead.h"
#include "ui/Boxes.h"

namespace {

const char* const kLammParametersCaption = "LAMM EQUATION PARAMETERS";

float PreferenceFlag(bool on) {
  return on ? 1.0f : 0.0f;
}

// Truncation towards zero into the int range: a damaged file may hold values
// that no int can take, or no number at all.
int TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// The order here is the file format: each entry's position is the index StoreCommonValues or
// ReadLammEqParameterPreferences takes it back from. A new value goes at the end, with
// LammPreferenceValueCount raised, or older files would be read into the wrong settings. The
// truncation threshold travels as its exponent, so 1e-6 is written as -6 and raised to a power of
// ten again on reading.
CVector PreferenceValues() {
  const LammSolverSettingsRecord& s = LammSolverSettings;
  const float values[LammPreferenceValueCount] = {
      s.SwitchThreshold,
      PreferenceFlag(s.BackDiffusionShutOff),
      static_cast<float>(s.BackDiffusionLevel),
      PreferenceFlag(s.AutoGridSize),
      static_cast<float>(s.DefaultLammGridSize),
      s.PointsPerSigma,
      static_cast<float>(s.MaxGridSize),
      static_cast<float>(s.MinGridSize),
      PreferenceFlag(ScanDataSet.TimesFromW2t),
      PreferenceFlag(s.AutomaticAlgorithm),
      PreferenceFlag(s.FixedTimeStep),
      PreferenceFlag(s.FixedGrid),
      PreferenceFlag(s.MovingFrame),
      PreferenceFlag(s.AutoSGrid),
      static_cast<float>(s.AutoSGridValue),
      FitControl.FitCycleTolerance,
      static_cast<float>(s.MaxChangePerStep),
      s.SwitchThresholdOptimized,
      PreferenceFlag(s.OptimizeGridSpacing),
      PreferenceFlag(ModelParameters.InitialConcentrationExperimental),
      PreferenceFlag(s.DynamicTruncation),
      static_cast<float>(std::log10(s.TruncationThreshold)),
      PreferenceFlag(s.ScanTimeCorrectionOn),
      PreferenceFlag(s.RadialResolutionOn),
      s.ScanVelocity,
      s.RadialResolutionRange,
      PreferenceFlag(ScanDataSet.CheckRotorAcceleration),
      static_cast<float>(s.VariableSpeedDShutOff),
  };
  return CVector(LammPreferenceValueCount, values);
}

// Values 0 to 25, which every readable file holds.
void StoreCommonValues(const CVector& v) {
  LammSolverSettingsRecord& s = LammSolverSettings;
  s.SwitchThreshold = v[0];
  s.BackDiffusionShutOff = v[1] > 0;
  s.BackDiffusionLevel = v[2];
  s.AutoGridSize = v[3] > 0;
  s.DefaultLammGridSize = TruncateToInt(v[4]);
  s.PointsPerSigma = v[5];
  s.MaxGridSize = TruncateToInt(v[6]);
  s.MinGridSize = TruncateToInt(v[7]);
  ScanDataSet.TimesFromW2t = v[8] > 0;
  // The ramp flag has no entry of its own in the file; it is derived here as the opposite of
  // TimesFromW2t.
  ScanDataSet.RampRotorSpeed = !ScanDataSet.TimesFromW2t;
  s.AutomaticAlgorithm = v[9] > 0;
  s.FixedTimeStep = v[10] > 0;
  s.FixedGrid = v[11] > 0;
  s.MovingFrame = v[12] > 0;
  s.AutoSGrid = v[13] > 0;
  s.AutoSGridValue = v[14];
  FitControl.FitCycleTolerance = v[15];
  s.MaxChangePerStep = v[16];
  s.SwitchThresholdOptimized = v[17];
  s.OptimizeGridSpacing = v[18] > 0;
  // Only the experimental switch: its partner keeps what it was.
  ModelParameters.InitialConcentrationExperimental = v[19] > 0;
  s.DynamicTruncation = v[20] > 0;
  // A threshold beyond its range is not taken (ReadLammEqParameterPreferences
  // names it): the one in force stays.
  if (TruncationThresholdRange.Holds(static_cast<double>(v[21])))
    s.TruncationThreshold = std::pow(10.0, static_cast<double>(v[21]));
  s.ScanTimeCorrectionOn = v[22] > 0;
  s.RadialResolutionOn = v[23] > 0;
  s.ScanVelocity = v[24];
  s.RadialResolutionRange = v[25];
}

}  // namespace

// A path set in ProgramPaths wins. Otherwise folder and name are joined as they stand, so
// InstallationFolder has to end with its separator.
std::string LammPreferenceFilePath() {
  if (!ProgramPaths.LammPreferenceFile.empty()) return ProgramPaths.LammPreferenceFile;
  return ProgramPaths.InstallationFolder + "zedarozazururaro.ini";
}

void SaveLammEqParameterPreferences(platform::WindowHandle window) {
  DebugLog(window, "\nEnter SaveLammEqParameterPreferences");
  PreferenceValues().WriteFile(LammPreferenceFilePath());
  DebugLog(window, " --> done.");
}

// Each return of false comes before the first assignment to a setting, so a refused file leaves
// the settings untouched. True means the values were taken, even if the truncation exponent alone
// was declined.
bool ReadLammEqParameterPreferences(platform::WindowHandle window) {
  DebugLog(window, "\nEnter ReadLammEqParameterPreferences");
  const std::string path = ReadableCopy(LammPreferenceFilePath());
  std::string text;
  if (!ReadSettingsFile(path, text)) return false;
  CVector values;
  // The file is there: a refusal names what in it cannot be taken, the
  // damaged line and word, or how short it falls.
  std::string problem = values.ReadText(text);
  const int count = static_cast<int>(values.count());
  // A parse problem takes precedence, since a count cut short by a damaged word would hide the
  // real cause.
  if (problem.empty() && count < LammPreferenceMinimumCount)
    problem = "it holds " + std::to_string(count) + " values, and the preferences take " +
              std::to_string(LammPreferenceMinimumCount) + " or more, one per line";
  if (!problem.empty()) {
    platform::Current().ShowMessageBox({window,
                                        "cannot initialize Lamm eq. preferences from " + path +
                                            ": " + problem + "\n -> using defaults now",
                                        kLammParametersCaption, platform::BoxIcon::None,
                                        platform::BoxButtons::Ok});
    return false;
  }
  StoreCommonValues(values);
  if (const auto exponent = static_cast<double>(values[21]);
      !TruncationThresholdRange.Holds(exponent))
    platform::Current().ShowMessageBox(
        {window,
         path + " holds " + FormatText("%g", exponent) +
             " as log10 of the truncation threshold, which takes " + TruncationThresholdRange.rule +
             ": the threshold in force is kept",
         kLammParametersCaption, platform::BoxIcon::Warning, platform::BoxButtons::Ok});
  // ApplyLammSolverSettings passes this text on to the solver as the source of its grid size.
  GridCountSources.LammGrid = "the Lamm preference file " + path;
  bool rewrite = false;
  // Values past the minimum are taken one by one as far as the file goes. With 26 values both
  // settings keep what is in force and the file is rewritten; with 27 the first is read and only
  // the second is kept.
  if (count >= 27)
    ScanDataSet.CheckRotorAcceleration = values[26] > 0;
  else
    rewrite = true;
  if (count >= 28)
    LammSolverSettings.VariableSpeedDShutOff = values[27];
  else
    rewrite = true;
  // Has to run before the save below, so that a rewritten file holds the corrected grid sizes.
  // That save also replaces a declined exponent with that of the threshold in force.
  EnforceLammGridMinimums(LammSolverSettings);
  DebugLog(window, "-> done.");
  if (rewrite) SaveLammEqParameterPreferences(window);
  return true;
}
