#pragma once
// A part of a test (a row of its table) that this account cannot run (it
// may not make a device node, nor give a file to another account): said in
// the output, and the test's outcome (TALUVO_TEST_OUTCOMES, the tests'
// main) is "skipped" although it passed, so that CI runs it again where
// the part can run, as root.

#include <string>
#include <vector>

namespace testsupport {
void SkipPart(const std::string& why);
// The parts the running test skipped; cleared before each test.
inline std::vector<std::string> skippedParts;
}  // namespace testsupport
