// The speed planning and its simulations run as the equilibrium tests run
// them, without the window: the data set's, the models' and the planner's
// links are stood in for.

#include "BenchMain.h"
#include "support/NoWindowDataLinks.h"
#include "support/NoWindowEquilibriumLinks.h"
#include "support/NoWindowModelLinks.h"

void bench_support::InstallStandIns() {
  testsupport::InstallNoWindowDataLinks();
  testsupport::InstallNoWindowModelLinks();
  testsupport::InstallNoWindowEquilibriumLinks();
}
