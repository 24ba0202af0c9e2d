#pragma once
// The records the option commands (and the preference file) write, at their
// built-in values. An option is the program's for its whole run: a test that
// walks the commands switches some on, and a later test would meet them, a
// sound playing at the end of its fit or another optimiser taking its fit.

#include "app/support/ProgramOptions.h"
#include "state/DlsPreferences.h"
#include "data/ScanReaderOptions.h"
#include "models/FitDriver.h"
#include "state/LammThreadCount.h"
#include "state/LoadOptions.h"
#include "state/MainPlotLayout.h"
#include "ui/Sounds.h"

inline void ResetOptionRecords() {
  ProgramOptions = ProgramOptionsRecord{};
  LoadOptions = LoadOptionsRecord{};
  ScanReaderOptions = ScanReaderOptionsRecord{};
  MainDisplayOptions = MainDisplayOptionsRecord{};
  FitDriverSettings.OptimizerKind = OptimizerChoice::Simplex;
  LammThreadCount = 2;
  AlwaysLoadG2 = false;
  Sounds.SoundsOn = false;
}
