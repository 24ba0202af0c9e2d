// The Lamm solver's runs set up the data set they solve on as the data
// tests do, without the window.

#include "BenchMain.h"
#include "support/NoWindowDataLinks.h"

void bench_support::InstallStandIns() {
  testsupport::InstallNoWindowDataLinks();
}
