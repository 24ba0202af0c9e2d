#pragma once
// Stand-ins for the links of the discrete models to the window, for code
// of the models layer (and above) run without it: by the tests of those
// layers and by the benchmarks. A test that checks what a link receives
// installs its own recorder over it.

#include <string>

#include "models/FitDriver.h"
#include "models/FitResultDisplay.h"
#include "models/ParametersCommand.h"
#include "models/SimulationErrors.h"
#include "models/TempParameterFile.h"

// The fits' links to the window: no status lines, final fit or evaluation
// counters are drawn.
inline FitDisplayLinksRecord NoWindowFitDisplay() {
  FitDisplayLinksRecord r;
  r.FitResultText = [](platform::WindowHandle) {};
  r.DrawFinalFit = [](platform::WindowHandle) {};
  r.ShowEvaluationProgress = [](platform::WindowHandle, const std::string&, const std::string&) {};
  return r;
}

// The Parameters command's links to the window: no approach-to-equilibrium
// screen is up, nobody is asked for limits, no plot is rebuilt, no mean-field
// files or skew table are loaded, and a scaling-law calibration is declined.
inline ParametersCommandLinksRecord NoWindowParametersCommand() {
  ParametersCommandLinksRecord r;
  r.EqTestActive = [] { return false; };
  r.ResetEqTest = [] {};
  r.EditMeniscusBottomLimits = [](platform::WindowHandle, bool) {};
  r.RebuildTwoDimensionalPlot = [] {};
  r.LoadCtotDataFiles = [](platform::WindowHandle) {};
  r.WienerSkewingParameters = [](platform::WindowHandle) {};
  r.CalibrateCMPowerLaw = [](platform::WindowHandle) { return false; };
  return r;
}

// The temporary parameter file's links at their defaults (the model commands
// set the model kind), the rest standing in for the shell without a window:
// no menu to mark, no cursor, no mean-field field to save or load beside the
// file, no buffer-mismatch tools, no saved-fit command, not quiet and no
// serial fit running.
inline void InstallNoWindowTempParameterFileLinks() {
  ResetTempParameterFileLinks();
  TempParameterFileLinksRecord& l = TempParameterFileLinks;
  l.ClearFlotationGridReset = [] {};
  l.SaveCtotBesideParameters = [](const std::string&) {};
  l.LoadCtotBesideParameters = [](platform::WindowHandle, const std::string&) {};
  l.FixBufferSedimentationParams = [] {};
  l.BufferSedOff = [](platform::WindowHandle) {};
  l.DrawMeniscusCursor = [](platform::WindowHandle, float) {};
  l.CheckMenuItem = [](platform::WindowHandle, int, bool) {};
  l.ReloadSavedFitParameters = [](platform::WindowHandle) { return false; };
  l.QuietMode = [] { return false; };
  l.SerialFitRunning = [] { return false; };
}

namespace testsupport {

// Every link of the models layer above: no Lamm numerics dialog, no kernel
// column kept, and nothing refreshes the plots on a timer.
inline void InstallNoWindowModelLinks() {
  OpenLammNumericsDialog = [](platform::WindowHandle) {};
  StoreLammColumnForKernel = [](int, const double*, const double*, int) {};
  InstallNoWindowTempParameterFileLinks();
  FitDisplayLinks = NoWindowFitDisplay();
  ParametersCommandLinks = NoWindowParametersCommand();
  ::TimedPlotRefresh = [] {};
}

}  // namespace testsupport
