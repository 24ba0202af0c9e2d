// The batch benchmarks run the program's start, which installs the
// program's own links; the fits run in this process without it install the
// analysis hooks themselves. What the window would install stands in as in
// the distribution tests: the data set's, the models' and the
// distributions' links.

#include "BenchMain.h"
#include "support/NoWindowDataLinks.h"
#include "support/NoWindowDistributionLinks.h"
#include "support/NoWindowModelLinks.h"

void bench_support::InstallStandIns() {
  testsupport::InstallNoWindowDataLinks();
  testsupport::InstallNoWindowModelLinks();
  testsupport::InstallNoWindowDistributionLinks();
}
