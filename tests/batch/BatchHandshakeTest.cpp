// The all-done flag holds the handshake alone only beside this run's own
// report: every way a run ends before its report stands (a parameter file
// refused on a key that places the report or the flag, a file size limit)
// either leaves the earlier run's report and flag as they were, or writes a
// flag whose second line says that the report is not this run's. Checked on
// the program itself, each time over a completed earlier run.
#include <gtest/gtest.h>

#include <spawn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/BatchReportXml.h"
#include "batch/ThreeScanProgramRun.h"
#include "support/TestSupport.h"

#ifdef TALUVO_PROGRAM

extern char** environ;

namespace {

namespace fs = std::filesystem;

class HandshakeBesideItsReport : public ThreeScanFolders {
 protected:
  // A small c(s) run of the three fixture scans; each place key is given
  // as the row asks (the tags are written by the row). The earlier run has
  // a passThrough and a resolution of its own, so that its report and
  // results tell from this run's.
  std::string Keys(const std::string& places, const std::string& passThrough,
                   const std::string& resolution = "20") const {
    const std::string folder = data.string() + "/";
    return places + Tag("DataDirectory", data.string()) + Tag("PassThrough", passThrough) +
           Tag("nIndividualScanFilePaths", "3") + Tag("ScanFilePath1", folder + "00011.RA1") +
           Tag("ScanFilePath2", folder + "00012.RA1") + Tag("ScanFilePath3", folder + "00014.RA1") +
           Tag("Model", "cofs") + Tag("Resolution", resolution) + Tag("TINoiseFitted", "FALSE") +
           Tag("NumberComputationThreads", "1") + Tag("AutoRun", "TRUE") + Tag("AutoExit", "TRUE");
  }
  std::string Places() const {
    return Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
           Tag("OutputResultsDirectory", results.string());
  }

  // The program on a parameter file after the shell line (limits); its exit
  // code.
  int Run(const std::string& shellBefore, const std::string& handshake,
          const std::string& parameters) {
    const std::string file = work.Write("batch.txt", parameters);
    const std::string line =
        "exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + work.File("config") +
        " XDG_RUNTIME_DIR=" + work.File("runtime") + " XDG_CACHE_HOME=" + work.File("cache") +
        " /bin/sh -c '" + shellBefore + " exec " + TALUVO_PROGRAM + " " + handshake + " " + file +
        "' 2>" + work.File("errors.txt");
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return -1;
    return WaitForChildWithin(pid, kEventWaitSeconds);
  }
};

// What a caller that waits for the flag finds after a run.
enum class Found {
  EarlierPairIntact,         // the earlier report, results and flag as they were
  BareBesideThisRunsReport,  // the handshake alone beside this run's report
  FlagSaysNotThisRuns,       // a second line: the report there is not this run's
  ThisRunsFailureOnly,       // this run's failed report; its flag could not be written
  Unsound,
};

const char* NameOf(Found found) {
  switch (found) {
    case Found::EarlierPairIntact:
      return "the earlier pair intact";
    case Found::BareBesideThisRunsReport:
      return "a bare handshake beside this run's report";
    case Found::FlagSaysNotThisRuns:
      return "a flag that says the report is not this run's";
    case Found::ThisRunsFailureOnly:
      return "this run's failed report, the earlier flag";
    case Found::Unsound:
      return "unsound";
  }
  return "?";
}

// A path of `length` characters below folder, in components a file system
// takes (at most 255 each).
std::string LongPathBelow(const fs::path& folder, std::size_t length) {
  std::string path = folder.string();
  while (path.size() < length) {
    const std::size_t part = std::min<std::size_t>(200, length - path.size() - 1);
    path += "/" + std::string(std::max<std::size_t>(part, 1), 'p');
  }
  return path;
}

}  // namespace

TEST_F(HandshakeBesideItsReport,
       ARunThatEndsBeforeItsReportNeverLeavesABareHandshakeBesideAnother) {
  // The earlier run, which completed.
  ASSERT_EQ(Run("", "earlier", Keys(Places(), "earlier", "25")), 0)
      << ReadWholeFile(work.File("errors.txt"));
  const std::map<std::string, std::string> earlier = VisibleFiles(results);
  ASSERT_EQ(earlier.at("alldone.txt"), "earlier");
  ASSERT_EQ(Element(earlier.at("ResultParameters.xml"), "RunStatus"), "completed");

  const std::string flag = Tag("AllDoneFlagFile", (results / "alldone.txt").string());
  const std::string folder = Tag("OutputResultsDirectory", results.string());
  const std::string plainFile = work.Write("plain", "a file, not a folder");
  const std::string longFolder = LongPathBelow(results, 600);
  const std::string tooLong(4001, 'x');
  using F = Found;
  const struct {
    const char* what;
    std::string places;  // the keys that place report and flag
    const char* limits;  // the shell's limits before the program
    int code;
    std::vector<Found> sound;       // the outcomes this row may have
    std::string reportFolder = {};  // where this run's report goes, when elsewhere
  } rows[] = {
      {"the output folder given twice", flag + folder + folder, "", 2, {F::FlagSaysNotThisRuns}},
      {"the output folder longer than any path the system opens",
       flag + Tag("OutputResultsDirectory", "/tmp/" + tooLong),
       "",
       2,
       {F::FlagSaysNotThisRuns}},
      {"the output folder a path under a plain file",
       flag + Tag("OutputResultsDirectory", plainFile + "/results"),
       "",
       5,
       {F::FlagSaysNotThisRuns}},
      {"a long output folder the system opens",
       flag + Tag("OutputResultsDirectory", longFolder),
       "",
       0,
       {F::BareBesideThisRunsReport},
       longFolder},
      {"the flag given twice", flag + folder + flag, "", 2, {F::EarlierPairIntact}},
      {"the flag longer than any path the system opens",
       Tag("AllDoneFlagFile", "/tmp/" + tooLong) + folder,
       "",
       2,
       {F::EarlierPairIntact}},
      // Refused before the claim: the earlier report is marked failed in
      // place; the earlier flag stays where this one cannot be written.
      {"the flag a path under a plain file",
       Tag("AllDoneFlagFile", plainFile + "/alldone.txt") + folder,
       "",
       5,
       {F::ThisRunsFailureOnly}},
      {"the flag in a folder that does not exist",
       Tag("AllDoneFlagFile", (work.path() / "missing" / "alldone.txt").string()) + folder,
       "",
       5,
       {F::ThisRunsFailureOnly}},
      // No report fits: nothing is touched.
      {"no file size at all", flag + folder, "ulimit -f 0;", 5, {F::EarlierPairIntact}},
      // Raised as far as the hard limit allows: the run runs.
      {"a soft file size limit of nothing",
       flag + folder,
       "ulimit -S -f 0;",
       0,
       {F::BareBesideThisRunsReport}},
      // Refused before the claim; the earlier report is marked failed in
      // place where the failure fits (512 or 1024 bytes a block), or else
      // left with the flag.
      {"a file size limit of 1 block",
       flag + folder,
       "ulimit -f 1;",
       5,
       {F::EarlierPairIntact, F::BareBesideThisRunsReport, F::FlagSaysNotThisRuns}},
      {"a file size limit of 4 blocks",
       flag + folder,
       "ulimit -f 4;",
       5,
       {F::BareBesideThisRunsReport}},
      {"a file size limit of 100 blocks",
       flag + folder,
       "ulimit -f 100;",
       5,
       {F::BareBesideThisRunsReport}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(results);
    fs::create_directories(results);
    for (const auto& [name, bytes] : earlier) work.Write("results/" + name, bytes);
    const int code = Run(row.limits, "handshake", Keys(row.places, "job"));
    EXPECT_EQ(code, row.code) << ReadWholeFile(work.File("errors.txt"));
    const std::map<std::string, std::string> now = VisibleFiles(results);
    const std::string flagText = now.count("alldone.txt") ? now.at("alldone.txt") : "(none)";
    const fs::path reportFolder = row.reportFolder.empty() ? results : fs::path(row.reportFolder);
    const std::string report = ReadWholeFile((reportFolder / "ResultParameters.xml").string());
    const bool thisRuns = Element(report, "PassThrough") == "job" &&
                          Element(report, "ExitCode") == std::to_string(code);
    const std::string secondLine =
        "handshake\nfailed with exit code " + std::to_string(code) + "; ";
    Found found = Found::Unsound;
    if (now == earlier)
      found = Found::EarlierPairIntact;
    else if (flagText == "handshake" && thisRuns)
      found = Found::BareBesideThisRunsReport;
    else if (flagText.starts_with(secondLine) && flagText.ends_with("\n") &&
             (flagText.find(" is not this run's: ") != std::string::npos ||
              flagText.find("; this run wrote no report: ") != std::string::npos))
      found = Found::FlagSaysNotThisRuns;
    else if (flagText == "earlier" && thisRuns && Element(report, "RunStatus") == "failed")
      found = Found::ThisRunsFailureOnly;
    EXPECT_TRUE(std::find(row.sound.begin(), row.sound.end(), found) != row.sound.end())
        << "found " << NameOf(found) << "; the flag: \"" << flagText
        << "\"; the report: " << Element(report, "PassThrough") << ", "
        << Element(report, "RunStatus") << ", exit code " << Element(report, "ExitCode");
    // Each refusal comes before the claim: the earlier results stay (a
    // report marked failed in place is this run's).
    if (row.code != 0) {
      for (const auto& [name, bytes] : earlier)
        if (name != "ResultParameters.xml" && name != "alldone.txt") {
          EXPECT_TRUE(now.count(name) && now.at(name) == bytes) << name;
        }
    }
  }
}

#endif  // TALUVO_PROGRAM
