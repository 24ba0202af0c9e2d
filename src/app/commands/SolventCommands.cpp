/*
 * Runs the dialogs of the two solvent models, and connects the buffer model to the code that works
 * through TempParameterFileLinks. The commands take the check mark from what the dialog call
 * returns. The hooks are installed for one window and must be removed before that window goes,
 * because one of them keeps a pointer to it.
 */
#include "app/commands/SolventCommands.h"

#include "app/support/CommandTable.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "engines/BufferSedDialog.h"
#include "engines/InhomogeneousSolventDialog.h"
#include "models/TempParameterFile.h"

namespace {

constexpr int kFullRangeCommand = 208;

}  // namespace

void CmInhomogeneousSolvent(TXLAWindow& window) {
  DialogBusyScope busy(window);
  window.CheckMenuItem(kInhomogeneousSolventItem, SetInhomogeneousSolvent(window.Handle()));
}

void CmBufferSedimentation(TXLAWindow& window) {
  BufferSedCommandOutcome outcome;
  {
    // The inner block ends the busy scope before the mark is set and before another command is
    // dispatched.
    DialogBusyScope busy(window);
    outcome = BufferSedimentationCommand(window.Handle());
  }
  window.CheckMenuItem(kBufferSedimentationItem, outcome.On);
  // The mark is updated even when the data need no redraw.
  if (!outcome.RedrawData) return;
  // The reference meniscus moved the data range: show the full range again.
  if (MainCommandTable().Find(kFullRangeCommand))
    DispatchCommand(window, kFullRangeCommand);
  else
    InvalidateMainWindow(window);
}

void RegisterSolventCommands(CommandTable& table) {
  table.Add(542, &CmInhomogeneousSolvent, false, "CmInhomogeneousSolvent");
  table.Add(552, &CmBufferSedimentation, false, "BufferSedimentationCommand");
}

void InstallSolventCommandHooks(TXLAWindow& window) {
  TempParameterFileLinksRecord& l = TempParameterFileLinks;
  TXLAWindow* w = &window;
  l.CheckBufferSedCompatibility = [](platform::WindowHandle h) {
    return CheckBufferSedCompatibility(h);
  };
  l.FixBufferSedimentationParams = [] { FixBufferSedimentationParams(); };
  l.BufferSedOff = [](platform::WindowHandle h) { BufferSedOff(h); };
  // The handle passed in is ignored: the mark goes to the window captured at installation, so w
  // must outlive this hook.
  l.CheckMenuItem = [w](platform::WindowHandle, int item, bool checked) {
    w->CheckMenuItem(item, checked);
  };
}

void RemoveSolventCommandHooks() {
  TempParameterFileLinksRecord& l = TempParameterFileLinks;
  l.CheckBufferSedCompatibility = [](platform::WindowHandle) { return true; };
  l.FixBufferSedimentationParams = [] {};
  l.BufferSedOff = [](platform::WindowHandle) {};
  l.CheckMenuItem = [](platform::WindowHandle, int, bool) {};
}
