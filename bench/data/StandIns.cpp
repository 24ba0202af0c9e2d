// A load and the data set's grid run as the data tests run them, without
// the window: its progress line, plots, noise buttons and questions are
// stood in for.

#include "BenchMain.h"
#include "support/NoWindowDataLinks.h"

void bench_support::InstallStandIns() {
  testsupport::InstallNoWindowDataLinks();
}
