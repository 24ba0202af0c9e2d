#pragma once
// The main of every benchmark executable (BenchMain.cpp) runs strict: a
// call of a link that the program never installed ends the benchmark
// instead of a line on standard error that a long run buries. There is no
// window here, so before any benchmark runs the main installs the
// executable's stand-ins for the links the window would have installed.

namespace bench_support {

// Defined once in each executable's folder (StandIns.cpp): the stand-ins of
// the layers that executable's benchmarks drive, the same ones the tests of
// those layers install (tests/support/NoWindow*.h). A benchmark that
// installs a recorder over one puts the stand-in back when it ends.
void InstallStandIns();

}  // namespace bench_support
