// What stands under the name speedsteps.txt beside the scans, as a batch
// run takes it: nothing there is no course; a course file is read; anything
// there that cannot be read (no permission, a link that leads nowhere or to
// itself, a FIFO, a folder) refuses the run with code 3, naming the file
// and the system's reason, at one speed and at changing speeds alike. And
// the repaired copy speedsteps.txt_fixed of a course whose steps begin
// inside the ramp before them: written only when the scans take the course,
// which the report then names; a refused course leaves none and the report
// names the user's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "batch/BatchReportXml.h"
#include "batch/InProcessBatchRun.h"
#include "batch/SmallFileSystem.h"
#include "support/SpeedCourseRun.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using speed_course_run::Start;

namespace {

void WriteCourseText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class BatchCourseFile : public InProcessBatchRun {
 protected:
  // The scans listed one by one; no analysis, so that a run that loads its
  // data and chooses its course ends quickly.
  int Run() {
    const int code = InProcessBatchRun::Run(ScanListTags(paths) + Tag("Meniscus", "5.95") +
                                            Tag("LeftFitLimit", "6.0") +
                                            Tag("RightFitLimit", "7.1") + Tag("AutoExit", "TRUE"));
    xml = ReadWholeFile((results / "ResultParameters.xml").string());
    return code;
  }
  std::string Reason() const { return Element(xml, "FailureReason"); }

  std::vector<std::string> paths;
  std::string xml;
};

struct PresenceRow {
  const char* name;
  // Puts what the row holds under the name; returns the words the refusal
  // gives for it (empty: nothing there, or a course that reads).
  std::function<std::string(const fs::path& steps, const fs::path& folder)> make;
  bool readable;              // a course file that is read
  bool cannotAsRoot = false;  // root reads it all the same
};

std::vector<PresenceRow> PresenceRows() {
  return {
      {"Absent", [](const fs::path&, const fs::path&) { return std::string(); }, false},
      // Written by the test: the scans' own course.
      {"Course", [](const fs::path&, const fs::path&) { return std::string(); }, true},
      {"NoPermission",
       [](const fs::path& steps, const fs::path&) {
         WriteCourseText(steps, "0 10000 280\n");
         fs::permissions(steps, fs::perms::none);
         return std::string("(Permission denied)");
       },
       false, true},
      {"DanglingLink",
       [](const fs::path& steps, const fs::path& folder) {
         fs::create_symlink(folder / "nowhere.txt", steps);
         return "(a symbolic link (to " + (folder / "nowhere.txt").string() +
                ") that leads nowhere)";
       },
       false},
      {"SelfLink",
       [](const fs::path& steps, const fs::path&) {
         fs::create_symlink(steps, steps);
         return std::string("(Too many levels of symbolic links)");
       },
       false},
      {"Fifo",
       [](const fs::path& steps, const fs::path&) {
         ::mkfifo(steps.c_str(), 0600);
         return std::string("(a FIFO (named pipe), not a regular file)");
       },
       false},
      {"Folder",
       [](const fs::path& steps, const fs::path&) {
         fs::create_directory(steps);
         return std::string("(a folder, not a regular file)");
       },
       false},
  };
}

class BatchCourseFilePresence : public BatchCourseFile,
                                public testing::WithParamInterface<PresenceRow> {};

TEST_P(BatchCourseFilePresence, OnlyNothingThereIsNoCourse) {
  const PresenceRow& row = GetParam();
  if (row.cannotAsRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  for (const bool threeSpeeds : {false, true}) {
    SCOPED_TRACE(threeSpeeds ? "three speeds" : "one speed");
    fs::remove_all(data);
    paths = speed_course_run::WriteSpeedCourseRun(data, threeSpeeds, Start::FromRest);
    const fs::path steps = data / "speedsteps.txt";
    const std::string why = row.make(steps, work.path());
    // From rest at t = 0, at one speed or at the three.
    if (row.readable)
      WriteCourseText(steps, threeSpeeds ? "0 10000 280\n85555 14000 280\n131844 20000 280\n"
                                         : "0 10000 280\n200000 10000 280\n");
    const int code = Run();
    if (why.empty()) {
      EXPECT_EQ(code, 0) << Reason() << errors;
      EXPECT_EQ(Element(xml, "SpeedProfileSource"),
                row.readable ? "speedsteps file" : (threeSpeeds ? "built from the scans" : "none"));
      continue;
    }
    EXPECT_EQ(code, 3) << errors;
    EXPECT_NE(Reason().find("could not open " + steps.string() + " " + why), std::string::npos)
        << Reason();
    EXPECT_EQ(Element(xml, "SpeedProfileSource"), "(none)");
    // Nothing was made in its place or where a link leads.
    EXPECT_FALSE(fs::exists(work.path() / "nowhere.txt"));
    EXPECT_FALSE(fs::exists(data / "speedsteps.txt_fixed"));
    std::error_code ec;
    fs::permissions(steps, fs::perms::owner_all, ec);
  }
}

INSTANTIATE_TEST_SUITE_P(States, BatchCourseFilePresence, testing::ValuesIn(PresenceRows()),
                         [](const testing::TestParamInfo<PresenceRow>& row) {
                           return std::string(row.param.name);
                         });

// A course whose second step begins 10 s after the start, inside the first
// ramp (35.7 s at 280 rpm/s): the run moves it to the ramp's end. Taken by
// the scans, the repaired course is kept beside the user's file and the
// report names the copy; refused (its second step leaves the scans' speed),
// nothing is written and the refusal names the user's file; a copy that
// cannot be written is said.
TEST_F(BatchCourseFile, TheRepairedCopyIsWrittenOnlyForACourseTheScansTake) {
  paths = speed_course_run::WriteSpeedCourseRun(data, false, Start::FromRest);
  const std::string file = (data / "speedsteps.txt").string();
  const fs::path fixed = file + "_fixed";

  // Refused, the refusal names the line the repair moved, not only the
  // scan the moved course then misses: one inside the ramp above it, one
  // that starts before the line above it.
  for (const auto& [course, moved] :
       {std::pair<const char*, const char*>{"0 10000 280\n10 20000 280\n",
                                            "as the file was read, step 2 (\"10 20000 280\") "
                                            "began at t = 10 s, before the ramp of step 1"},
        {"0 10000 280\n500 10000 280\n100 20000 280\n",
         "as the file was read, step 3 (\"100 20000 280\") began at t = 100 s, before the ramp "
         "of step 2 ended at t = 500 s: it now begins there"}}) {
    WriteCourseText(file, course);
    EXPECT_EQ(Run(), 3) << errors;
    EXPECT_NE(Reason().find("the rotor speed profile " + file + " contradicts"), std::string::npos)
        << Reason();
    EXPECT_NE(Reason().find(moved), std::string::npos) << Reason();
    EXPECT_EQ(Reason().find("_fixed"), std::string::npos) << Reason();
    EXPECT_FALSE(fs::exists(fixed));
  }

  WriteCourseText(file, "0 10000 280\n10 10000 280\n");
  EXPECT_EQ(Run(), 0) << Reason() << errors;
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "speedsteps file");
  EXPECT_EQ(Element(xml, "SpeedProfileFile"), fixed.string());
  EXPECT_NE(Element(xml, "SpeedProfile")
                .find(file +
                      ", repaired (step 2 (\"10 10000 280\") began at t = 10 s, "
                      "before the ramp of step 1 ended at t = 35.7143 s: it now begins "
                      "there) and kept in " +
                      fixed.string()),
            std::string::npos)
      << Element(xml, "SpeedProfile");
  ASSERT_TRUE(fs::exists(fixed));
  EXPECT_NE(ReadWholeFile(fixed.string()).find("35.714"), std::string::npos)
      << ReadWholeFile(fixed.string());
  EXPECT_EQ(ReadWholeFile(file), "0 10000 280\n10 10000 280\n");

  // A folder under the copy's name: the run follows the repaired course
  // all the same, names the user's file and says the copy was not written.
  fs::remove(fixed);
  fs::create_directory(fixed);
  EXPECT_EQ(Run(), 0) << Reason() << errors;
  EXPECT_EQ(Element(xml, "SpeedProfileFile"), file);
  EXPECT_NE(xml.find("the repaired rotor speed course " + fixed.string() + " was not written"),
            std::string::npos)
      << xml;
  // ... and names the step the repair moved, which no copy shows.
  EXPECT_NE(xml.find("could not be written (Attention: could not open " + fixed.string()),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("step 2 (&quot;10 10000 280&quot;) began at t = 10 s, before the ramp of "
                     "step 1 ended at t = 35.7143 s: it now begins there; the scans follow the "
                     "course as repaired"),
            std::string::npos)
      << xml;
  EXPECT_TRUE(fs::is_directory(fixed));
}

// Three-speed scans without a course in a data folder that takes no file:
// without write permission (which does not stop root) or on a full disk
// (which only root may mount). The course built from the scans drives the
// run all the same, but the report names no file for it (it named a
// speedsteps.txt that was never written) and says why in a FitWarning, as
// for the grid file and the repaired copy.
struct UnwritableFolderRow {
  const char* name;
  bool full;  // a full disk; else a folder without write permission
  const char* why;
};

class BatchBuiltCourseNotWritten : public BatchCourseFile,
                                   public testing::WithParamInterface<UnwritableFolderRow> {};

TEST_P(BatchBuiltCourseNotWritten, TheReportNamesNoFileAndSaysWhy) {
  const UnwritableFolderRow& row = GetParam();
  const bool root = ::geteuid() == 0;
  if (!row.full && root) GTEST_SKIP() << "root writes into a folder without write permission";
  if (row.full && !root) GTEST_SKIP() << "only root may mount the small file system this takes";
  std::optional<SmallFileSystem> disk;
  if (row.full) {
    disk.emplace(data, "4m");
    if (!disk->Mounted())
      GTEST_SKIP() << "no file system can be mounted here (" << disk->Why() << ")";
  }
  paths = speed_course_run::WriteSpeedCourseRun(data, true, Start::FromRest);
  if (row.full) disk->Fill();
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (!row.full) fs::permissions(data, write, fs::perm_options::remove);
  const int code = Run();
  if (!row.full) fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
  const fs::path steps = data / "speedsteps.txt";
  EXPECT_EQ(code, 0) << Reason() << errors;
  EXPECT_FALSE(fs::exists(steps));
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "built from the scans");
  EXPECT_EQ(Element(xml, "SpeedProfileFile"), "(none)");
  EXPECT_NE(Element(xml, "SpeedProfileSteps").find("rpm"), std::string::npos) << xml;
  const std::string said = "<FitWarning>the rotor speed course built from the scans " +
                           steps.string() + " was not written (";
  const std::size_t at = xml.find(said);
  ASSERT_NE(at, std::string::npos) << xml;
  const std::string warning = xml.substr(at, xml.find("</FitWarning>", at) - at);
  EXPECT_NE(warning.find(row.why), std::string::npos) << warning;
  EXPECT_NE(warning.find("; there is none there"), std::string::npos) << warning;
  EXPECT_NE(errors.find("taluvo batch: the rotor speed course built from the scans "),
            std::string::npos)
      << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, BatchBuiltCourseNotWritten,
    testing::Values(UnwritableFolderRow{"ReadOnly", false, "(Permission denied)"},
                    UnwritableFolderRow{"Full", true, "(No space left on device)"}),
    [](const testing::TestParamInfo<UnwritableFolderRow>& row) {
      return std::string(row.param.name);
    });

// An output folder named as a file the run reads or writes beside the
// scans (the rotor speed course, its repaired copy, the grid file, the
// saved analysis, a scan) or beneath one: made as a folder, it stood in the
// course's way, refusing this run and every later one on the scans. It is
// refused with code 2 naming the key, before anything is made; a run into
// a folder of its own then runs.
TEST_F(BatchCourseFile, AnOutputFolderNamedAsAFileBesideTheScansIsRefusedBeforeItIsMade) {
  paths = speed_course_run::WriteSpeedCourseRun(data, true, Start::FromRest);
  const fs::path flag = work.path() / "alldone.txt";
  const struct {
    const char* what;
    fs::path folder;
    const char* says;
  } cases[] = {
      {"the rotor speed course", data / "speedsteps.txt", " names the rotor speed course "},
      {"its repaired copy", data / "speedsteps.txt_fixed",
       " names the repaired rotor speed course "},
      {"a folder beneath the course", data / "speedsteps.txt" / "results",
       " lies beneath the rotor speed course "},
      {"the grid file", data / "sdist.RA2", " names the grid file "},
      {"the saved analysis", data / "~tmppars.RA2", " names the saved analysis "},
      {"a folder beneath a scan", data / "00001.RA2" / "results", " lies beneath the scan file "},
  };
  const auto namesIn = [](const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> before = namesIn(data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string parameters = ScanListTags(paths) + Tag("Meniscus", "5.95") +
                             Tag("LeftFitLimit", "6.0") + Tag("RightFitLimit", "7.1") +
                             Tag("AutoExit", "TRUE");
    parameters = std::regex_replace(parameters, std::regex("<OutputResultsDirectory>[^<]*<"),
                                    "<OutputResultsDirectory>" + c.folder.string() + "<");
    parameters = std::regex_replace(parameters, std::regex("<AllDoneFlagFile>[^<]*<"),
                                    "<AllDoneFlagFile>" + flag.string() + "<");
    EXPECT_EQ(InProcessBatchRun::Run(parameters), 2) << errors;
    EXPECT_NE(errors.find("OutputResultsDirectory " + c.folder.string() + c.says),
              std::string::npos)
        << errors;
    EXPECT_EQ(namesIn(data), before);
    EXPECT_FALSE(fs::is_directory(c.folder));
    EXPECT_FALSE(fs::exists(data / "speedsteps.txt"));
  }
  EXPECT_EQ(Run(), 0) << Reason() << errors;
  EXPECT_EQ(Element(xml, "SpeedProfileSource"), "built from the scans");
  EXPECT_TRUE(fs::is_regular_file(data / "speedsteps.txt"));
}

// The scans named in upper case and written in lower case (the load reads
// each as it stands on disk): an output folder named as one of them as it
// stands is refused with code 2 as well.
TEST_F(BatchCourseFile, AnOutputFolderNamedAsAScanIsRefusedWhateverTheCaseOfItsName) {
  paths = speed_course_run::WriteSpeedCourseRun(data, false, Start::FromRest);
  for (const std::string& path : paths) {
    std::string lower = path;
    lower.replace(lower.size() - 3, 3, "ra2");
    fs::rename(path, lower);
  }
  const fs::path folder = data / "00001.ra2";
  std::string parameters = ScanListTags(paths) + Tag("Meniscus", "5.95") +
                           Tag("LeftFitLimit", "6.0") + Tag("RightFitLimit", "7.1") +
                           Tag("AutoExit", "TRUE");
  parameters = std::regex_replace(parameters, std::regex("<OutputResultsDirectory>[^<]*<"),
                                  "<OutputResultsDirectory>" + folder.string() + "<");
  parameters =
      std::regex_replace(parameters, std::regex("<AllDoneFlagFile>[^<]*<"),
                         "<AllDoneFlagFile>" + (work.path() / "alldone.txt").string() + "<");
  EXPECT_EQ(InProcessBatchRun::Run(parameters), 2) << errors;
  EXPECT_NE(errors.find("OutputResultsDirectory " + folder.string() + " names the scan file "),
            std::string::npos)
      << errors;
  EXPECT_TRUE(fs::is_regular_file(folder));
}

}  // namespace
