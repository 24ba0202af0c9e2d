// The numerical kernels call no link: nothing to stand in for.

#include "BenchMain.h"

void bench_support::InstallStandIns() {}
