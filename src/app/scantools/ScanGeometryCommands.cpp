// The corrections of radii and times, and the tools that write new files
// from the loaded scans.

#include <cmath>
#include <filesystem>

#include "app/support/CommandTable.h"
#include "state/LoadOptions.h"
#include "app/scantools/ScanCorrectionCommands.h"
#include "app/scantools/ScanToolSupport.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/ToolPlots.h"
#include "app/viewcmds/ViewCommands.h"
#include "app/support/OptionBoxes.h"
#include "app/support/TXLAWindow.h"
#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "data/DerivedDataSets.h"
#include "data/EquilibriumSort.h"
#include "data/ListFiles.h"
#include "data/LoadData.h"
#include "data/RawDataEdits.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "data/SpeedStepsForData.h"
#include "state/SolventConditions.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

namespace {

// The data menu's "Set Radial Resolution".
constexpr int kSetRadialResolutionCommand = 590;

// Scan arrays count from 1, so index 1 is the first scan. With no scans loaded the result is an
// empty string.
std::string FirstScanPath() {
  const auto& d = ScanDataSet;
  if (d.NFILES < 1) return {};
  return (std::filesystem::path(DataFileLocation.DataFolder) / d.ScanFilePaths[1]).string();
}

}  // namespace

// Under MultiSpeedAutoload the save, field and reload questions count as answered with yes, and
// the stretch module is asked for only after a rotor entry of 0 or an invalid one. Cancelling a
// number box returns before any scan is shifted, though the output folder may exist by then.
void CmShiftScansUndoRotorStretch(TXLAWindow& window) {
  const char* caption = "Undo Rotor Stretch";
  if (!ScansLoaded()) return;
  const bool autoload = LoadOptions.MultiSpeedAutoload;
  float rotorEntry = 8.0f;
  if (!AskNumber(window, rotorEntry, autoload ? "rotor (4 or 8) or 0 for manual" : "rotor (4 or 8)",
                 caption))
    return;
  // Any entry but 4, 8 or 0 is an invalid rotor, one no int holds too.
  const int rotor = WholeWithin(rotorEntry, 0, 8).value_or(-1);
  // Rotors 4 and 8 have fixed modules. An entry of 0 means manual input starting from the value
  // for rotor 8, while an invalid entry such as 7 leaves the module at 0, so the manual box opens
  // with 0.
  float modulus = 0.0f;
  bool manual = rotor == 0;
  if (rotor == 4)
    modulus = 8.62e-6f;
  else if (rotor == 8)
    modulus = 9.59e-6f;
  else if (rotor != 0) {
    Tell(window, "invalid rotor", caption);
    manual = true;
  }
  if (rotor == 0) modulus = 9.59e-6f;

  const bool save = autoload || Ask(window, "save new data?", caption);
  std::string path;
  std::string folder;
  if (save) {
    // The default target is a subfolder next to the first scan, which keeps the stretched data
    // apart from the loaded files.
    const std::filesystem::path first = FirstScanPath();
    folder = (first.parent_path() / "unstretch").string();
    std::error_code ec;
    // The error code form does not throw, and an already existing folder is no error. That is why
    // ec is tested and not the return value, which is false for an existing folder.
    std::filesystem::create_directories(folder, ec);
    if (!ec) {
      path = (std::filesystem::path(folder) / "newscandata").string();
    } else if (!autoload) {
      path = first.string();
      // Cancelled, the path stayed the first scan's, which the stretched
      // data were then written over.
      if (!ChooseSaveFileName(window, path, 999, "select save path")) return;
      folder = std::filesystem::path(path).parent_path().string();
    }
  }
  const bool maintainField = autoload || Ask(window, "maintain field?", caption);
  if (manual && !AskNumber(window, modulus, "stretch module", caption)) return;
  if (!autoload && !AskNumber(window, modulus, "stretch module", caption)) return;
  const bool reload = autoload || Ask(window, "reload stretched data?", caption);
  if (reload) {
    // The reload depends on this order: the scans are shifted, the name list is built and pointed
    // at the new folder, the list file is written, and only then are the scans read back through
    // it. If the shift reports failure, the loaded scans are not replaced.
    if (ShiftScansForRotorStretch(modulus, path, maintainField, true)) {
      BuildFileNameList(0);
      SetListFolder(folder);
      WriteListFile(true);
      ReloadFromList(window.Handle());
    }
  } else {
    ShiftScansForRotorStretch(modulus, path, maintainField, false);
  }
  Repaint(window);
}

// Both rates are needed before anything is extracted, so cancelling either box ends the command.
void CmCreateSpeedstepsFile(TXLAWindow& window) {
  const char* caption = "EXTRACT SPEED SCHEDULE";
  if (!ScansLoaded()) return;
  float acceleration = 280.0f, deceleration = 100.0f;
  if (!AskNumber(window, acceleration, "acceleration rate (rpm/sec)", caption) ||
      !AskNumber(window, deceleration, "deceleration rate (rpm/sec)", caption))
    return;
  // The speed plot appears only when a schedule was extracted. The check below looks at the state
  // of the data set instead, so it also acts on speed steps that were in use before this command.
  if (SpeedStepsFromScans(acceleration, deceleration)) CmShowRotorSpeedPlot(window);
  if (ScanDataSet.UsingSpeedSteps) TimesFromW2tOff(window.Handle());
}

void CmCorrectIFRadialCalibration(TXLAWindow& window) {
  const char* caption = "RECALIBRATE RADIUS";
  if (!ScansLoaded()) return;
  Tell(window,
       "correct radial calibration in interference requires location of the \n transition from "
       "fringes to grey in the counterbalance image.\nIf the transition grey-black has been used "
       "erroneously, please \nenter the estimated radial positions of these points: \n(accept "
       "defaults if not known)",
       caption);
  float left = 5.9f, right = 7.1f;
  if (!AskNumber(window, left, "left transition grey-black was at", caption) ||
      !AskNumber(window, right, "right transition grey-black was at", caption))
    return;
  // The reference positions 5.85 and 7.15 cm go to the two entries.
  const float a = (right - left) / (7.15f - 5.85f);
  // With the defaults, a = 1.2 / 1.3 = 0.923 and b = 5.9 - 5.4 = 0.5, so the line a * r + b takes
  // 5.85 to 5.9 and 7.15 to 7.1.
  const float b = left - 5.85f * a;
  CorrectIFRadialCalibration(a, b);
  Repaint(window);
  PlayOkSound();
  OfferToSaveScans(window);
}

// The w^2t offset is only proposed from the time offset and can be overwritten in its box. Nothing
// is changed until both numbers are confirmed.
void CmAddConstantTimeAndW2t(TXLAWindow& window) {
  const char* caption = "TIME OFFSET";
  if (!ScansLoaded()) return;
  Tell(window, "correct time and w^2t entry of file (e.g. after power failure)", caption);
  float dt = 0.0f;
  if (!AskNumber(window, dt, "elapsed time offset (sec)", caption)) return;
  // The factor is 2 pi / 60, from rpm to rad/sec, and the speed is that of the first scan. At 3000
  // rpm omega is 314.16, so an offset of 60 sec proposes about 5.92e6 rad^2/sec. For scans at
  // several speeds the proposal fits the first speed only.
  const float omega = ScanDataSet.ScanHeaders[1].Rpm * 0.10471975511965977f;
  float dw = omega * omega * dt;
  if (!AskNumber(window, dw, "elapsed w^2t offset (rad^2/sec)", caption)) return;
  AddConstantTime(dt, dw);
  PlayOkSound();
  Repaint(window);
  OfferToSaveScans(window);
}

void CmSortEqDataToDisk(TXLAWindow& window) {
  const char* caption = "sort EQ data";
  if (!ScansLoaded()) {
    Tell(window, "please load data first", "Sort SE data");
    return;
  }
  // A grid step above 0.001 cm brings up the question. Declining it ends the command even if the
  // resolution is then changed, so the user has to start the sort again.
  if (ScanDataSet.RadialResolution > 0.001f) {
    PlayInfoSound();
    if (!Ask(window, "resolution is limiting data points - continue?", caption)) {
      if (Ask(window, "change resolution?", caption))
        DispatchCommand(window, kSetRadialResolutionCommand);
      return;
    }
  }
  EqSortRequest request;
  request.outputPath = "eq.ra1";
  if (ChooseSaveFileName(window, request.outputPath, 999, "select filename for sorted eq data")) {
    // The blank is offered for interference data only. A cancelled file box leaves
    // request.blankPath as it was, because the name is edited in a copy.
    if (ScanReaderOptions.InterferenceData && Ask(window, "subtract blank file?", "")) {
      std::string blank = request.blankPath;
      if (ChooseSaveFileName(window, blank, 999, "select blank scan")) request.blankPath = blank;
    }
    if (Ask(window, "make xp files?", "")) {
      request.makeXp = true;
      const char* xpCaption = "make QUORVEL xp file";
      auto& xp = request.xp;
      xp.density = SolventConditions.BufferDensity;
      xp.vbar = SolventConditions.VBAR;
      // The results of these boxes are not tested: cancelling one goes on to the next, and the
      // sort still runs with makeXp set.
      AskNumber(window, xp.density, "buffer density (g/ml)", xpCaption);
      AskNumber(window, xp.vbar, "partial-specific volume (ml/g)", xpCaption);
      AskNumber(window, xp.extinctionA, "molar extinction coefficient A", xpCaption);
      AskNumber(window, xp.extinctionB, "molar extinction coefficient B", xpCaption);
      AskNumber(window, xp.extinctionC, "molar extinction coefficient C", xpCaption);
    }
    SortEqDataToDisk(window.Handle(), request);
  }
  PlayOkSound();
}

// The region is the radial range at the current level of the display range stack, so the user has
// to zoom to it before calling the command. The range view is set up again afterwards through
// CmDataRange.
void CmExcludeRegion(TXLAWindow& window) {
  if (!Ask(window, "is the displayed radial range the region to exclude?",
           "exclude data from scans"))
    return;
  const auto& s = DisplayRangeStack;
  ExcludeRadialRegion(s.MinRadius[s.Level], s.MaxRadius[s.Level]);
  CmDataRange(window);
  OfferToSaveScans(window);
}

void CmMirrorImageOfRawData(TXLAWindow& window) {
  const char* caption = "MIRROR DATA";
  const auto answer = platform::Current().ShowMessageBox(
      {window.Handle(),
       "This function makes a mirror image of the data, assuming that there are two reference "
       "points whose radial values are correct but exchanged.\nFor example, the true value of r1 "
       "is r2 and the true vaue of r2 is r1.\nThis may occur if the fringe pattern is experiencing "
       "an extra reflection, \ncausing the inside reference radius to appear on the right and the "
       "outside reference radius to be on the left.",
       caption, platform::BoxIcon::Information, platform::BoxButtons::OkCancel});
  if (answer != platform::BoxAnswer::Ok) return;
  float r1 = 5.85f, r2 = 7.15f;
  if (!AskNumber(window, r1, "first reference radius (cm)", caption) ||
      !AskNumber(window, r2, "second reference radius (cm)", caption))
    return;
  // This is a choice between two kinds of reflection, not a last chance to cancel: answering no
  // still mirrors the data. The ways out are the first box and the two radius boxes.
  const bool upsideDown = Ask(window, "with upside-down reflection?", caption);
  MirrorRawData(r1, r2, upsideDown);
  RenderAndRepaint(window);
  OfferToSaveScans(window, "save data?");
}

// Works as a switch. When the fixed column count is on, the call only turns it off and keeps the
// number, which is then the proposal the next time it is turned on.
void CmSetNColumns(TXLAWindow& window) {
  auto& o = ScanReaderOptions;
  if (o.FixedColumnsOn) {
    o.FixedColumnsOn = false;
    window.CheckMenuItem(265, false);
    return;
  }
  int count = o.FixedColumnCount;
  // At least 2 columns are needed. The option and its menu tick are set only after
  // SetFixedColumnCount has accepted the number, so a cancelled or refused entry leaves the option
  // off.
  if (!EnterWholeBox(window, count, count, 2, MostFixedColumns,
                     "enter number of columns in data file (r|A|?...)", "SET N COLUMNS") ||
      !SetFixedColumnCount(count))
    return;
  o.FixedColumnsOn = true;
  window.CheckMenuItem(265, true);
}
