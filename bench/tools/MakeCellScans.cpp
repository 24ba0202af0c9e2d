// Writes the runs the fit cost cells of bench/cells/ fit (CellScans.h),
// each data set into a folder of its name under the folder given, skipping
// those already there:
//
//   taluvo_make_cell_scans <folder>

#include <cstdio>
#include <filesystem>

#include "CellScans.h"
#include "state/Links.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Nothing here is wired to a window: a call of a link ends the program
  // rather than leaving a hole in the scans it writes.
  links::SetStrictUnwired(true);
  const std::filesystem::path folder = argv[1];
  for (const auto& [name, run] : cell_scans::CellRuns()) {
    if (std::filesystem::exists(folder / name)) continue;
    if (!cell_scans::WriteRun(folder / name, run)) {
      std::fprintf(stderr, "could not write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}
