/*
 * Holds the one record of main-window calls, every link loud until installed and again after a
 * reset.
 */
#include "app/support/MainWindowLinks.h"

#include "app/support/TXLAWindow.h"
#include "state/Links.h"

namespace {

MainWindowLinksRecord MainWindowLinkDefaults() {
  MainWindowLinksRecord r;
  // A link without a line here would be an empty std::function, which throws when called.
  r.MakeMainWindow = links::Unwired;
  r.StartMainWindow = links::Unwired;
  r.ShowMainWindow = links::Unwired;
  r.PaintWindow = links::Unwired;
  r.TypeOnWindow = links::Unwired;
  r.FillCommandTable = links::Unwired;
  return r;
}

}  // namespace

MainWindowLinksRecord MainWindowLinks = MainWindowLinkDefaults();

void ResetMainWindowLinks() {
  MainWindowLinks = MainWindowLinkDefaults();
}
