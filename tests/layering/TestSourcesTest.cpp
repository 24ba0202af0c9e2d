// The tests find the source tree (sources, docs, examples, scripts, fixtures)
// through SourceRoot(), which the build names. A path built from a test
// file's own name misses the tree wherever the compiler is given relative or
// remapped file names (a compiler cache's base folder, a reproducible
// build), so such a test passes in one build and fails in the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

TEST(TestSources, NoneFindsTheTreeThroughItsOwnFileName) {
  // Spelled in two pieces, so that this file does not hold the name itself.
  const std::string fileMacro = std::string("__") + "FILE__";
  std::vector<std::string> found;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceRoot() / "tests")) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    ++files;
    std::istringstream in(ReadWholeFile(path.string()));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string code = line.substr(0, line.find("//"));
      if (code.find(fileMacro) != std::string::npos)
        found.push_back(std::filesystem::relative(path, SourceRoot()).string() + ":" +
                        std::to_string(number) + ": " + line);
    }
  }
  EXPECT_GT(files, 300);
  for (const std::string& place : found)
    ADD_FAILURE() << place << "\n  (the source tree is SourceRoot(), tests/support/TestSupport.h)";
}
