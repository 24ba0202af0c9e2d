// Parameter files up to the size bound, built to make a reader that looks
// through the rest of the file for each tag take hours: each is read whole,
// and run or refused as a small file of the same keys is, within a bound of
// processor time many times what the reading needs (processor time, so that
// a loaded machine does not move the bound).
#include <gtest/gtest.h>

#include <spawn.h>

#include <string>
#include <vector>

#include "app/batch/BatchTagSearch.h"
#include "batch/ThreeScanProgramRun.h"

#ifdef TALUVO_PROGRAM

extern char** environ;

namespace {

class LargeParameterFiles : public ThreeScanProgramRun {
 protected:
  // Runs the program on the file as Run does, but gives it at most the
  // given seconds of processor time (the system ends it past them), and
  // gives up on it when it has not ended ten times as long after.
  int RunWithin(const std::string& parameters, int seconds) {
    const std::string line =
        "ulimit -t " + std::to_string(seconds) +
        "; exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + work.File("config") +
        " XDG_RUNTIME_DIR=" + work.File("runtime") + " XDG_CACHE_HOME=" + work.File("cache") + " " +
        TALUVO_PROGRAM + " handshake " + work.Write("large.txt", parameters) + " >" +
        work.File("out.txt") + " 2>" + work.File("errors.txt");
    std::vector<const char*> argv = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) !=
        0)
      return -1;
    const int code = WaitForChildWithin(pid, 10 * seconds);
    errors = ReadWholeFile(work.File("errors.txt"));
    return code;
  }
};

// An element of the report as written (a reason that quotes a tag name of
// megabytes is too long for a regular expression).
std::string Written(const std::string& report, const std::string& key) {
  const std::size_t start = report.find("<" + key + ">");
  const std::size_t end = report.find("</" + key + ">");
  if (start == std::string::npos || end == std::string::npos || end < start) return "(none)";
  return report.substr(start + key.size() + 2, end - start - key.size() - 2);
}

// Repeats unit after the keys up to just below the size bound.
std::string FilledWith(const std::string& keys, const std::string& unit) {
  std::string text = keys;
  while (text.size() + unit.size() < BatchParameterFileBound) text += unit;
  return text;
}

TEST_F(LargeParameterFiles, AreReadWholeWithinSeconds) {
  const std::string keys = Parameters(Tag("Model", "cofs"));
  const std::size_t depth = (BatchParameterFileBound - keys.size() - 1) / 7;
  std::string nested;
  for (std::size_t i = 0; i < depth; ++i) nested += "<w>";
  nested += keys;
  for (std::size_t i = 0; i < depth; ++i) nested += "</w>";
  std::string scanPaths = keys;
  for (int n = 4; scanPaths.size() + 64 < BatchParameterFileBound; ++n)
    scanPaths += Tag("ScanFilePath" + std::to_string(n), "a");
  const struct {
    const char* file;
    std::string text;
    int code;
    std::string reason;  // a part of the report's FailureReason
  } cases[] = {
      {"every key inside half a million nested wrapping elements", nested, 0, ""},
      {"half a million opening tags of a key without a closing tag", FilledWith(keys, "<Smin>"), 2,
       "Smin has no closing tag"},
      {"a hundred thousand scan paths beyond the count", scanPaths, 2,
       "ScanFilePath4 is given, but nIndividualScanFilePaths is 3"},
      {"one unknown tag whose name fills the file",
       keys + "<x" + std::string(BatchParameterFileBound - keys.size() - 16, 'x') + ">1</x>", 2,
       "; the nearest known key is "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_LT(c.text.size(), BatchParameterFileBound);
    ASSERT_GT(c.text.size(), BatchParameterFileBound - 1000);
    std::filesystem::remove_all(results);
    EXPECT_EQ(RunWithin(c.text, 60), c.code) << errors;
    const std::string report = Report();
    EXPECT_EQ(Written(report, "ExitCode"), std::to_string(c.code));
    EXPECT_NE(Written(report, "FailureReason").find(c.reason), std::string::npos)
        << Written(report, "FailureReason").substr(0, 200);
  }
}

}  // namespace

#endif
