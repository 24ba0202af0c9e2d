/*
 * Holds the one ViewLinks record, filled from Defaults() both at start-up and on reset, so that
 * neither leaves an empty std::function among its members.
 */
#include "app/support/ViewLinks.h"

#include "state/Links.h"

namespace {

ViewLinksRecord Defaults() {
  ViewLinksRecord r;
  r.ResetEqTest = links::Unwired;
  r.CancelMouseAction = links::Unwired;
  r.CloseExtrapolationPlot = links::Unwired;
  r.FinishMouseAction = links::Unwired;
  r.AskResetCtot = links::Unwired;
  r.ShiftScansUndoRotorStretch = links::Unwired;
  r.OpenParameterDialog = links::Unwired;
  return r;
}

}  // namespace

ViewLinksRecord ViewLinks = Defaults();

void ResetViewLinks() {
  ViewLinks = Defaults();
}
