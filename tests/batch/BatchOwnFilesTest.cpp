// A run touches only its own files and its flag stands only beside its own
// report: the list of fitted scans an earlier run left, results of another
// account in a shared folder, a finished folder made read-only, and every
// signal that asks a program to end. Each case through the program itself,
// as automation runs it, also as another account where the test may switch.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "batch/BundledExampleRun.h"
#include "batch/ProgramOfAnotherAccount.h"
#include "batch/ThreeScanProgramRun.h"

#ifdef TALUVO_PROGRAM

extern char** environ;

namespace fs = std::filesystem;

namespace {

// An account of nobody's and a second one beside it, for shared folders.
constexpr uid_t kOtherAccount = 65534;
constexpr uid_t kThirdAccount = 65533;

// The signals that ask a program to end, at their default actions in the
// program whatever the test inherited (a shell without job control starts
// a background job with SIGINT and SIGQUIT ignored, which the program keeps).
const std::vector<int> kEndSignals = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT,
                                      SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM};

class BatchOwnFiles : public ThreeScanProgramRun {
 protected:
  // Starts the program headless on the parameter file, as `account` when
  // RunAs switched it, after the shell line `before` (limits); the process.
  pid_t Start(const std::string& parameterFile, const std::string& before = "") {
    const std::string line = before + " exec env -u DISPLAY -u WAYLAND_DISPLAY " + unset +
                             " XDG_CONFIG_HOME=" + work.File("config") +
                             " XDG_RUNTIME_DIR=" + work.File("runtime") +
                             " XDG_CACHE_HOME=" + work.File("cache") + " " + program +
                             " handshake " + parameterFile + " 2>>" + work.File("errors.txt");
    std::vector<std::string> words = {"/bin/sh", "-c", line};
    if (account != 0)
      words.insert(words.begin(), {kSetprivProgram, "--reuid=" + std::to_string(account),
                                   "--regid=" + std::to_string(account), "--clear-groups"});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : kEndSignals) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }
  int RunFile(const std::string& parameterFile) {
    std::filesystem::remove(work.File("errors.txt"));
    const int code = WaitForChildWithin(Start(parameterFile), 120);
    errors = ReadWholeFile(work.File("errors.txt"));
    return code;
  }

  // From now on the program runs as another account, which owns the
  // scratch folder; false when the test cannot switch accounts.
  bool RunAs(uid_t other) { return SwitchToAccount(work.path(), other, program, account); }

  uid_t account = 0;
  std::string program = TALUVO_PROGRAM;
  // Variables the program starts without ("-u NAME" each).
  std::string unset;
};

// Waits for the run to claim its output folder (the lock file appears),
// with a bound far above any machine's time.
bool WaitForTheClaim(const fs::path& results) {
  for (int k = 0; k < 60000; ++k) {
    if (fs::exists(results / ".taluvo-batch.lock")) return true;
    ::usleep(10000);
  }
  return false;
}

// A line of a process's status ("Cpus_allowed_list"), without its name.
std::string StatusLine(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return "(none)";
  const std::size_t from = status.find_first_not_of(" \t", at + name.size() + 2);
  return status.substr(from, status.find('\n', from) - from);
}

// The names a folder holds, hidden ones and the lock among them.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

// A list of fitted scans that names what no fitted scan is named (a thesis,
// notes), the parameter file (whose name begins with f) and a fitted scan
// of the earlier run: only the fitted scan goes, and the run says so on
// standard error and in its report; by a run that completes, by a refused
// run, and when another account planted the list in a shared folder (no
// file it names goes, not even a fitted scan's name).
TEST_F(BatchOwnFiles, AListOfFittedScansRemovesOnlyThisAccountsFittedScans) {
  const struct {
    const char* what;
    std::string extra;
    int code;
    bool plantedByAnother;
  } cases[] = {
      {"a run that completes", Tag("AutoRun", "TRUE"), 0, false},
      {"a refused run", Tag("Meniscus", "abc"), 2, false},
      {"a list another account planted in a shared folder", Tag("AutoRun", "TRUE"), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.plantedByAnother && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] a list of another account needs root to be made\n";
      continue;
    }
    fs::remove_all(results);
    fs::create_directories(results);
    const std::string parameterFile = (results / "fit-job.txt").string();
    for (const char* name : {"thesis.tex", "notes.txt", "f0099.RA1"})
      work.Write("results/" + std::string(name), name);
    work.Write("results/fit-job.txt", Parameters(c.extra + Tag("Model", "cofs")));
    const std::string list = work.Write("results/.taluvo-fitted-scans",
                                        "thesis.tex\nnotes.txt\nfit-job.txt\nf0099.RA1\n");
    if (c.plantedByAnother) {
      fs::permissions(results, fs::perms::all | fs::perms::sticky_bit);
      ASSERT_EQ(::chown(list.c_str(), kOtherAccount, kOtherAccount), 0);
    }
    EXPECT_EQ(RunFile(parameterFile), c.code) << errors;
    const std::set<std::string> names = NamesIn(results);
    for (const char* kept : {"thesis.tex", "notes.txt", "fit-job.txt"}) {
      EXPECT_EQ(names.count(kept), 1u) << kept;
    }
    EXPECT_EQ(ReadWholeFile((results / "thesis.tex").string()), "thesis.tex");
    EXPECT_EQ(names.count("f0099.RA1"), c.plantedByAnother ? 1u : 0u);
    EXPECT_EQ(names.count(".taluvo-fitted-scans"), c.plantedByAnother ? 1u : 0u);
    const std::string report = Report();
    EXPECT_EQ(Element(report, "ExitCode"), std::to_string(c.code));
    if (c.plantedByAnother) {
      EXPECT_NE(errors.find("the list of fitted scans " + list + " belongs to another account"),
                std::string::npos)
          << errors;
      EXPECT_EQ(Element(report, "EarlierFittedScanRemoved"), "(none)");
      continue;
    }
    EXPECT_EQ(Element(report, "EarlierFittedScanRemoved"), (results / "f0099.RA1").string());
    EXPECT_NE(errors.find("removed the fitted scans of an earlier run that " + list +
                          " lists: f0099.RA1"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("names thesis.tex, which is no fitted scan's name"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("names fit-job.txt, which is the parameter file"), std::string::npos)
        << errors;
  }
}

// An earlier run's report that this run can neither remove nor mark failed
// in place: the flag never says only the handshake beside it. Its second
// line names this run's failure and that the report is not this run's. A
// finished folder made read-only and run again by its owner; another
// account's report (mode 666) or result file in a shared folder (mode
// 1777), refused before anything runs and left as they are.
TEST_F(BatchOwnFiles, TheFlagNeverStandsBesideAnotherRunsReportAsThisRunsEnd) {
  // The test's own account may write anywhere when it is root: the program
  // runs as another.
  if (::geteuid() == 0 && !RunAs(kOtherAccount)) GTEST_SKIP() << "cannot run as another account";
  const std::string flag = work.File("flag.txt");
  auto parameters = [&](const std::string& extra = "") {
    return std::regex_replace(Parameters(Tag("Model", "cofs") + Tag("AutoRun", "TRUE") + extra),
                              std::regex("<AllDoneFlagFile>[^<]*<"),
                              "<AllDoneFlagFile>" + flag + "<");
  };
  auto expectFailureFlag = [&](const std::string& why) {
    const std::string text = ReadWholeFile(flag);
    EXPECT_EQ(text.substr(0, text.find('\n')), "handshake");
    EXPECT_NE(text.find("\nfailed with exit code 5; the report " +
                        (results / "ResultParameters.xml").string() + " is not this run's: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(why), std::string::npos) << text;
  };

  {
    SCOPED_TRACE("a finished folder made read-only, run again by its owner");
    const std::string file = work.Write("batch.txt", parameters());
    if (account != 0) {
      ASSERT_EQ(::chown(file.c_str(), account, account), 0);
    }
    ASSERT_EQ(RunFile(file), 0) << errors;
    const std::string earlier = Report();
    ASSERT_EQ(Element(earlier, "RunStatus"), "completed");
    ASSERT_EQ(std::system(("chmod -R a-w " + results.string()).c_str()), 0);
    EXPECT_EQ(RunFile(file), 5) << errors;
    EXPECT_EQ(Report(), earlier);
    expectFailureFlag("cannot be written");
    EXPECT_NE(errors.find("could not be marked as failed and is left as it is"), std::string::npos)
        << errors;
    ASSERT_EQ(std::system(("chmod -R u+w " + results.string()).c_str()), 0);
  }

  if (account == 0) return;
  // Another account's file in a shared folder (mode 1777), which this run
  // may not remove: its report, which stays as it is beside the flag that
  // says so; or a result file of its (its list of fitted scans for a run
  // that writes fitted scans), beside which this run's failure report
  // stands with the plain flag. Nothing is run in any.
  const struct {
    const char* name;
    unsigned mode;
    bool reportIsOthers;
    std::string extra;
  } shared[] = {{"ResultParameters.xml", 0666, true, ""},
                {"distribution.dat", 0644, false, ""},
                {".taluvo-fitted-scans", 0644, false, Tag("SaveRadialScanFit", "TRUE")}};
  for (const auto& c : shared) {
    SCOPED_TRACE(std::string("another account's ") + c.name + " in a shared folder");
    fs::remove_all(results);
    fs::remove(flag);
    fs::create_directories(results);
    fs::permissions(results, fs::perms::all | fs::perms::sticky_bit);
    const std::string others = "<RunStatus>completed</RunStatus>";
    const std::string path = work.Write("results/" + std::string(c.name), others);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(path.c_str(), kThirdAccount, kThirdAccount), 0);
    const std::string file = work.Write("shared.txt", parameters(c.extra));
    ASSERT_EQ(::chown(file.c_str(), account, account), 0);
    EXPECT_EQ(RunFile(file), 5) << errors;
    EXPECT_EQ(ReadWholeFile(path), others);
    const std::string why =
        "of another account (uid " + std::to_string(kThirdAccount) + ") could not be removed";
    EXPECT_NE(errors.find("nothing was run"), std::string::npos) << errors;
    if (c.reportIsOthers) {
      expectFailureFlag(why);
      EXPECT_FALSE(fs::exists(results / "distribution.dat"));
    } else {
      EXPECT_EQ(ReadWholeFile(flag), "handshake");
      EXPECT_EQ(Element(Report(), "ExitCode"), "5");
      EXPECT_NE(Element(Report(), "FailureReason").find(why), std::string::npos) << Report();
    }
  }
}

// Every signal that asks a program to end ends a batch run as SIGTERM
// does: code 10, a report naming the signal, the flag, and no result left.
// SIGXCPU comes from a soft CPU-time limit, which the system repeats every
// second of CPU time while the run ends; the others are sent once the run
// has claimed its folder.
TEST_F(BatchOwnFiles, EverySignalThatAsksAProgramToEndEndsTheRunCleanly) {
  const std::string file = work.Write(
      "example.txt", BundledExampleParameters(work.path(), results, kLongFitScans, true));
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGXCPU, "SIGXCPU"},
               {SIGUSR1, "SIGUSR1"},
               {SIGUSR2, "SIGUSR2"},
               {SIGQUIT, "SIGQUIT"},
               {SIGALRM, "SIGALRM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(results);
    fs::remove(work.path() / "example" / "~tmppars.RA1");
    pid_t run = 0;
    if (c.signal == SIGXCPU) {
      run = Start(file, "ulimit -S -t 2;");
    } else {
      run = Start(file);
      EXPECT_TRUE(WaitForTheClaim(results));
      ::kill(run, c.signal);
    }
    const int code = WaitForChildWithin(run, 300);
    errors = ReadWholeFile(work.File("errors.txt"));
    EXPECT_EQ(code, 10) << errors;
    const std::string reason = Element(Report(), "FailureReason");
    EXPECT_NE(reason.find("the run was ended by " + std::string(c.name) + " (signal " +
                          std::to_string(c.signal) + ")"),
              std::string::npos)
        << reason;
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
    std::set<std::string> left = NamesIn(results);
    left.erase(".taluvo-batch.lock");
    EXPECT_EQ(left, (std::set<std::string>{"ResultParameters.xml", "alldone.txt"}));
  }
}

// A run started without OPENBLAS_NUM_THREADS starts once (it started
// itself a second time, loading every library again, before it claimed its
// folder): when it has claimed its folder it runs in the process the caller
// started, under no mark of a restart, on the caller's processors (held to
// one only while its libraries start), and it ends as any run.
TEST_F(BatchOwnFiles, ARunStartsOnceOnTheCallersProcessors) {
  unset = "-u OPENBLAS_NUM_THREADS";
  const pid_t run = Start(work.Write(
      "example.txt", BundledExampleParameters(work.path(), results, kLongFitScans, true)));
  ASSERT_TRUE(WaitForTheClaim(results));
  const std::string proc = "/proc/" + std::to_string(run);
  const std::string environment = ReadWholeFile(proc + "/environ");
  const std::string status = ReadWholeFile(proc + "/status");
  ::kill(run, SIGTERM);
  EXPECT_EQ(WaitForChildWithin(run, 300), 10) << ReadWholeFile(work.File("errors.txt"));
  ASSERT_NE(environment.find("XDG_CONFIG_HOME="), std::string::npos);
  EXPECT_EQ(environment.find("TALUVO_LIBRARY_POOL_HELD="), std::string::npos);
  EXPECT_EQ(environment.find("OPENBLAS_NUM_THREADS="), std::string::npos);
  EXPECT_EQ(StatusLine(status, "Cpus_allowed_list"),
            StatusLine(ReadWholeFile("/proc/self/status"), "Cpus_allowed_list"));
}

#endif
