// The fits and simulations run as the model tests run them, without the
// window: the data set's and the models' links are stood in for.

#include "BenchMain.h"
#include "support/NoWindowDataLinks.h"
#include "support/NoWindowModelLinks.h"

void bench_support::InstallStandIns() {
  testsupport::InstallNoWindowDataLinks();
  testsupport::InstallNoWindowModelLinks();
}
