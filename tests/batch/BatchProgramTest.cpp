// The program itself as automation runs it: separate processes, killed,
// racing for one folder, short of disk, side by side. Each case checks what
// a caller trusts: the exit code, the report and the flag file, and that no
// earlier or partial result can pass for this run's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/start/ProgramStart.h"
#include "batch/BatchReportXml.h"
#include "batch/BundledExampleRun.h"
#include "batch/ChildProcess.h"
#include "batch/ProgramOfAnotherAccount.h"
#include "platform/ReplacingFile.h"
#include "support/TestSupport.h"
#include "support/SkippedParts.h"

#ifdef TALUVO_PROGRAM

extern char** environ;

namespace fs = std::filesystem;

namespace {

class BatchProgram : public testing::Test {
 protected:
  void SetUp() override {
    data = work.path() / "data";
    fs::create_directories(data);
    for (const char* name : {"00011.RA1", "00012.RA1", "00014.RA1"})
      fs::copy_file(TestDataFolder() / "runs" / "velocity3" / name, data / name);
  }

  // A parameter file for a run into results: the three fixture scans and a
  // quick c(s) run, unless the extra keys ask for more.
  std::string Parameters(const fs::path& results, const std::string& extra,
                         const std::string& flag = "") const {
    const std::string folder = data.string() + "/";
    return Tag("AllDoneFlagFile", flag.empty() ? (results / "alldone.txt").string() : flag) +
           Tag("OutputResultsDirectory", results.string()) + Tag("DataDirectory", data.string()) +
           Tag("PassThrough", "job") + Tag("nIndividualScanFilePaths", "3") +
           Tag("ScanFilePath1", folder + "00011.RA1") + Tag("ScanFilePath2", folder + "00012.RA1") +
           Tag("ScanFilePath3", folder + "00014.RA1") + Tag("Model", "cofs") +
           Tag("Resolution", "20") + Tag("TINoiseFitted", "FALSE") +
           Tag("NumberComputationThreads", "1") + Tag("AutoExit", "TRUE") + extra;
  }

  // The every-scan c(s) fit of the bundled run: long enough to be caught
  // while it runs.
  // (A copy: the analysis writes beside its data.)
  std::string LongParameters(const fs::path& results) const {
    const fs::path example = work.path() / "example";
    if (!fs::exists(example)) fs::copy(SourceRoot() / "examples" / "velocity", example);
    return Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
           Tag("OutputResultsDirectory", results.string()) +
           Tag("DataDirectory", example.string()) + Tag("PassThrough", "") + Tag("Channel", "RA1") +
           Tag("FirstScan", "1") + Tag("LastScan", "37") + Tag("ScanInterval", "1") +
           Tag("Meniscus", "5.9") + Tag("LeftFitLimit", "5.97") + Tag("RightFitLimit", "7.1") +
           Tag("Model", "cofs") + Tag("Resolution", "100") + Tag("Smax", "15") +
           Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") + Tag("AutoExit", "TRUE");
  }

  // Starts the program headless on a parameter file, with the user's
  // folders inside the scratch folder; the shell line, when given, runs
  // before it (limits, traps). Returns the process.
  pid_t Start(const std::string& parameters, const std::string& name,
              const std::string& shellBefore = "") {
    const std::string file = work.Write(name, parameters);
    const std::string folders = userFolders.empty()
                                    ? "XDG_CONFIG_HOME=" + work.File("config") +
                                          " XDG_RUNTIME_DIR=" + work.File("runtime") +
                                          " XDG_CACHE_HOME=" + work.File("cache")
                                    : userFolders;
    const std::string line = shellBefore + " exec env -u DISPLAY -u WAYLAND_DISPLAY " + folders +
                             " " + program + " handshake " + file + " 2>>" +
                             (errorsTo.empty() ? work.File("errors.txt") : errorsTo);
    std::vector<const char*> argv = {"/bin/sh", "-c", line.c_str(), nullptr};
    // Another account: the program is started by setpriv as that account.
    const std::string uid = "--reuid=" + std::to_string(account);
    const std::string gid = "--regid=" + std::to_string(account);
    if (account != 0)
      argv.insert(argv.begin(), {kSetpriv, uid.c_str(), gid.c_str(), "--clear-groups"});
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    EndSignalsAtTheirDefaults(attributes);
    EXPECT_EQ(
        posix_spawn(&pid, argv[0], nullptr, &attributes, const_cast<char**>(argv.data()), environ),
        0);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }
  // Waits for the process; its exit code, or 128 + the signal that ended it.
  static int Finish(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Starts the program itself (no shell between) with the arguments given,
  // headless, with the user's folders inside the scratch folder and without
  // OPENBLAS_NUM_THREADS (so that it restarts itself, as most callers'
  // programs do); its standard descriptors as `streams` sets them, in the
  // process group `group` (0: a group of its own). Returns the process.
  pid_t StartDirectly(const std::vector<std::string>& arguments,
                      const posix_spawn_file_actions_t* streams, pid_t group = 0) {
    const std::map<std::string, std::string> folders = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "runtime"}, {"XDG_CACHE_HOME", "cache"}};
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
      const std::string variable = *v;
      const std::string name = variable.substr(0, variable.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "OPENBLAS_NUM_THREADS" &&
          !folders.contains(name))
        variables.push_back(variable);
    }
    for (const auto& [name, folder] : folders) variables.push_back(name + "=" + work.File(folder));
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    EndSignalsAtTheirDefaults(attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, group);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], streams, &attributes, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }
  int Run(const std::string& parameters, const std::string& shellBefore = "") {
    return WaitForChildWithin(Start(parameters, "batch.txt", shellBefore), kEventWaitSeconds);
  }
  std::string Errors() const { return ReadWholeFile(work.File("errors.txt")); }

  ScratchFolder work;
  fs::path data;
  // The environment that names the user's folders: empty for folders inside
  // the scratch folder.
  std::string userFolders;
  // Where standard error goes instead of errors.txt (a pipe into it).
  std::string errorsTo;
  // The account the program runs as: 0 for the test's own.
  uid_t account = 0;
  // The program started: the build's, or for another account its copy.
  std::string program = TALUVO_PROGRAM;

  static constexpr const char* kSetpriv = kSetprivProgram;
  // Runs the program as another account, which owns the scratch folder
  // from then on; false when the test cannot switch accounts.
  bool RunAs(uid_t other) { return SwitchToAccount(work.path(), other, program, account); }
};

// The hidden name a file is written under before it is renamed to path.
fs::path PartialPathBeside(const fs::path& path) {
  return path.parent_path() / (".taluvo-partial-" + path.filename().string());
}

// Waits for a condition that another process brings about, for as long as
// any machine may take (kEventWaitSeconds): false only when it never comes.
template <typename Condition>
bool WaitFor(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kEventWaitSeconds);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Whether process pid holds the output folder's lock: the run writes its
// number into the lock file only once its lock is taken (the file itself
// exists before).
bool LockTakenBy(const fs::path& folder, pid_t pid) {
  const std::string lock = ReadWholeFile((folder / ".taluvo-batch.lock").string());
  return lock.substr(0, lock.find('\n')) == std::to_string(pid) &&
         lock.find('\n') != std::string::npos;
}

}  // namespace

// The worst cases of a battery of hostile runs, each with its code and with
// nothing stale or partial left where the caller looks.
TEST_F(BatchProgram, HostileRunsEndWithTheirCodeAndNoStaleResult) {
  const fs::path results = work.path() / "results";
  // A completed run first, whose results a later failing run must not leave.
  ASSERT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE"))), 0) << Errors();
  ASSERT_EQ(Element(ReadWholeFile((results / "ResultParameters.xml").string()), "RunStatus"),
            "completed");
  const std::string earlier = ReadWholeFile((results / "distribution.dat").string());
  ASSERT_FALSE(earlier.empty());

  const struct {
    const char* what;
    std::string parameters;
    int code;
    const char* reason;
  } cases[] = {
      {"a device as a scan file",
       std::regex_replace(Parameters(results, ""), std::regex(data.string() + "/00012.RA1"),
                          "/dev/zero"),
       3, "/dev/zero could not be loaded: not a scan file"},
      {"a buffer of viscosity 0", Parameters(results, Tag("BufferViscosity", "0")), 2,
       "BufferViscosity 0 (poise) is not above 0"},
      {"a simulation the program refuses",
       Parameters(results, Tag("SimulateOnly", "TRUE") + Tag("SimulateS", "4") +
                               Tag("SimulateD", "6") + Tag("SimulateC", "1")),
       2, "SimulateOnly: Simulation mode requires 'discrete' model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.parameters), c.code) << Errors();
    const auto files = VisibleFiles(results);
    // The report and the flag of this run, and nothing of the earlier one
    // (a run that loaded nothing writes its empty distribution).
    if (files.count("distribution.dat")) {
      EXPECT_NE(files.at("distribution.dat"), earlier);
    }
    ASSERT_EQ(files.count("ResultParameters.xml"), 1u);
    const std::string& xml = files.at("ResultParameters.xml");
    EXPECT_EQ(Element(xml, "RunStatus"), "failed");
    EXPECT_EQ(Element(xml, "ExitCode"), std::to_string(c.code));
    EXPECT_NE(Element(xml, "FailureReason").find(c.reason), std::string::npos)
        << Element(xml, "FailureReason");
    EXPECT_EQ(files.count("alldone.txt") ? files.at("alldone.txt") : "", "handshake");
  }

  // A folder as the parameter file: refused with code 2, not an exception.
  const std::string line = std::string("env -u DISPLAY ") + TALUVO_PROGRAM + " " +
                           work.path().string() + " 2>" + work.File("folder.txt");
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadWholeFile(work.File("folder.txt")).find("it is not a regular file"),
            std::string::npos);

  // A flag file in a folder that does not exist: refused before anything
  // runs, the report says what the exit code says.
  const std::string lost = (work.path() / "no" / "such" / "alldone.txt").string();
  EXPECT_EQ(Run(Parameters(results, "", lost)), 5);
  const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
  EXPECT_EQ(Element(xml, "RunStatus"), "failed");
  EXPECT_EQ(Element(xml, "ExitCode"), "5");
  EXPECT_TRUE(Element(xml, "FailureReason")
                  .starts_with("the flag file " + lost + " cannot be written in its folder ("))
      << xml;
  EXPECT_TRUE(Element(xml, "FailureReason").ends_with("); nothing was run")) << xml;
}

// Paths that are not what a run expects: each refused with its code and a
// message that names it, without waiting on any of them, and nothing outside the run's
// folders changed.
TEST_F(BatchProgram, OddPathsAreRefusedWithoutHangingOrFollowingThem) {
  const fs::path results = work.path() / "results";
  const std::string fifo = (data / "00013.RA1").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string outside = work.Write("outside.txt", "precious");
  const struct {
    const char* what;
    std::string parameters;
    char lock;  // the lock file made beforehand: 's' a symbolic link, 'h' a hard link
    int code;
    std::string reason;
  } cases[] = {
      {"a FIFO as a scan file",
       std::regex_replace(Parameters(results, ""), std::regex("00012\\.RA1"), "00013.RA1"), 0, 3,
       "the scan file " + fifo +
           " could not be loaded: not a scan file (it is not a regular file)"},
      {"the flag file naming the output folder", Parameters(results, "", results.string()), 0, 2,
       "AllDoneFlagFile " + results.string() + " names the output folder"},
      {"the flag file naming the output folder with a separator",
       Parameters(results, "", results.string() + "/"), 0, 2, "names the output folder"},
      {"the flag file naming a folder above the output folder",
       Parameters(results / "deeper", "", results.string()), 0, 2,
       "names the output folder or a folder above it"},
      {"a lock file that is a symbolic link", Parameters(results, ""), 's', 5,
       "the lock file " + (results / ".taluvo-batch.lock").string() + " is a symbolic link"},
      {"a lock file that is a second name of another file", Parameters(results, ""), 'h', 5,
       "the lock file " + (results / ".taluvo-batch.lock").string() +
           " is not a plain file of its own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    fs::remove(work.File("errors.txt"));
    if (c.lock != 0) fs::create_directories(results);
    if (c.lock == 's') fs::create_symlink(outside, results / ".taluvo-batch.lock");
    if (c.lock == 'h') fs::create_hard_link(outside, results / ".taluvo-batch.lock");
    EXPECT_EQ(Run(c.parameters), c.code) << Errors();
    EXPECT_NE(Errors().find(c.reason), std::string::npos) << Errors();
    EXPECT_EQ(ReadWholeFile(outside), "precious");
  }
}

// What stands under a name the run writes by itself, and is no plain file:
// a FIFO, a symbolic link (to a plain file or to a FIFO) as the flag, a
// result file's or the report's name in the output folder, the grid file
// beside the scans, a fitted scan's file. Each refused with code 2 naming
// the key, and left as it was (the flag was renamed over it, the grid file
// opened a FIFO and waited for ever).
TEST_F(BatchProgram, NamesThatAreNoPlainFileAreRefusedAndLeftAsTheyAre) {
  const fs::path results = work.path() / "results";
  const std::string outside = work.Write("outside.txt", "precious");
  const fs::path fifo = work.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path linkToFile = work.path() / "link-to-file",
                 linkToFifo = work.path() / "link-to-fifo";
  fs::create_symlink(outside, linkToFile);
  fs::create_symlink(fifo, linkToFifo);
  const std::string run = Tag("AutoRun", "TRUE");
  const struct {
    const char* what;
    fs::path node;  // made before the run: a FIFO, or a link to outside.txt
    bool link;
    std::string parameters;
    std::string reason;
  } cases[] = {
      {"a FIFO as the flag", fifo, false, Parameters(results, run, fifo.string()),
       "AllDoneFlagFile " + fifo.string() + " is a FIFO (named pipe), not a plain file"},
      {"a link to a plain file as the flag", linkToFile, true,
       Parameters(results, run, linkToFile.string()),
       "AllDoneFlagFile " + linkToFile.string() + " is a symbolic link (to " + outside + ")"},
      {"a link to a FIFO as the flag", linkToFifo, true,
       Parameters(results, run, linkToFifo.string()),
       "AllDoneFlagFile " + linkToFifo.string() + " is a symbolic link"},
      {"a FIFO named as a result file", results / "TInoise.dat", false, Parameters(results, run),
       "OutputResultsDirectory " + results.string() +
           " holds TInoise.dat, the name of a result file, and it is a FIFO"},
      {"a FIFO named as the report", results / "ResultParameters.xml", false,
       Parameters(results, run), "holds ResultParameters.xml, the name of a result file"},
      {"a link named as a result file", results / "distribution.dat", true,
       Parameters(results, run),
       "holds distribution.dat, the name of a result file, and it is a "
       "symbolic link"},
      {"a FIFO as the grid file beside the scans", data / "sdist.RA1", false,
       Parameters(results, run),
       "the grid file " + (data / "sdist.RA1").string() +
           ", which a run of Model cofs writes beside the scans (ScanFilePath1), is a FIFO"},
      {"a FIFO as a fitted scan's file", results / "f0011.RA1", false,
       Parameters(results, run + Tag("SaveRadialScanFit", "TRUE")),
       "SaveRadialScanFit TRUE writes the fitted scan " + (results / "f0011.RA1").string() +
           " into OutputResultsDirectory, and it is a FIFO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    fs::remove(data / "sdist.RA1");
    fs::remove(work.File("errors.txt"));
    fs::create_directories(results);
    if (c.node != fifo && c.node != linkToFile && c.node != linkToFifo) {
      if (c.link)
        fs::create_symlink(outside, c.node);
      else
        ASSERT_EQ(::mkfifo(c.node.c_str(), 0644), 0);
    }
    EXPECT_EQ(Run(c.parameters), 2) << Errors();
    EXPECT_NE(Errors().find(c.reason), std::string::npos) << Errors();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(c.node, ec);
    EXPECT_EQ(status.type(), c.link ? fs::file_type::symlink : fs::file_type::fifo);
    EXPECT_EQ(ReadWholeFile(outside), "precious");
    EXPECT_FALSE(fs::exists(PartialPathBeside(c.node)));
    // The report says why, where it can stand; a flag that cannot be this
    // run's refuses it before its claim, and the folder stays as it was.
    if (c.node == fifo || c.node == linkToFile || c.node == linkToFifo) {
      EXPECT_EQ(VisibleFiles(results), (std::map<std::string, std::string>{}));
    } else if (c.node.filename() != "ResultParameters.xml") {
      const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
      EXPECT_EQ(Element(xml, "ExitCode"), "2");
    }
  }
  fs::remove(data / "sdist.RA1");
}

namespace {

// What a test puts under a name the program may write: the program must
// neither write through it nor wait on it, and leave it as it was.
enum class Planted { LinkToFile, DanglingLink, Fifo, Device };

const char* PlantedName(Planted kind) {
  switch (kind) {
    case Planted::LinkToFile:
      return "a link to a file";
    case Planted::DanglingLink:
      return "a link to nothing";
    case Planted::Fifo:
      return "a FIFO";
    case Planted::Device:
      return "a device node";
  }
  return "";
}

// Plants kind at `at`: a link leads to `outside` (a file) or to `nowhere`
// (absent). False when the system does not let the test make a device.
bool Plant(Planted kind, const fs::path& at, const fs::path& outside, const fs::path& nowhere) {
  std::error_code ec;
  fs::remove(at, ec);
  switch (kind) {
    case Planted::LinkToFile:
      fs::create_symlink(outside, at);
      return true;
    case Planted::DanglingLink:
      fs::create_symlink(nowhere, at);
      return true;
    case Planted::Fifo:
      return ::mkfifo(at.c_str(), 0644) == 0;
    case Planted::Device:  // a second /dev/null
      return ::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  }
  return false;
}

// The planted node is still what it was, and nothing was written through it.
void ExpectUntouched(Planted kind, const fs::path& at, const fs::path& outside,
                     const fs::path& nowhere, const std::string& outsideText) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(at, ec).type();
  const fs::file_type expected = kind == Planted::Fifo     ? fs::file_type::fifo
                                 : kind == Planted::Device ? fs::file_type::character
                                                           : fs::file_type::symlink;
  EXPECT_EQ(type, expected) << at;
  EXPECT_EQ(ReadWholeFile(outside.string()), outsideText);
  EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere, ec))) << nowhere << " was created";
}

constexpr Planted kAllPlanted[] = {Planted::LinkToFile, Planted::DanglingLink, Planted::Fifo,
                                   Planted::Device};

}  // namespace

// The names a run writes on the way (the temporaries beside the flag and
// the results, under the names they always had) are never opened through
// whatever another account planted there: the run completes within its
// time, its flag is a plain file of its own, and the planted node and the
// file a link leads to stay as they were (a link was written through, a
// FIFO hung the run for ever).
TEST_F(BatchProgram, NodesPlantedUnderTemporaryNamesAreNeitherWrittenThroughNorWaitedOn) {
  const fs::path results = work.path() / "results";
  const fs::path flag = work.path() / "flag.txt";
  const fs::path outside = work.Write("outside.txt", "precious");
  const fs::path nowhere = work.path() / "nowhere.txt";
  const struct {
    const char* what;
    fs::path at;
    std::vector<Planted> kinds;
  } roads[] = {
      // Beside a flag outside the output folder, which no claim clears.
      {"the flag's temporary",
       work.path() / ".taluvo-partial-.taluvo-partial-flag.txt",
       {std::begin(kAllPlanted), std::end(kAllPlanted)}},
      // The claim removes links from the output folder, not FIFOs or devices.
      {"a result's temporary",
       results / ".taluvo-partial-ScanRMSD.dat",
       {Planted::Fifo, Planted::Device}},
  };
  for (const auto& road : roads)
    for (const Planted kind : road.kinds) {
      SCOPED_TRACE(std::string(road.what) + ", " + PlantedName(kind));
      fs::remove_all(results);
      fs::create_directories(results);
      fs::remove(flag);
      if (!Plant(kind, road.at, outside, nowhere)) {
        ASSERT_EQ(kind, Planted::Device) << std::strerror(errno);
        testsupport::SkipPart(std::string(road.what) +
                              ", a device node: this account may not make one");
        continue;
      }
      // Within the run's time limit: a run waiting on a FIFO fails here.
      EXPECT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE"), flag.string())), 0) << Errors();
      EXPECT_EQ(Element(ReadWholeFile((results / "ResultParameters.xml").string()), "RunStatus"),
                "completed");
      std::error_code ec;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(flag, ec)));
      EXPECT_EQ(ReadWholeFile(flag.string()), "handshake");
      ExpectUntouched(kind, road.at, outside, nowhere, "precious");
      fs::remove(road.at, ec);
    }
}

// The saved analysis that a fit keeps beside its scans (~tmppars with the
// scans' extension): a name that is no plain file refuses the run before
// it computes, naming the path, and is left as it was (a FIFO hung
// the run, a link had its file overwritten or its target made, a device
// was written into).
TEST_F(BatchProgram, ASavedAnalysisNameThatIsNoPlainFileRefusesTheRun) {
  const fs::path results = work.path() / "results";
  const fs::path saved = data / "~tmppars.RA1";
  const fs::path outside = work.Write("outside.txt", "precious");
  const fs::path nowhere = work.path() / "nowhere.txt";
  const std::string reason = "the saved analysis " + saved.string() +
                             ", which a fit writes beside the scans (ScanFilePath1), is ";
  for (const Planted kind : kAllPlanted) {
    SCOPED_TRACE(PlantedName(kind));
    fs::remove_all(results);
    fs::remove(work.File("errors.txt"));
    if (!Plant(kind, saved, outside, nowhere)) {
      ASSERT_EQ(kind, Planted::Device) << std::strerror(errno);
      testsupport::SkipPart("a device node: this account may not make one");
      continue;
    }
    EXPECT_EQ(Run(Parameters(results, Tag("AutoFit", "TRUE"))), 2) << Errors();
    EXPECT_NE(Errors().find(reason), std::string::npos) << Errors();
    const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
    EXPECT_NE(Element(xml, "FailureReason").find(reason), std::string::npos) << xml;
    ExpectUntouched(kind, saved, outside, nowhere, "precious");
  }
  // A plain file there is the earlier run's, and replaced.
  std::error_code ec;
  fs::remove(saved, ec);
  work.Write("data/~tmppars.RA1", "old");
  // f/f0 held: the three scans fit it below 1, an end no sample has (code 9).
  EXPECT_EQ(
      Run(Parameters(results, Tag("AutoFit", "TRUE") + Tag("FrictionalRatioFitted", "FALSE"))), 0)
      << Errors();
  EXPECT_NE(ReadWholeFile(saved.string()), "old");
}

// The settings files of the configuration folder are read at every start:
// a name there under which no plain file stands is skipped with one line
// naming it, and the run goes on with the defaults (a FIFO hung every run,
// a folder aborted it, a link to /dev/zero was read without end).
TEST_F(BatchProgram, SettingsFilesThatAreNoPlainFileAreSkippedNamingThem) {
  const fs::path results = work.path() / "results";
  const fs::path config = work.path() / "config" / "taluvo";
  const char* const names[] = {"taluvo.ini", "taluvoparams.ini", "taluvosimappeqparams.ini"};
  const struct {
    const char* what;
    bool (*plant)(const fs::path&);
    fs::file_type type;
  } kinds[] = {
      {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       fs::file_type::fifo},
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); },
       fs::file_type::directory},
      {"a link to /dev/zero",
       [](const fs::path& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
       fs::file_type::symlink},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    fs::remove_all(config);
    fs::create_directories(config);
    fs::remove(work.File("errors.txt"));
    for (const char* name : names) ASSERT_TRUE(kind.plant(config / name)) << name;
    // Within the run's time limit: a run waiting on a FIFO fails here.
    EXPECT_EQ(Run(Parameters(results, "")), 0) << Errors();
    EXPECT_EQ(Element(ReadWholeFile((results / "ResultParameters.xml").string()), "RunStatus"),
              "completed");
    const std::string errors = Errors();
    for (const char* name : names) {
      const std::string said = "the settings file " + (config / name).string() + " was skipped";
      const std::size_t first = errors.find(said);
      EXPECT_NE(first, std::string::npos) << name << "\n" << errors;
      EXPECT_EQ(errors.find(said, first + 1), std::string::npos) << "said twice:\n" << errors;
      EXPECT_EQ(fs::symlink_status(config / name).type(), kind.type) << name;
    }
  }
}

// The fitted scans are named after the scans, not as the other results:
// the claim of the folder removes an earlier run's all the same, whatever
// the run that claims it writes (none of them, or fewer). They stayed, and
// passed for the new run's. A refused parameter file removes none.
TEST_F(BatchProgram, AnEarlierRunsFittedScansGoWithItsOtherResults) {
  const fs::path results = work.path() / "results";
  // Written without a run too (the model is then empty): quicker.
  const std::string fitted = Tag("SaveRadialScanFit", "TRUE");
  const std::string twoScans = std::regex_replace(
      std::regex_replace(Parameters(results, fitted),
                         std::regex("<ScanFilePath3>[^<]*</ScanFilePath3>"), ""),
      std::regex("<nIndividualScanFilePaths>3<"), "<nIndividualScanFilePaths>2<");
  const struct {
    const char* what;
    std::string parameters;
    int code;
    std::set<std::string> left;
  } cases[] = {
      {"a run without fitted scans", Parameters(results, ""), 0, {}},
      {"a run of fewer scans", twoScans, 0, {"f0011.RA1", "f0012.RA1"}},
      {"a refused run",
       Parameters(results, fitted + Tag("BufferViscosity", "0")),
       2,
       {"f0011.RA1", "f0012.RA1", "f0014.RA1"}},
  };
  auto fittedScans = [&results] {
    std::set<std::string> names;
    for (const auto& [name, text] : VisibleFiles(results))
      if (name.starts_with("f0")) names.insert(name);
    return names;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    ASSERT_EQ(Run(Parameters(results, fitted)), 0) << Errors();
    ASSERT_EQ(fittedScans(), (std::set<std::string>{"f0011.RA1", "f0012.RA1", "f0014.RA1"}));
    EXPECT_EQ(Run(c.parameters), c.code) << Errors();
    EXPECT_EQ(fittedScans(), c.left);
  }
}

// Two scans whose fitted scans would have one name, and a fitted scan that
// would replace a scan the run reads, refuse the run before anything is
// computed, naming both (one file was written over the other, exit 0).
TEST_F(BatchProgram, FittedScanNamesThatCollideAreRefusedBeforeTheRun) {
  const fs::path results = work.path() / "results";
  const fs::path other = work.path() / "other";
  fs::create_directories(other);
  fs::copy_file(data / "00012.RA1", other / "00011.RA1");
  fs::copy_file(data / "00012.RA1", data / "10011.RA1");
  const std::string original = ReadWholeFile((data / "00014.RA1").string());
  const std::string run = Tag("AutoRun", "TRUE") + Tag("SaveRadialScanFit", "TRUE");
  auto withScan = [&](const fs::path& folder, const std::string& from, const fs::path& to) {
    return std::regex_replace(Parameters(folder, run), std::regex((data / from).string()),
                              to.string());
  };
  const struct {
    const char* what;
    fs::path folder;
    std::string parameters;
    std::string reason;
    fs::path untouched;  // a fitted name that must not have been written
  } cases[] = {
      {"00011.RA1 in two folders", results, withScan(results, "00012.RA1", other / "00011.RA1"),
       "SaveRadialScanFit TRUE would write the fitted scans of " + (data / "00011.RA1").string() +
           " and " + (other / "00011.RA1").string() + " both as " +
           (results / "f0011.RA1").string(),
       results / "f0011.RA1"},
      {"00011.RA1 and 10011.RA1", results, withScan(results, "00012.RA1", data / "10011.RA1"),
       "SaveRadialScanFit TRUE would write the fitted scans of " + (data / "00011.RA1").string() +
           " and " + (data / "10011.RA1").string() + " both as " + (results / "f0011.RA1").string(),
       results / "f0011.RA1"},
      {"a fitted scan named as a scan read", data, withScan(data, "00014.RA1", data / "f0011.RA1"),
       "SaveRadialScanFit TRUE would write the fitted scan of " + (data / "00011.RA1").string() +
           " as " + (data / "f0011.RA1").string() + ", which is the scan file " +
           (data / "f0011.RA1").string() + " that the run reads",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    fs::remove(data / "f0011.RA1");
    fs::copy_file(data / "00014.RA1", data / "f0011.RA1");
    fs::remove(work.File("errors.txt"));
    EXPECT_EQ(Run(c.parameters), 2) << Errors();
    EXPECT_NE(Errors().find(c.reason), std::string::npos) << Errors();
    const std::string xml = ReadWholeFile((c.folder / "ResultParameters.xml").string());
    EXPECT_EQ(Element(xml, "AnalysisSteps"), "none") << xml;
    EXPECT_NE(Element(xml, "FailureReason").find(c.reason), std::string::npos) << xml;
    if (!c.untouched.empty()) {
      EXPECT_FALSE(fs::exists(c.untouched));
    }
    EXPECT_EQ(ReadWholeFile((data / "f0011.RA1").string()), original);
  }
}

// A device node as the flag: the test's own node (a second /dev/null, made
// where the system allows it), then /dev/null itself, which is refused
// before anything is written anywhere, so that the test never changes it.
TEST_F(BatchProgram, ADeviceAsTheFlagIsRefusedBeforeAnyWrite) {
  const fs::path results = work.path() / "results";
  const fs::path node = work.path() / "null-of-the-test";
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node can be made here (" << std::strerror(errno)
                 << "): mknod needs the right to make devices";
  struct stat before {};
  ASSERT_EQ(::stat(node.c_str(), &before), 0);
  ASSERT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE"), node.string())), 2) << Errors();
  EXPECT_NE(Errors().find("AllDoneFlagFile " + node.string() + " is a character device"),
            std::string::npos)
      << Errors();
  struct stat after {};
  ASSERT_EQ(::lstat(node.c_str(), &after), 0);
  ASSERT_TRUE(S_ISCHR(after.st_mode));
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_FALSE(fs::exists(PartialPathBeside(node)));
  // The same refusal for /dev/null: only now that it is known to come first.
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE"), "/dev/null")), 2) << Errors();
  EXPECT_NE(Errors().find("AllDoneFlagFile /dev/null is a character device"), std::string::npos)
      << Errors();
  struct stat nullAfter {};
  ASSERT_EQ(::lstat("/dev/null", &nullAfter), 0);
  EXPECT_TRUE(S_ISCHR(nullAfter.st_mode));
  EXPECT_EQ(nullAfter.st_ino, null.st_ino);
  EXPECT_FALSE(fs::exists("/dev/.taluvo-partial-null"));
}

// An output folder the run cannot write into: refused before anything
// runs, and the earlier run's "completed" report, which could not be
// removed, says that this run failed. (The account that runs the tests may
// be one that writes anywhere: the program then runs as another.)
TEST_F(BatchProgram, AReadOnlyOutputFolderIsRefusedAndLeavesNoCompletedReport) {
  if (::geteuid() == 0 && !RunAs(65534)) GTEST_SKIP() << "cannot run as another account";
  const fs::path results = work.path() / "results";
  ASSERT_EQ(Run(Parameters(results, "")), 0) << Errors();
  const std::string report = (results / "ResultParameters.xml").string();
  ASSERT_EQ(Element(ReadWholeFile(report), "RunStatus"), "completed");
  fs::permissions(results,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE"))), 5) << Errors();
  EXPECT_NE(Errors().find("the output folder " + results.string() +
                          " cannot be written (Permission denied); nothing was run"),
            std::string::npos)
      << Errors();
  const std::string xml = ReadWholeFile(report);
  EXPECT_EQ(Element(xml, "RunStatus"), "failed");
  EXPECT_EQ(Element(xml, "ExitCode"), "5");
  EXPECT_NE(Element(xml, "FailureReason").find("cannot be written"), std::string::npos);
  fs::permissions(results, fs::perms::owner_write, fs::perm_options::add);
}

// A data folder the run may not write into: the grid file and the saved
// analysis beside the scans are not written (the run said "completed" and
// only standard error had a box), and the earlier run's grid file stays
// there for the next GridfromFile run. The report says which file was not
// written and whose file stands there, in a FitWarning and on standard
// error.
TEST_F(BatchProgram, AReadOnlyDataFolderSaysWhichFilesBesideItWereNotWritten) {
  const fs::path results = work.path() / "results";
  const fs::path grid = data / "sdist.RA1", saved = data / "~tmppars.RA1";
  work.Write("data/sdist.RA1", "1\n2\n3\n");
  if (::geteuid() == 0 && !RunAs(65534)) GTEST_SKIP() << "cannot run as another account";
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(data, write, fs::perm_options::remove);
  // f/f0 held: the three scans fit it below 1, an end no sample has (code 9).
  const int code =
      Run(Parameters(results, Tag("FittingAlgorithm", "Levenberg-Marquardt") +
                                  Tag("FrictionalRatioFitted", "FALSE") + Tag("AutoFit", "TRUE")));
  fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
  // The fit of three scans may stop short of a confirmed minimum.
  EXPECT_TRUE(code == 0 || code == 8) << code << Errors();
  const std::string xml = ReadWholeFile((results / "ResultParameters.xml").string());
  const struct {
    fs::path path;
    const char* what;
    const char* there;
  } cases[] = {
      {grid, "the grid file",
       "; the file there is not this run's, which a run with GridfromFile TRUE would take: it "
       "is left as it is (an earlier run's or the user's own; remove it if it is not to be "
       "used)"},
      {saved, "the saved analysis", "; there is none there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string said = std::string(c.what) + " " + c.path.string() + " was not written (";
    EXPECT_NE(xml.find("<FitWarning>" + said), std::string::npos) << xml;
    EXPECT_NE(xml.find(std::string(c.there) + "</FitWarning>"), std::string::npos) << xml;
    EXPECT_NE(Errors().find("taluvo batch: " + said), std::string::npos) << Errors();
  }
  EXPECT_NE(Errors().find("could not open " + grid.string() + " (Permission denied)"),
            std::string::npos)
      << Errors();
  EXPECT_EQ(ReadWholeFile(grid.string()), "1\n2\n3\n");
  EXPECT_FALSE(fs::exists(saved));
}

// A read-only output folder whose report is a second name of another file:
// the earlier report cannot be marked failed in place without writing the
// other file, so it is left, and the exit code tells (the other file held
// the failure report).
TEST_F(BatchProgram, AReportWithASecondNameIsNeverWrittenInPlace) {
  if (::geteuid() == 0 && !RunAs(65534)) GTEST_SKIP() << "cannot run as another account";
  const fs::path results = work.path() / "results";
  ASSERT_EQ(Run(Parameters(results, "")), 0) << Errors();
  const fs::path report = results / "ResultParameters.xml";
  const fs::path other = work.Write("other.txt", "precious");
  // The program's own account may write the other file.
  if (account != 0) {
    ASSERT_EQ(::chown(other.c_str(), account, account), 0);
  }
  fs::remove(report);
  fs::create_hard_link(other, report);
  fs::permissions(results,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE"))), 5) << Errors();
  EXPECT_EQ(ReadWholeFile(other.string()), "precious");
  EXPECT_NE(Errors().find("could not be marked as failed"), std::string::npos) << Errors();
  fs::permissions(results, fs::perms::owner_write, fs::perm_options::add);
}

// Every result file and the output folder reach the disk before the flag
// is put in place, so that after a power loss a flag never stands beside
// an empty result: watched in the system calls of the run (only the
// report and the flag were synced).
TEST_F(BatchProgram, ResultsAndTheirFolderReachTheDiskBeforeTheFlag) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const fs::path results = work.path() / "results";
  const fs::path trace = work.path() / "trace.txt";
  program = "strace -f -y -qq -o " + trace.string() +
            " -e trace=fsync,fdatasync,rename,renameat,renameat2 " + program;
  // The leak check cannot trace a process that strace traces.
  ASSERT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE") + Tag("SaveRadialScanFit", "TRUE")),
                "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\";"),
            0)
      << Errors();
  auto key = [](const std::string& path) { return fs::weakly_canonical(path).string(); };
  const std::string folder = key(results.string());
  const std::string flag = key((results / "alldone.txt").string());
  std::map<std::string, std::vector<int>> synced;              // path: the lines of its syncs
  std::map<std::string, std::pair<std::string, int>> renamed;  // to: from and the line
  std::vector<int> renamesIntoFolder;
  const std::regex sync(R"(f(?:data)?sync\(\d+<([^>]*)>\) += 0)");
  // A name in the output folder is renamed through the folder's descriptor,
  // which -y shows with its path.
  const std::regex rename(
      R"re(rename\w*\((?:(?:\d+<([^>]*)>|AT_FDCWD), )?"([^"]+)", (?:(?:\d+<([^>]*)>|AT_FDCWD), )?"([^"]+)".*= 0)re");
  auto named = [](const std::ssub_match& directory, const std::ssub_match& name) {
    return directory.matched ? (fs::path(directory.str()) / name.str()).string() : name.str();
  };
  std::istringstream lines(ReadWholeFile(trace.string()));
  int at = 0, flagAt = -1;
  for (std::string line; std::getline(lines, line); ++at) {
    std::smatch m;
    if (std::regex_search(line, m, sync)) {
      synced[key(m[1])].push_back(at);
    } else if (std::regex_search(line, m, rename)) {
      const std::string to = key(named(m[3], m[4]));
      renamed[to] = {key(named(m[1], m[2])), at};
      if (to == flag)
        flagAt = at;
      else if (fs::path(to).parent_path() == folder)
        renamesIntoFolder.push_back(at);
    }
  }
  ASSERT_GE(flagAt, 0) << "the flag was not renamed into place";
  auto syncedBefore = [&](const std::string& path, int line, int after = -1) {
    const auto found = synced.find(path);
    return found != synced.end() && std::any_of(found->second.begin(), found->second.end(),
                                                [&](int s) { return s > after && s < line; });
  };
  int files = 0;
  for (const auto& [name, text] : VisibleFiles(results)) {
    const std::string path = key((results / name).string());
    if (path == flag) continue;
    ++files;
    // Synced under its own name, or as the temporary renamed to it.
    const auto r = renamed.find(path);
    const bool durable = syncedBefore(path, flagAt) ||
                         (r != renamed.end() && syncedBefore(r->second.first, r->second.second));
    EXPECT_TRUE(durable) << name << " was not synced before the flag";
  }
  EXPECT_GE(files, 9);
  ASSERT_FALSE(renamesIntoFolder.empty());
  EXPECT_TRUE(syncedBefore(folder, flagAt, renamesIntoFolder.back()))
      << "the output folder was not synced after its last rename and before the flag";
}

// Without HOME the settings go to the account's home of the password
// database, never to the shared /tmp; an account without a home keeps none.
// (The folder is asked of the program's code, not written: the tests leave
// the tester's own home as it was.)
TEST_F(BatchProgram, WithoutHomeTheSettingsNeverGoToTheSharedTmp) {
  const fs::path results = work.path() / "results";
  const bool sharedBefore = fs::exists("/tmp/.config/taluvo") || fs::exists("/tmp/.cache/taluvo");
  const passwd* self = ::getpwuid(::getuid());
  if (self != nullptr && self->pw_dir != nullptr && self->pw_dir[0] == '/') {
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(name);
    }
    const std::string folder = UserConfigFolder();
    for (const auto& [name, value] : saved)
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
    EXPECT_EQ(fs::path(folder), fs::path(self->pw_dir) / ".config" / "taluvo" / "");
  }
  // An account the password database does not know.
  if (RunAs(54321) && ::getpwuid(54321) == nullptr) {
    userFolders = "-u HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR";
    EXPECT_EQ(Run(Parameters(results, "")), 0) << Errors();
    EXPECT_NE(Errors().find("settings are not kept after this run"), std::string::npos) << Errors();
  }
  if (!sharedBefore) {
    EXPECT_FALSE(fs::exists("/tmp/.config/taluvo"));
    EXPECT_FALSE(fs::exists("/tmp/.cache/taluvo"));
  }
}

// A re-run killed while it works leaves neither the earlier run's report
// and flag nor a result of its own that looks complete.
TEST_F(BatchProgram, AKilledReRunLeavesNoStaleOrPartialResult) {
  const fs::path results = work.path() / "results";
  ASSERT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE"))), 0) << Errors();
  const pid_t rerun = Start(LongParameters(results), "long.txt");
  // The run claims its folder at its start: the earlier report goes first.
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(results / "ResultParameters.xml"); }));
  EXPECT_TRUE(WaitFor([&] { return LockTakenBy(results, rerun); }));
  // Killed while it computes: a third of a second of processor time after
  // its claim, however long a loaded machine takes to give it that.
  const long claimed = ProcessorTicksOf(rerun);
  const long third = std::max(1L, ::sysconf(_SC_CLK_TCK) / 3);
  EXPECT_TRUE(WaitFor([&] { return ProcessorTicksOf(rerun) >= claimed + third; }));
  kill(rerun, SIGKILL);
  EXPECT_EQ(Finish(rerun), 128 + SIGKILL);
  EXPECT_EQ(VisibleFiles(results), (std::map<std::string, std::string>{}));
}

// Two runs into one folder: the second refuses at once and writes nothing
// there; the first is left to its work.
TEST_F(BatchProgram, ASecondRunIntoABusyFolderRefuses) {
  const fs::path results = work.path() / "results";
  const pid_t first = Start(LongParameters(results), "long.txt");
  ASSERT_TRUE(WaitFor([&] { return LockTakenBy(results, first); }));
  EXPECT_EQ(Run(Parameters(results, "")), 5);
  EXPECT_NE(Errors().find("the output folder " + results.string() +
                          " is in use by another batch run (process "),
            std::string::npos)
      << Errors();
  EXPECT_EQ(VisibleFiles(results), (std::map<std::string, std::string>{}));
  kill(first, SIGKILL);
  Finish(first);
}

// A disk that takes the report but not the screenshot (a file size limit
// stands in for a full disk): the report is written whole and says the run
// failed, the flag file beside it says the run ended, and the exit code
// says it failed. The limit's signal does not end the program, whether the
// caller ignores it or not: the write that passes the limit fails and is
// reported. (A limit too low for a report refuses the run before it
// starts: BatchHandshakeTest.)
namespace {

// The run's parameters with another thread count.
std::string WithThreads(const std::string& parameters, int threads) {
  return std::regex_replace(parameters, std::regex("<NumberComputationThreads>1<"),
                            "<NumberComputationThreads>" + std::to_string(threads) + "<");
}

}  // namespace

TEST_F(BatchProgram, AFullDiskLeavesNoPartialReportOrFlag) {
  const fs::path results = work.path() / "results";
  // With more threads than one the screenshot is written beside the other
  // files, and its failure must end the run the same way.
  for (const auto& [trap, threads] : std::vector<std::pair<const char*, int>>{
           {"trap '' XFSZ;", 1}, {"", 1}, {"trap '' XFSZ;", 3}}) {
    SCOPED_TRACE(testing::Message() << trap << threads << " threads");
    fs::remove(work.File("errors.txt"));
    // Standard error goes through a pipe, to a reader started before the
    // limit, as to a terminal: the limit holds for the program's own files.
    errorsTo = work.File("errors.pipe");
    fs::remove(errorsTo);
    ASSERT_EQ(::mkfifo(errorsTo.c_str(), 0600), 0);
    const std::string reader = "cat " + errorsTo + " >>" + work.File("errors.txt") + " & ";
    // Limits in 512-byte blocks (dash) or kB (bash): either way the report
    // fits and the screenshot (2 MB) does not.
    const int code =
        Run(WithThreads(Parameters(results, ""), threads), reader + trap + " ulimit -f 1024;");
    EXPECT_EQ(code, 5) << Errors();
    // The reader may pass the last words on a moment after the program ended.
    EXPECT_TRUE(WaitFor([&] { return Errors().find("could not be written") != std::string::npos; }))
        << Errors();
    const auto files = VisibleFiles(results);
    ASSERT_EQ(files.count("ResultParameters.xml"), 1u);
    const std::string& xml = files.at("ResultParameters.xml");
    EXPECT_EQ(xml.substr(xml.size() - 15), "\n</cGMPTaluvo>\n");
    EXPECT_EQ(Element(xml, "ExitCode"), "5");
    EXPECT_EQ(Element(xml, "FailureReason"),
              "the result file " + (results / "screenshot.bmp").string() + " could not be written");
    EXPECT_EQ(files.count("screenshot.bmp"), 0u);
    ASSERT_EQ(files.count("alldone.txt"), 1u);
    EXPECT_EQ(files.at("alldone.txt"), "handshake");
  }
}

// Many cells analysed side by side: eight runs started at once, each into
// its own folder, give the same files as the same runs one after another.
TEST_F(BatchProgram, EightRunsAtOnceGiveTheFilesOfEightRunsInTurn) {
  constexpr int kRuns = 8;
  auto parameters = [&](const std::string& set, int k) {
    return Parameters(work.path() / (set + std::to_string(k)),
                      Tag("AutoRun", "TRUE") + Tag("Smax", std::to_string(6 + k)));
  };
  for (int k = 0; k < kRuns; ++k) ASSERT_EQ(Run(parameters("turn", k)), 0) << Errors();
  std::vector<pid_t> runs;
  for (int k = 0; k < kRuns; ++k)
    runs.push_back(Start(parameters("once", k), "once" + std::to_string(k) + ".txt"));
  for (pid_t pid : runs) EXPECT_EQ(Finish(pid), 0) << Errors();
  for (int k = 0; k < kRuns; ++k) {
    SCOPED_TRACE(k);
    const std::string turn = (work.path() / ("turn" + std::to_string(k))).string();
    const std::string once = (work.path() / ("once" + std::to_string(k))).string();
    auto inTurn = VisibleFiles(turn);
    const auto atOnce = VisibleFiles(once);
    // The report names its own folder. Only a file that names it is
    // rewritten: the screenshot's two megabytes hold no path.
    for (auto& [name, text] : inTurn)
      for (std::size_t at = text.find(turn); at != std::string::npos;
           at = text.find(turn, at + once.size()))
        text.replace(at, turn.size(), once);
    EXPECT_EQ(inTurn.size(), 8u);
    EXPECT_EQ(inTurn, atOnce);
  }
}

// The end of a run is shared among the computation threads (the screenshot
// written beside the data files, the table's rows formatted in blocks):
// every result file is the same byte for byte for any thread count.
TEST_F(BatchProgram, ResultFilesDoNotDependOnTheThreadCount) {
  // f/f0 held: the three scans fit it below 1, an end no sample has (code 9).
  // The threads compute the c(s) model of every evaluation, which either
  // optimiser asks alike; Levenberg-Marquardt reaches the simplex's end
  // (the meniscus at its bound) in a third of the processor time.
  const std::string extra = Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") +
                            Tag("FrictionalRatioFitted", "FALSE") +
                            Tag("FittingAlgorithm", "Levenberg-Marquardt");
  const std::string one = (work.path() / "one").string();
  ASSERT_EQ(Run(Parameters(one, extra)), 0) << Errors();
  auto serial = VisibleFiles(one);
  ASSERT_EQ(serial.size(), 8u);
  for (int threads : {2, 5}) {
    SCOPED_TRACE(threads);
    const std::string many = (work.path() / ("threads" + std::to_string(threads))).string();
    ASSERT_EQ(Run(WithThreads(Parameters(many, extra), threads)), 0) << Errors();
    auto threaded = VisibleFiles(many);
    // The report names its own folder and the thread count it was given.
    auto report = [](std::string xml, const std::string& folder) {
      xml = std::regex_replace(xml, std::regex(folder), "FOLDER");
      return std::regex_replace(xml, std::regex("<NumberComputationThreads>[0-9]+<"), "<N<");
    };
    EXPECT_EQ(report(threaded["ResultParameters.xml"], many),
              report(serial["ResultParameters.xml"], one));
    for (const auto& [name, text] : serial) {
      if (name != "ResultParameters.xml") {
        EXPECT_TRUE(threaded[name] == text) << name;
      }
    }
  }
}

// The program writes its own files into the user's folders, not beside the
// executable; the fits' report of a batch run goes into its output folder.
TEST_F(BatchProgram, WrittenFilesGoToTheUsersFoldersAndTheOutputFolder) {
  const fs::path results = work.path() / "results";
  const fs::path install = fs::path(TALUVO_PROGRAM).parent_path();
  const bool hadIni = fs::exists(install / "taluvo.ini");
  const std::string parameters = std::regex_replace(
      Parameters(results, Tag("SimulateS", "4") + Tag("SimulateD", "6") + Tag("SimulateC", "0.8") +
                              Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") +
                              Tag("FittingAlgorithm", "Levenberg-Marquardt")),
      std::regex("<Model>cofs</Model>"), "<Model>discrete</Model>");
  ASSERT_EQ(Run(parameters), 0) << Errors();
  EXPECT_TRUE(fs::exists(work.path() / "config" / "taluvo" / "taluvo.ini"));
  EXPECT_TRUE(fs::is_directory(work.path() / "runtime" / "taluvo"));
  EXPECT_TRUE(fs::exists(results / "mlfitreport.txt"));
  EXPECT_FALSE(fs::exists(install / "mlfitreport.txt"));
  if (!hadIni) {
    EXPECT_FALSE(fs::exists(install / "taluvo.ini"));
  }
}

// A run asked to end by a signal (a scheduler's SIGTERM at its time limit,
// Ctrl+C, a closed terminal) stops, removes what it wrote of its results and
// answers its caller: a report that names the signal with the exit code it
// ends with, and the flag file. Caught at each stage of the bundled
// example's c(s) analysis, on a part of its scans.
namespace {

// The files a run leaves in its output folder, hidden ones (partial files)
// included; the lock file left out, which ends with its process.
std::set<std::string> FilesLeft(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename() != ".taluvo-batch.lock")
      names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

TEST_F(BatchProgram, ASignalEndsTheRunWithAReportThatNamesItAndNoResult) {
  const fs::path results = work.path() / "results";
  const fs::path example = work.path() / "example";
  auto exists = [](const fs::path& path) { return [path] { return fs::exists(path); }; };
  // The first result file, whole or partial; not the file the claim of the
  // folder makes and removes at once to learn whether it may write there,
  // nor the flag's temporary it makes with room for the flag (a signal sent
  // when either shows came before the analysis).
  auto anyResult = [&results] {
    const std::string probe = std::string(platform::kPartialFilePrefix) + "probe-";
    const std::string flag = std::string(platform::kPartialFilePrefix) + "alldone.txt-";
    for (const std::string& name : FilesLeft(results))
      if (!name.starts_with(probe) && !name.starts_with(flag)) return true;
    return false;
  };
  const struct {
    const char* stage;
    int signal;
    const char* name;
    bool fit;
    std::function<bool()> reached;  // the stage the signal is sent at
    int settle;                     // milliseconds waited after it
    const char* when;               // what the reason says of the stage
  } cases[] = {
      {"at the start", SIGTERM, "SIGTERM (signal 15)", true, exists(results / ".taluvo-batch.lock"),
       0, ""},
      // The fit saves its best values beside the data after its first small
      // step, and goes on for many more. It stops at its next check: the
      // fit alone takes more than a minute in the sanitized test build, the
      // run ends within seconds (it ends 10 naming the step, not 0 with the
      // fit's results).
      {"during the fit", SIGINT, "SIGINT (signal 2)", true, exists(example / "~tmppars.RA1"), 200,
       "during the step Fit"},
      // The first result file appears: the others are being written.
      {"while the results are written", SIGHUP, "SIGHUP (signal 1)", false, anyResult, 0,
       "while its results were written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    fs::remove_all(results);
    fs::remove(example / "~tmppars.RA1");
    const pid_t run =
        Start(BundledExampleParameters(work.path(), results, c.fit ? kLongFitScans : 12, c.fit),
              "example.txt");
    ASSERT_TRUE(WaitFor(c.reached));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.settle));
    kill(run, c.signal);
    const int code = WaitForChildWithin(run, kEventWaitSeconds);
    const std::string report = ReadWholeFile((results / "ResultParameters.xml").string());
    // The report agrees with the exit code, and the flag says the run ended.
    EXPECT_EQ(Element(report, "ExitCode"), std::to_string(code)) << Errors();
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
    // A signal that comes while the report and flag are put in place waits
    // for them: the run completed, with all its files.
    if (code == 0 && std::string(c.stage) == "while the results are written") {
      EXPECT_EQ(Element(report, "RunStatus"), "completed");
      EXPECT_TRUE(fs::exists(results / "dfr.dat"));
      continue;
    }
    EXPECT_EQ(code, 10) << Errors();
    EXPECT_EQ(Element(report, "RunStatus"), "failed");
    const std::string reason = Element(report, "FailureReason");
    EXPECT_NE(reason.find(std::string("the run was ended by ") + c.name), std::string::npos)
        << reason;
    EXPECT_NE(reason.find(c.when), std::string::npos) << reason;
    EXPECT_NE(Errors().find(reason), std::string::npos) << Errors();
    // Nothing that could pass for a result of this run, not even a partial file.
    EXPECT_EQ(FilesLeft(results), (std::set<std::string>{"ResultParameters.xml", "alldone.txt"}));
  }
}

// A run's standard output and error piped into a reader that is gone
// (`taluvo p.txt 2>&1 | tee log`, where Ctrl+C or a scheduler's SIGTERM to
// the process group ends tee with the run): the lines written there are
// lost, never the run. It ends as it would with a reader: its exit code,
// its report and its flag file.
TEST_F(BatchProgram, AStandardStreamWithoutAReaderCostsItsLinesNotTheRun) {
  const fs::path results = work.path() / "results";
  const struct {
    const char* what;
    bool signalled;  // else the reader is gone before the run starts
    int code;
    const char* status;
  } cases[] = {
      {"no reader from the start", false, 0, "completed"},
      {"the reader ended with the run by SIGTERM to the process group", true, 10, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    fs::remove(work.path() / "example" / "~tmppars.RA1");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    pid_t reader = 0;
    if (c.signalled) {
      posix_spawn_file_actions_t toTee;
      posix_spawn_file_actions_init(&toTee);
      posix_spawn_file_actions_adddup2(&toTee, ends[0], 0);
      posix_spawn_file_actions_addopen(&toTee, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addclose(&toTee, ends[0]);
      posix_spawn_file_actions_addclose(&toTee, ends[1]);
      posix_spawnattr_t leader;
      posix_spawnattr_init(&leader);
      posix_spawnattr_setflags(&leader, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&leader, 0);
      std::string log = work.File("log.txt");
      char* argv[] = {const_cast<char*>("tee"), log.data(), nullptr};
      ASSERT_EQ(posix_spawnp(&reader, "tee", &toTee, &leader, argv, environ), 0);
      posix_spawn_file_actions_destroy(&toTee);
      posix_spawnattr_destroy(&leader);
    }
    ::close(ends[0]);
    posix_spawn_file_actions_t toPipe;
    posix_spawn_file_actions_init(&toPipe);
    posix_spawn_file_actions_adddup2(&toPipe, ends[1], 1);
    posix_spawn_file_actions_adddup2(&toPipe, ends[1], 2);
    posix_spawn_file_actions_addclose(&toPipe, ends[1]);
    const std::string parameters =
        c.signalled ? BundledExampleParameters(work.path(), results, kLongFitScans, true)
                    : Parameters(results, Tag("AutoRun", "TRUE"));
    const pid_t run = StartDirectly({"handshake", work.Write("batch.txt", parameters)}, &toPipe,
                                    c.signalled ? reader : 0);
    posix_spawn_file_actions_destroy(&toPipe);
    ::close(ends[1]);
    if (c.signalled) {
      // The fit has begun when it has saved its first values.
      ASSERT_TRUE(WaitFor([&] { return fs::exists(work.path() / "example" / "~tmppars.RA1"); }));
      ASSERT_EQ(::kill(-reader, SIGTERM), 0);
      EXPECT_EQ(WaitForChildWithin(reader, kEventWaitSeconds), 128 + SIGTERM);
    }
    EXPECT_EQ(WaitForChildWithin(run, kEventWaitSeconds), c.code);
    const std::string report = ReadWholeFile((results / "ResultParameters.xml").string());
    EXPECT_EQ(Element(report, "RunStatus"), c.status);
    EXPECT_EQ(Element(report, "ExitCode"), std::to_string(c.code));
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
    if (c.signalled) {
      EXPECT_NE(Element(report, "FailureReason").find("the run was ended by SIGTERM"),
                std::string::npos)
          << Element(report, "FailureReason");
    }
  }
}

// A signal that comes before the program has set anything up: while its
// libraries start (the linear-algebra library held to one thread). A batch
// run still ends with its own report and flag file, code 10, and the report
// and flag of an earlier completed run into the same folder are gone; a
// program that is no batch run ends by the signal, as any program.
TEST_F(BatchProgram, ASignalBeforeTheProgramHasStartedIsTakenAsAnyOther) {
  const fs::path results = work.path() / "results";
  ASSERT_EQ(Run(Parameters(results, Tag("AutoRun", "TRUE"))), 0) << Errors();
  ASSERT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  const std::string file = work.Write("early.txt", Parameters(results, Tag("AutoRun", "TRUE")));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int code;
  } cases[] = {
      {"a batch run", {"early", file}, 10},
      {"the answer to --version", {"--version"}, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The program's first code holds the signal, before the libraries
    // start: the process shows it blocked from then on, until main (and
    // shows the program's name once it runs the program, not the spawning
    // copy of this test, which blocks every signal).
    const std::string name = fs::path(TALUVO_PROGRAM).filename().string().substr(0, 15);
    // The hold lasts while the libraries start; on a loaded machine a start
    // can pass it (and the version's answer end) before this test looks
    // again. Such a start is waited for to its end and made once more.
    constexpr int kStarts = 20;
    pid_t run = 0;
    bool blocked = false;
    for (int start = 0; start < kStarts && !blocked; ++start) {
      posix_spawn_file_actions_t streams;
      posix_spawn_file_actions_init(&streams);
      posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&streams, 2, work.File("errors.txt").c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND, 0644);
      run = StartDirectly(c.arguments, &streams);
      posix_spawn_file_actions_destroy(&streams);
      const std::string status = "/proc/" + std::to_string(run) + "/status";
      // Held, and not yet caught: later in the run the main thread blocks
      // every signal for a moment whenever it starts a thread or a process,
      // and a SIGTERM sent then comes at a step that no longer ends the run
      // early.
      auto held = [&status, &name] {
        const std::string text = ReadWholeFile(status);
        const auto hasTerm = [&text](const char* field) {
          const std::size_t at = text.find(field);
          return at != std::string::npos &&
                 ((std::stoull(text.substr(at + std::strlen(field)), nullptr, 16) >>
                   (SIGTERM - 1)) &
                  1) != 0;
        };
        return text.starts_with("Name:\t" + name + "\n") && hasTerm("SigBlk:") &&
               text.find("SigCgt:") != std::string::npos && !hasTerm("SigCgt:");
      };
      bool ended = false;
      const auto giveUp =
          std::chrono::steady_clock::now() + std::chrono::seconds(kEventWaitSeconds);
      while (!blocked && !ended && std::chrono::steady_clock::now() < giveUp) {
        blocked = held();
        int how = 0;
        if (!blocked) ended = ::waitpid(run, &how, WNOHANG) == run;
        if (!blocked && !ended) std::this_thread::yield();
      }
      if (!blocked && !ended) {
        ::kill(run, SIGKILL);
        WaitForChildWithin(run, kEventWaitSeconds);
      }
    }
    ASSERT_TRUE(blocked);
    ASSERT_EQ(::kill(run, SIGTERM), 0);
    EXPECT_EQ(WaitForChildWithin(run, kEventWaitSeconds), c.code) << Errors();
  }
  const std::string report = ReadWholeFile((results / "ResultParameters.xml").string());
  EXPECT_EQ(Element(report, "ExitCode"), "10");
  EXPECT_NE(Element(report, "FailureReason").find("the run was ended by SIGTERM (signal 15)"),
            std::string::npos)
      << Element(report, "FailureReason");
  EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "early");
  EXPECT_EQ(FilesLeft(results), (std::set<std::string>{"ResultParameters.xml", "alldone.txt"}));
}

// Two signals at once (a scheduler's warning and its SIGTERM, Ctrl+C with
// a kill) are one request to end: the run ends with its report naming the
// first and its flag, and none of its results. A signal the caller ignores
// (nohup) stays ignored.
TEST_F(BatchProgram, TwoSignalsAtOnceEndTheRunWithItsReportAndAnIgnoredOneStaysIgnored) {
  const fs::path results = work.path() / "results";
  const pid_t run =
      Start(BundledExampleParameters(work.path(), results, kLongFitScans, true), "example.txt");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(work.path() / "example" / "~tmppars.RA1"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Both signals reach the program together, however late this test gets
  // the processor back between them: it is stopped while they are sent.
  kill(run, SIGSTOP);
  kill(run, SIGTERM);
  kill(run, SIGINT);
  kill(run, SIGCONT);
  EXPECT_EQ(WaitForChildWithin(run, kEventWaitSeconds), 10) << Errors();
  const std::string reason =
      Element(ReadWholeFile((results / "ResultParameters.xml").string()), "FailureReason");
  EXPECT_TRUE(reason.find("the run was ended by SIGINT (signal 2)") != std::string::npos ||
              reason.find("the run was ended by SIGTERM (signal 15)") != std::string::npos)
      << reason;
  EXPECT_EQ(FilesLeft(results), (std::set<std::string>{"ResultParameters.xml", "alldone.txt"}));

  const fs::path quiet = work.path() / "quiet";
  const pid_t ignoring =
      Start(Parameters(quiet, Tag("AutoRun", "TRUE")), "quiet.txt", "trap '' HUP;");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(quiet / ".taluvo-batch.lock"); }));
  kill(ignoring, SIGHUP);
  EXPECT_EQ(WaitForChildWithin(ignoring, kEventWaitSeconds), 0) << Errors();
  EXPECT_EQ(Element(ReadWholeFile((quiet / "ResultParameters.xml").string()), "RunStatus"),
            "completed");
}

#endif
