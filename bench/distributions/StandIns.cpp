// The distribution runs go as the distribution tests run them, without the
// window: the data set's, the models' and the distributions' links are
// stood in for.

#include "BenchMain.h"
#include "support/NoWindowDataLinks.h"
#include "support/NoWindowDistributionLinks.h"
#include "support/NoWindowModelLinks.h"

void bench_support::InstallStandIns() {
  testsupport::InstallNoWindowDataLinks();
  testsupport::InstallNoWindowModelLinks();
  testsupport::InstallNoWindowDistributionLinks();
}
