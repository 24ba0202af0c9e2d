#pragma once
// A window a test builds itself, wired as the program start wires one: the
// analysis hooks and the window's own hooks, installed by the very functions
// the start calls, so that a test's window cannot drift from the program's.
// The window's destructor takes its hooks back.

#include "app/window/MainWindow.h"
#include "app/wiring/AnalysisHooks.h"
#include "display/MainPlots.h"

inline void WireAsTheProgramStartDoes(MainWindow& window) {
  InstallAnalysisHooks();
  window.InstallWindowHooks();
}

// The part of it that needs no window, for fixtures that free the data set
// before any window is wired: the analysis hooks, the main plots' hooks and
// the links through which the start makes its window.
inline void InstallWindowlessStartLinks() {
  InstallMainWindowLinks();
  InstallAnalysisHooks();
  display::InstallMainPlotHooks();
}
