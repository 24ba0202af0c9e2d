// What a run claims of its output folder, and when: a flag the run cannot
// write as its own refuses it before the claim and leaves the earlier run's
// files as they were; a full disk leaves the earlier report whole and the
// flag saying why; and the folder claimed is the one its path leads to, by
// whatever spelling, to the end of the run. Each through the program, as
// automation runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "batch/BundledExampleRun.h"
#include "batch/ChildProcess.h"
#include "batch/SmallFileSystem.h"
#include "batch/ThreeScanProgramRun.h"

#ifdef TALUVO_PROGRAM

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Every file of a folder, hidden ones and those of its subfolders among
// them, by path below it, with its contents (a link by where it leads).
std::map<std::string, std::string> EveryFileIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = fs::relative(path, folder).string();
    if (fs::is_symlink(fs::symlink_status(path)))
      files[name] = "link to " + fs::read_symlink(path).string();
    else if (fs::is_regular_file(fs::symlink_status(path)))
      files[name] = ReadWholeFile(path.string());
    else if (fs::is_directory(fs::symlink_status(path)))
      files[name] = "folder";
    else
      files[name] = "other";
  }
  return files;
}

std::string WithKey(const std::string& parameters, const std::string& key,
                    const std::string& value) {
  return std::regex_replace(parameters, std::regex("<" + key + ">[^<]*<"),
                            "<" + key + ">" + value + "<");
}

// Waits for a condition another process brings about, as long as any
// machine may take; false only when it never comes.
template <typename Condition>
bool AwaitEvent(Condition condition) {
  for (int k = 0; k < kEventWaitSeconds * 100; ++k) {
    if (condition()) return true;
    ::usleep(10000);
  }
  return condition();
}

class BatchClaim : public ThreeScanProgramRun {
 protected:
  // Starts the program headless in the working folder `in` (the scratch
  // folder when empty) on the parameters, with the handshake given.
  pid_t Start(const std::string& parameters, const std::string& handshake = "handshake",
              const fs::path& in = {}) {
    const std::string file = work.Write("batch.txt", parameters);
    fs::remove(work.File("errors.txt"));
    const std::string line =
        "cd '" + (in.empty() ? work.path() : in).string() +
        "' && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + work.File("config") +
        " XDG_RUNTIME_DIR=" + work.File("runtime") + " XDG_CACHE_HOME=" + work.File("cache") + " " +
        TALUVO_PROGRAM + " " + handshake + " " + file + " 2>>" + work.File("errors.txt");
    std::vector<const char*> argv = {"/bin/sh", "-c", line.c_str(), nullptr};
    posix_spawnattr_t attributes;
    EndSignalsAtTheirDefaults(attributes);
    pid_t pid = 0;
    EXPECT_EQ(
        posix_spawn(&pid, argv[0], nullptr, &attributes, const_cast<char**>(argv.data()), environ),
        0);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }
  int Finish(pid_t pid) {
    const int code = WaitForChildWithin(pid, kEventWaitSeconds);
    errors = ReadWholeFile(work.File("errors.txt"));
    return code;
  }
  int RunWith(const std::string& parameters, const std::string& handshake = "handshake",
              const fs::path& in = {}) {
    return Finish(Start(parameters, handshake, in));
  }
  // Holds the run once it has claimed its folder (its number in the lock,
  // and a third of a second of processor time after that), before it wrote
  // a result; false when it had written one already.
  bool HoldAfterTheClaim(pid_t run, const fs::path& folder) {
    const fs::path lock = folder / ".taluvo-batch.lock";
    EXPECT_TRUE(AwaitEvent([&] {
      const std::string text = ReadWholeFile(lock.string());
      return text.starts_with(std::to_string(run) + "\n");
    }));
    const long claimed = ProcessorTicksOf(run);
    const long third = std::max(1L, ::sysconf(_SC_CLK_TCK) / 3);
    EXPECT_TRUE(AwaitEvent([&] { return ProcessorTicksOf(run) >= claimed + third; }));
    ::kill(run, SIGSTOP);
    int status = 0;
    ::waitpid(run, &status, WUNTRACED);
    return VisibleFiles(folder).empty();
  }
  // A quick c(s) run of the three scans, its flag and folder as given.
  std::string Quick(const std::string& flag, const std::string& folder,
                    const std::string& extra = "") const {
    return WithKey(WithKey(Parameters(Tag("Model", "cofs") + Tag("AutoRun", "TRUE") + extra),
                           "AllDoneFlagFile", flag),
                   "OutputResultsDirectory", folder);
  }
};

// One flag refused over a completed run: what it is, and what the flag
// names (made by the case; its path), with the keys added.
struct RefusedFlag {
  const char* what;
  std::function<std::string()> flag;
  std::string extra;
};

// Runs a completed run (handshake RUN1), then each case, which is refused
// with code 2 before the claim, naming its flag: the output folder, the
// data folder and what the flag names stay as they were, byte for byte.
class BatchClaimTable : public BatchClaim {
 protected:
  // A link in the scratch folder, under the name given, to folder.
  fs::path Linked(const fs::path& folder, const std::string& name) const {
    const fs::path link = work.path() / name;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec))) fs::create_directory_symlink(folder, link);
    return link;
  }
  void ExpectEachRefusedBeforeTheClaim(const std::vector<RefusedFlag>& cases) {
    const std::string completed = Quick((results / "alldone.txt").string(), results.string());
    ASSERT_EQ(RunWith(completed, "RUN1"), 0) << errors;
    ASSERT_EQ(ReadWholeFile((results / "alldone.txt").string()), "RUN1");
    for (const RefusedFlag& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string flag = c.flag();
      const std::map<std::string, std::string> resultsBefore = EveryFileIn(results),
                                               dataBefore = EveryFileIn(data);
      struct stat named {};
      const bool stands = ::lstat(flag.c_str(), &named) == 0;
      const std::string text = stands && S_ISREG(named.st_mode) ? ReadWholeFile(flag) : "";
      EXPECT_EQ(RunWith(WithKey(completed, "AllDoneFlagFile", flag) + c.extra, "RUN2"), 2)
          << errors;
      EXPECT_NE(errors.find("AllDoneFlagFile " + flag), std::string::npos) << errors;
      EXPECT_EQ(EveryFileIn(results), resultsBefore);
      EXPECT_EQ(EveryFileIn(data), dataBefore);
      struct stat now {};
      ASSERT_EQ(::lstat(flag.c_str(), &now) == 0, stands);
      if (stands) {
        EXPECT_EQ(now.st_ino, named.st_ino);
        EXPECT_EQ(now.st_mode, named.st_mode);
        if (S_ISREG(now.st_mode) && flag != work.File("batch.txt")) {
          EXPECT_EQ(ReadWholeFile(flag), text);
        }
      }
    }
  }
};

}  // namespace

// Every kind of flag that FlagFilePathProblem refuses, over a completed
// run: the run is refused before it claims the folder, as for an empty
// flag, and the earlier report, results and flag (RUN1) stay together as
// they were.
TEST_F(BatchClaimTable, AFlagThatCannotBeThisRunsRefusesTheRunBeforeItsClaim) {
  const std::string fifo = work.File("fifo");
  ExpectEachRefusedBeforeTheClaim({
      {"a device", [] { return std::string("/dev/null"); }, ""},
      {"a FIFO",
       [&] {
         ::mkfifo(fifo.c_str(), 0600);
         return fifo;
       },
       ""},
      {"the output folder", [&] { return results.string(); }, ""},
      {"the folder above it", [&] { return work.path().string(); }, ""},
      {"the report", [&] { return (results / "ResultParameters.xml").string(); }, ""},
      {"distribution.dat", [&] { return (results / "distribution.dat").string(); }, ""},
      {"the lock", [&] { return (results / ".taluvo-batch.lock").string(); }, ""},
      {"the parameter file", [&] { return work.File("batch.txt"); }, ""},
      {"a scan", [&] { return (data / "00011.RA1").string(); }, ""},
      // Two names of one place: what the system resolves decides, not
      // the spelling.
      {"a scan through a linked data folder",
       [&] { return (Linked(data, "linked-data") / "00011.RA1").string(); }, ""},
      {"the report through a linked output folder",
       [&] { return (Linked(results, "linked-results") / "ResultParameters.xml").string(); }, ""},
      {"a link to a file",
       [&] {
         const std::string link = work.File("link");
         fs::create_symlink(work.Write("target.txt", "the user's"), link);
         return link;
       },
       ""},
      {"a dangling link",
       [&] {
         const std::string link = work.File("dangling");
         fs::create_symlink(work.File("nothing"), link);
         return link;
       },
       ""},
  });
}

// Every file the run reads or writes beside the scans (the grid file, read
// or written, the saved analysis, the rotor speed course and its repaired
// copy) and besides its
// results (the list of fitted scans, a fitted scan) is no flag: refused
// with code 2 before the claim, the user's file left as it was.
TEST_F(BatchClaimTable, AFileTheRunReadsOrWritesIsNoFlag) {
  const fs::path grid = data / "sdist.RA1";
  ExpectEachRefusedBeforeTheClaim({
      {"the grid file read (GridfromFile TRUE)", [&] { return grid.string(); },
       Tag("GridfromFile", "TRUE")},
      {"the grid file written", [&] { return grid.string(); }, ""},
      {"the saved analysis", [&] { return (data / "~tmppars.RA1").string(); },
       Tag("AutoFit", "TRUE")},
      {"the rotor speed course", [&] { return (data / "speedsteps.txt").string(); }, ""},
      {"the repaired rotor speed course", [&] { return (data / "speedsteps.txt_fixed").string(); },
       ""},
      {"the list of fitted scans", [&] { return (results / ".taluvo-fitted-scans").string(); },
       Tag("SaveRadialScanFit", "TRUE")},
      {"a fitted scan", [&] { return (results / "f0011.RA1").string(); },
       Tag("SaveRadialScanFit", "TRUE")},
  });
}

// A disk with no room left: at the claim, where a run refused before it
// (its flag's folder is missing) marks the earlier report failed in place,
// the report is marked whole or left exactly as it was, and the words say
// which; after the claim, while the run computes, the flag still says that
// the report is not this run's, beside the report or on another disk.
TEST_F(BatchClaim, AFullDiskLeavesTheEarlierReportWholeAndTheFlagSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may mount the small file system this takes";
  const fs::path small = work.path() / "small", folder = small / "results";
  const SmallFileSystem disk(small, "512k");
  if (!disk.Mounted()) GTEST_SKIP() << "no file system can be mounted here (" << disk.Why() << ")";
  const fs::path report = folder / "ResultParameters.xml";
  ASSERT_EQ(RunWith(Quick((results / "alldone.txt").string(), results.string())), 0) << errors;
  const std::string earlier = Report();
  // This run's failure report is longer than the earlier one.
  const std::string passThrough(40000, 'p');
  const struct {
    const char* what;
    bool full;
  } atTheClaim[] = {{"no room", true}, {"room", false}};
  for (const auto& c : atTheClaim) {
    SCOPED_TRACE(std::string("at the claim, ") + c.what);
    fs::remove(small / "filler");
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(results / "ResultParameters.xml", report);
    fs::copy_file(results / "alldone.txt", folder / "alldone.txt");
    if (c.full) disk.Fill();
    const std::string refused =
        WithKey(Quick((folder / "missing" / "alldone.txt").string(), folder.string()),
                "PassThrough", passThrough);
    EXPECT_EQ(RunWith(refused), 5) << errors;
    const std::string now = ReadWholeFile(report.string());
    const bool leftAsItIs = errors.find("is left as it is") != std::string::npos;
    if (c.full) {
      EXPECT_EQ(now, earlier);
      EXPECT_TRUE(leftAsItIs) << errors;
    } else {
      EXPECT_EQ(Element(now, "ExitCode"), "5");
      EXPECT_NE(now.find("<PassThrough>" + passThrough + "</PassThrough>"), std::string::npos);
      EXPECT_FALSE(leftAsItIs) << errors;
    }
  }
  const struct {
    const char* what;
    std::string flag;
  } afterTheClaim[] = {{"the flag beside the report", (folder / "alldone.txt").string()},
                       {"the flag on another disk", work.File("flag.txt")}};
  for (const auto& c : afterTheClaim) {
    SCOPED_TRACE(std::string("after the claim, ") + c.what);
    fs::remove(small / "filler");
    fs::remove_all(folder);
    fs::remove(work.File("flag.txt"));
    const pid_t run =
        Start(WithKey(HeldExampleParameters(work.path(), folder), "AllDoneFlagFile", c.flag));
    if (!HoldAfterTheClaim(run, folder)) {
      ::kill(run, SIGKILL);
      Finish(run);
      FAIL() << "the run had written a result before it was held";
    }
    disk.Fill();
    ::kill(run, SIGCONT);
    const int code = Finish(run);
    EXPECT_NE(code, 0) << errors;
    ASSERT_TRUE(fs::exists(c.flag)) << errors;
    const std::string flag = ReadWholeFile(c.flag);
    if (fs::exists(report)) {
      EXPECT_EQ(flag, "handshake");
      EXPECT_EQ(Element(ReadWholeFile(report.string()), "ExitCode"), std::to_string(code));
    } else {
      EXPECT_TRUE(flag.starts_with("handshake\nfailed with exit code " + std::to_string(code) +
                                   "; the report " + report.string() + " is not this run's: "))
          << flag;
    }
  }
}

// The output folder spelt through a link and "..", from the working
// folder, with a trailing slash: the folder claimed is the one the system
// opens, the flag and the files beside the scans go where their own paths
// lead, and nothing is told as moved. A relative path too long to resolve
// from the root is refused before the claim, naming the rule.
TEST_F(BatchClaim, TheFolderClaimedIsTheOneItsPathLeadsToHoweverItIsSpelt) {
  const fs::path t = work.path() / "t";
  fs::create_directories(t / "y");
  fs::create_directory_symlink(t / "y", data / "link");
  // A working folder whose path from the root is nearly as long as the
  // system takes.
  fs::path deep = work.path();
  while (deep.string().size() < 3850)
    deep /= std::string(std::min<std::size_t>(200, 3850 - deep.string().size() + 1), 'd');
  fs::create_directories(deep);
  const std::string beyond(200, 'r');
  const struct {
    const char* what;
    std::string folder, flag;
    fs::path in, reportAt;
    int code;
  } cases[] = {
      {"link/..", (data / "link" / "..").string(), (data / "alldone.txt").string(), {}, t, 0},
      {"./", "./results", "./results/alldone.txt", work.path(), results, 0},
      {"a trailing slash",
       results.string() + "/",
       (results / "alldone.txt").string(),
       {},
       results,
       0},
      {"relative, beyond 4095 characters from the root",
       beyond,
       beyond + "/alldone.txt",
       deep,
       {},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    const int code = RunWith(Quick(c.flag, c.folder), "handshake", c.in);
    EXPECT_EQ(code, c.code) << errors;
    if (c.code != 0) {
      EXPECT_NE(errors.find("OutputResultsDirectory " + beyond + " is "), std::string::npos)
          << errors;
      EXPECT_NE(errors.find(" characters long as a path from the root"), std::string::npos)
          << errors;
      const int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      EXPECT_NE(::faccessat(fd, beyond.c_str(), F_OK, 0), 0) << "the folder was made";
      ::close(fd);
      std::system(("cd '" + deep.string() + "' && rm -rf " + beyond).c_str());
      continue;
    }
    const std::string report = ReadWholeFile((c.reportAt / "ResultParameters.xml").string());
    EXPECT_EQ(Element(report, "RunStatus"), "completed") << errors;
    const fs::path flag = c.in.empty() ? fs::path(c.flag) : c.in / c.flag;
    EXPECT_EQ(ReadWholeFile(flag.string()), "handshake");
  }
  // Through the link: the flag and the grid file where their paths lead,
  // none of them into the folder claimed.
  EXPECT_FALSE(fs::exists(t / "alldone.txt"));
  EXPECT_FALSE(fs::exists(t / "sdist.RA1"));
  EXPECT_TRUE(fs::exists(data / "sdist.RA1"));
}

// A flag reached through a second link into the output folder, which is
// swapped for a link to another folder while the run goes on: the flag
// goes with the folder claimed, as the claim resolved its path, and the
// other folder's own flag is never replaced.
TEST_F(BatchClaim, AFlagReachedThroughALinkStaysWithTheFolderClaimed) {
  const fs::path claimed = work.path() / "claimed", other = work.path() / "other";
  const fs::path second = work.path() / "second";
  fs::create_directories(results);
  fs::create_directories(other);
  work.Write("other/alldone.txt", "another run's flag");
  fs::create_directory_symlink(results, second);
  const pid_t run = Start(WithKey(HeldExampleParameters(work.path(), results), "AllDoneFlagFile",
                                  (second / "alldone.txt").string()));
  if (!HoldAfterTheClaim(run, results)) {
    ::kill(run, SIGKILL);
    Finish(run);
    FAIL() << "the run had written a result before it was held";
  }
  fs::rename(results, claimed);
  fs::create_directory_symlink(other, results);
  ::kill(run, SIGCONT);
  EXPECT_EQ(Finish(run), 5) << errors;
  EXPECT_EQ(VisibleFiles(other),
            (std::map<std::string, std::string>{{"alldone.txt", "another run's flag"}}));
  EXPECT_EQ(ReadWholeFile((claimed / "alldone.txt").string()), "handshake");
  EXPECT_EQ(Element(ReadWholeFile((claimed / "ResultParameters.xml").string()), "ExitCode"), "5");
}

#endif
