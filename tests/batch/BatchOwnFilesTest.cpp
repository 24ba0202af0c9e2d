// A run touches only its own files and its flag stands only beside its own
// report: the list of fitted scans an earlier run left, results of another
// account in a shared folder, a finished folder made read-only, and every
// signal that asks a program to end. Each case through the program itself,
// as automation runs it, also as another account where the test may switch.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/batch/BatchOutputFolder.h"
#include "batch/BundledExampleRun.h"
#include "batch/ProgramOfAnotherAccount.h"
#include "batch/ThreeScanProgramRun.h"
#include "support/SkippedParts.h"

#ifdef TALUVO_PROGRAM

extern char** environ;

namespace fs = std::filesystem;

namespace {

// An account of nobody's and a second one beside it, for shared folders.
constexpr uid_t kOtherAccount = 65534;
constexpr uid_t kThirdAccount = 65533;

// How the system carries out a signal's default action, asked of the
// system itself: a child puts the default action back, lets the signal in
// and raises it, and its end says what the action did.
enum class DefaultAction { EndsTheProcess, LeavesItRunning, CannotBeSet };

DefaultAction DefaultActionOf(int signal) {
  const pid_t child = ::fork();
  if (child == 0) {
    // No core file of the child, whatever the system does with one.
    ::prctl(PR_SET_DUMPABLE, 0);
    const struct rlimit noCore {};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    if (::sigaction(signal, &plain, nullptr) != 0) ::_exit(3);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child) return DefaultAction::CannotBeSet;
  if (WIFSTOPPED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return DefaultAction::LeavesItRunning;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == signal) return DefaultAction::EndsTheProcess;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return DefaultAction::CannotBeSet;
  return DefaultAction::LeavesItRunning;
}

// Every signal number from 1 to the last real-time one whose default action
// a process may have (SIGKILL and SIGSTOP, and those the C library keeps for
// its threads, it may not set).
std::vector<int> SettableSignals() {
  std::vector<int> signals;
  for (int s = 1; s <= SIGRTMAX; ++s)
    if (DefaultActionOf(s) != DefaultAction::CannotBeSet) signals.push_back(s);
  return signals;
}

// The signals a batch run takes as a request to end: every one whose default
// action ends the process, as the system says, but those of a fault in the
// program itself and the two it uses itself (SIGPIPE ignored: a line to a
// stream without a reader is lost, not the run; SIGXFSZ ignored: a write
// past the file size limit fails and is reported).
std::vector<int> SignalsThatEndAProcess() {
  const std::set<int> leftToTheSystem = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGTRAP,
                                         SIGSYS,  SIGABRT, SIGPIPE, SIGXFSZ};
  std::vector<int> signals;
  for (int s = 1; s <= SIGRTMAX; ++s)
    if (!leftToTheSystem.contains(s) && DefaultActionOf(s) == DefaultAction::EndsTheProcess)
      signals.push_back(s);
  return signals;
}

// How a report names a signal: SIGTERM, SIGPWR, SIGRTMIN+3.
std::string NameOfSignal(int signal) {
  if (signal == SIGRTMIN) return "SIGRTMIN";
  if (signal > SIGRTMIN) return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  return std::string("SIG") + ::sigabbrev_np(signal);
}

class BatchOwnFiles : public ThreeScanProgramRun {
 protected:
  // Starts the program headless on the parameter file, as `account` when
  // RunAs switched it, after the shell line `before` (limits); the process.
  pid_t Start(const std::string& parameterFile, const std::string& before = "",
              const std::string& errorsName = "errors.txt") {
    const std::string line = before + " exec env -u DISPLAY -u WAYLAND_DISPLAY " + unset +
                             " XDG_CONFIG_HOME=" + work.File("config") +
                             " XDG_RUNTIME_DIR=" + work.File("runtime") +
                             " XDG_CACHE_HOME=" + work.File("cache") + " " + program +
                             " handshake " + parameterFile + " 2>>" + work.File(errorsName);
    std::vector<std::string> words = {"/bin/sh", "-c", line};
    if (account != 0)
      words.insert(words.begin(), {kSetprivProgram, "--reuid=" + std::to_string(account),
                                   "--regid=" + std::to_string(account), "--clear-groups"});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Every signal at its default action in the program, whatever the test
    // inherited: a shell without job control starts a background job with
    // SIGINT and SIGQUIT ignored, which the program keeps.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    static const std::vector<int> settable = SettableSignals();
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : settable) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }
  int RunFile(const std::string& parameterFile, const std::string& before = "") {
    std::filesystem::remove(work.File("errors.txt"));
    const int code = WaitForChildWithin(Start(parameterFile, before), 120);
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

// The lines of a text file.
std::vector<std::string> LinesOf(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream text(ReadWholeFile(path.string()));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// An earlier run's list of fitted scans removes a file only where it proves
// that run wrote it: the run's own fitted scans, untouched, go; a file
// changed since (also in place, its size and time kept), replaced under its
// name, given a second name or another owner stays, as does every file a
// list names without proof (a list of names only, a proven line copied onto
// other names) and every file of a list another account may have written
// (writable by the group, a second name, another owner), and of any list
// when the parameter file is refused (also by a check of its settings).
// Every file left is named on standard error; the report names only what
// the run removed (not what the user or a killed run left missing); a run
// that would write its fitted scans over a file left there is refused
// before it computes, and the file stays. The
// earlier run writes under umask 002, as in a group's folder: its list is
// its account's alone all the same.
TEST_F(BatchOwnFiles, AListRemovesOnlyTheFittedScansItProvesItsRunWrote) {
  const fs::path list = results / ".taluvo-fitted-scans";
  const std::set<std::string> fitted = {"f0011.RA1", "f0012.RA1", "f0014.RA1"};
  const std::set<std::string> others = {"final.tex", "fig1.png", "fit-notes.txt", "f0001.RA1.bak",
                                        "fjob2.txt"};
  std::set<std::string> all = fitted;
  all.insert(others.begin(), others.end());
  auto with = [&others](std::initializer_list<const char*> names) {
    std::set<std::string> left = others;
    left.insert(names.begin(), names.end());
    return left;
  };
  const std::string readsFittedScans =
      std::regex_replace(Parameters(""), std::regex(data.string() + "/0"), results.string() + "/f");
  const struct {
    const char* what;
    std::function<void()> change;  // what befalls the folder after the earlier run
    std::string parameters;        // of the later run
    int code;
    std::set<std::string> left;
    std::string said;
    bool asRoot;
  } cases[] = {
      {"the earlier run's list", [] {}, Parameters(""), 0, others,
       "removed the fitted scans of an earlier run that " + list.string() +
           " lists: f0011.RA1, f0012.RA1, f0014.RA1",
       false},
      {"a run refused for its Meniscus", [] {}, Parameters(Tag("Meniscus", "abc")), 2, all,
       "since the parameter file was refused", false},
      {"a run refused by a settings check", [] {}, Parameters(Tag("Smin", "2e7")), 2, all,
       "since the parameter file was refused", false},
      {"a run refused for its scan count, its scans the fitted scans", [] {},
       std::regex_replace(readsFittedScans, std::regex("<nIndividualScanFilePaths>3<"),
                          "<nIndividualScanFilePaths>abc<"),
       2, all, "since the parameter file was refused", false},
      {"a run that reads the fitted scans", [] {}, readsFittedScans, 0, all,
       "which is the parameter file, the flag file or a scan this run reads", false},
      {"a list of names only",
       [&] {
         fs::remove(list);
         work.Write("results/.taluvo-fitted-scans",
                    "final.tex\nfig1.png\nfit-notes.txt\nf0001.RA1.bak\nfjob2.txt\nf0011.RA1\n");
         fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
       },
       Parameters(Tag("SaveRadialScanFit", "TRUE")), 5, all, "notes no file's identity", false},
      {"a proven line copied onto other names",
       [&] {
         std::string copies;
         for (const std::string& line : LinesOf(list))
           if (line.ends_with(" f0011.RA1"))
             for (const std::string& name : others)
               copies += line.substr(0, line.size() - 9) + name + "\n";
         ASSERT_FALSE(copies.empty());
         const std::string was = ReadWholeFile(list.string());
         fs::remove(list);
         work.Write("results/.taluvo-fitted-scans", was + copies);
         fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
       },
       Parameters(""), 0, others, "names final.tex, which is not the file", false},
      // Each file differs from the one written in one thing only: its
      // content (in place), its inode (a copy put in its place), or it is
      // gone (removed by hand, and so never removed by this run).
      {"a fitted scan changed in place, one copied into its place, one removed by hand",
       [&] {
         const fs::path changed = results / "f0012.RA1", copied = results / "f0014.RA1";
         const auto time = fs::last_write_time(changed);
         const std::string text = ReadWholeFile(changed.string());
         const std::size_t digit = text.find_last_of("0123456789");
         const char other = text[digit] == '1' ? '2' : '1';
         const int fd = ::open(changed.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(::pwrite(fd, &other, 1, static_cast<off_t>(digit)), 1);
         ::close(fd);
         fs::last_write_time(changed, time);
         // Made while the original stands, so that it cannot take over its inode.
         const fs::path copy = work.Write("results/copy", ReadWholeFile(copied.string()));
         fs::last_write_time(copy, fs::last_write_time(copied));
         fs::rename(copy, copied);
         fs::remove(results / "f0011.RA1");
       },
       Parameters(Tag("SaveRadialScanFit", "TRUE")), 5, with({"f0012.RA1", "f0014.RA1"}),
       "names f0014.RA1, which is not the file", false},
      {"the list of a run killed while it wrote its fitted scans (one written)",
       [&] {
         fs::remove(list);
         fs::remove(results / "f0012.RA1");
         fs::remove(results / "f0014.RA1");
         work.Write("results/.taluvo-fitted-scans",
                    "taluvo fitted scans: device inode size mtime checksum name\n"
                    "pending f0011.RA1\npending f0012.RA1\npending f0014.RA1\n");
         fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
       },
       Parameters(""), 0, with({"f0011.RA1"}), "names f0011.RA1, which was listed before it was",
       false},
      {"a fitted scan replaced under its name",
       [&] {
         const std::string text = ReadWholeFile((results / "f0014.RA1").string());
         fs::remove(results / "f0014.RA1");
         work.Write("results/f0014.RA1", text);
       },
       Parameters(""), 0, with({"f0014.RA1"}), "names f0014.RA1, which is not the file", false},
      {"a fitted scan with a second name",
       [&] { fs::create_hard_link(results / "f0011.RA1", work.path() / "kept.RA1"); },
       Parameters(""), 0, with({"f0011.RA1"}), "names f0011.RA1, which has a second name", false},
      {"a list the group may write",
       [&] { fs::permissions(list, fs::perms::group_write, fs::perm_options::add); },
       Parameters(""), 0, all, "may be written by other accounts (mode 620)", false},
      {"a list with a second name", [&] { fs::create_hard_link(list, work.path() / "list-copy"); },
       Parameters(""), 0, all, "has a second name", false},
      {"a fitted scan given to another account, the group may write it",
       [&] {
         ASSERT_EQ(::chown((results / "f0011.RA1").c_str(), kOtherAccount, kOtherAccount), 0);
         ASSERT_EQ(::chmod((results / "f0011.RA1").c_str(), 0664), 0);
       },
       Parameters(Tag("SaveRadialScanFit", "TRUE")), 5, with({"f0011.RA1"}),
       "names f0011.RA1, which belongs to another account (uid " + std::to_string(kOtherAccount) +
           ")",
       true},
      {"a list given to another account",
       [&] { ASSERT_EQ(::chown(list.c_str(), kOtherAccount, kOtherAccount), 0); }, Parameters(""),
       0, all, "belongs to another account (uid " + std::to_string(kOtherAccount) + ")", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asRoot && ::geteuid() != 0) {
      testsupport::SkipPart(std::string(c.what) + ": only root can give a file to another account");
      continue;
    }
    fs::remove_all(results);
    fs::remove(work.path() / "kept.RA1");
    fs::remove(work.path() / "list-copy");
    fs::create_directories(results);
    for (const std::string& name : others) work.Write("results/" + name, name);
    ASSERT_EQ(RunFile(work.Write("earlier.txt", Parameters(Tag("SaveRadialScanFit", "TRUE"))),
                      "umask 002;"),
              0)
        << errors;
    ASSERT_EQ(fs::status(list).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    c.change();
    std::set<std::string> present;
    for (const std::string& name : fitted)
      if (fs::exists(results / name)) present.insert((results / name).string());
    const std::string listed = ReadWholeFile(list.string());
    EXPECT_EQ(RunFile(work.Write("later.txt", c.parameters)), c.code) << errors;
    std::set<std::string> left;
    for (const std::string& name : NamesIn(results))
      if (all.count(name) != 0) left.insert(name);
    EXPECT_EQ(left, c.left) << errors;
    EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
    for (const std::string& name : left) {
      if (listed.find(name) != std::string::npos) {
        EXPECT_NE(errors.find(name), std::string::npos) << name << " is left unnamed\n" << errors;
      }
    }
    for (const std::string& name : others) {
      EXPECT_EQ(ReadWholeFile((results / name).string()), name);
    }
    const std::string report = Report();
    EXPECT_EQ(Element(report, "ExitCode"), std::to_string(c.code));
    // A run that would write its fitted scans over a file left there is
    // refused before it computes, naming the file and what to do.
    if (c.code == 5) {
      const std::string reason = Element(report, "FailureReason");
      EXPECT_NE(reason.find("a file stands at " + results.string() + "/f00"), std::string::npos)
          << reason;
      EXPECT_NE(
          reason.find("move it away, or name another OutputResultsDirectory; nothing was run"),
          std::string::npos)
          << reason;
      EXPECT_EQ(Element(report, "AnalysisSteps"), "none");
    }
    // The report names what this run removed: what stood before it and is
    // gone, nothing the user had removed already.
    std::set<std::string> removed, reported;
    for (const std::string& path : present)
      if (!fs::exists(path)) removed.insert(path);
    const std::regex element("<EarlierFittedScanRemoved>([^<]*)</EarlierFittedScanRemoved>");
    for (auto m = std::sregex_iterator(report.begin(), report.end(), element);
         m != std::sregex_iterator(); ++m)
      reported.insert((*m)[1]);
    EXPECT_EQ(reported, removed);
  }
}

// Every file a run writes, in its output folder and beside the scans, as a
// run shows them: each is one the reference names as replaced by design,
// or a file planted under its name (all at once) stays as it is and the
// run is refused before it computes. Every result name of the program is
// among those the reference names.
TEST_F(BatchOwnFiles, EveryFileARunWritesIsItsOwnByNameOrNeverReplaced) {
  // The fixtures lie in tests/, beside docs/.
  const std::string reference = ReadWholeFile(
      (TestDataFolder().parent_path().parent_path() / "docs" / "batch-reference.md").string());
  const std::string opening = "A run replaces by design only the files of these names:";
  const std::size_t from = reference.find(opening);
  ASSERT_NE(from, std::string::npos);
  const std::string paragraph = reference.substr(from, reference.find("\n\n", from) - from);
  std::set<std::string> byDesign;
  const std::regex quoted("`([^`]+)`");
  for (auto m = std::sregex_iterator(paragraph.begin(), paragraph.end(), quoted);
       m != std::sregex_iterator(); ++m)
    byDesign.insert(
        std::regex_replace(std::string((*m)[1]), std::regex("<extension of the scans>"), "RA1"));
  for (const std::string& name : BatchResultFileNames()) {
    EXPECT_TRUE(byDesign.count(name)) << name << " is not named in: " << paragraph;
  }
  // A c(s) run writes the grid file and the distribution; the fitted
  // scans are named after the scans.
  const std::string parameters =
      Parameters(Tag("Model", "cofs") + Tag("AutoRun", "TRUE") + Tag("SaveRadialScanFit", "TRUE"));
  const std::set<std::string> scans = NamesIn(data);
  EXPECT_EQ(RunFile(work.Write("every.txt", parameters)), 0) << errors;
  std::vector<fs::path> written, planted;
  for (const std::string& name : NamesIn(results)) written.push_back(results / name);
  for (const std::string& name : NamesIn(data))
    if (!scans.count(name)) written.push_back(data / name);
  // The flag is the caller's name for it, wherever it is.
  for (const fs::path& path : written)
    if (!byDesign.count(path.filename().string()) && path.filename() != "alldone.txt")
      planted.push_back(path);
  ASSERT_TRUE(std::find(planted.begin(), planted.end(), results / "f0011.RA1") != planted.end());
  fs::remove_all(results);
  for (const fs::path& path : written)
    if (path.parent_path() == data) fs::remove(path);
  fs::create_directories(results);
  for (const fs::path& path : planted) work.Write(fs::relative(path, work.path()).string(), path);
  EXPECT_EQ(RunFile(work.Write("every.txt", parameters)), 5) << errors;
  for (const fs::path& path : planted) {
    EXPECT_EQ(ReadWholeFile(path.string()), path.string());
  }
  EXPECT_NE(errors.find("a file stands at " + planted.front().string()), std::string::npos)
      << errors;
  EXPECT_EQ(Element(Report(), "AnalysisSteps"), "none");
}

// A run refused because another run holds the folder writes nothing there,
// and its flag only where the flag is its own: the lock says where the
// holder's flag is (a lock without it may be any run's). The test holds
// the lock as a run does.
TEST_F(BatchOwnFiles, ARunRefusedForABusyFolderWritesItsOwnFlagOnly) {
  const fs::path lock = results / ".taluvo-batch.lock";
  const fs::path flag = results / "alldone.txt";
  const std::string ownFlag = fs::weakly_canonical(flag).string();
  const struct {
    const char* what;
    std::string holder;  // what the holding run wrote into the lock
    bool flagWritten;
  } cases[] = {
      {"the holder's flag is another file", "4242\n" + work.File("holders-flag.txt") + "\n", true},
      {"the holder's flag is this run's", "4242\n" + ownFlag + "\n", false},
      {"the holder does not say where its flag is", "4242", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    fs::create_directories(results);
    work.Write("results/.taluvo-batch.lock", c.holder);
    const int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RunFile(work.Write("busy.txt", Parameters(""))), 5) << errors;
    ::close(held);
    EXPECT_NE(errors.find("is in use by another batch run (process 4242)"), std::string::npos)
        << errors;
    std::set<std::string> names = NamesIn(results);
    if (c.flagWritten) {
      EXPECT_EQ(names.erase("alldone.txt"), 1u);
      const std::string text = ReadWholeFile(flag.string());
      EXPECT_EQ(
          text.rfind("handshake\nfailed with exit code 5; the report " +
                         (results / "ResultParameters.xml").string() +
                         " is not this run's: the output folder " + results.string() + " is in use",
                     0),
          0u)
          << text;
    } else {
      EXPECT_NE(errors.find("no flag file is written"), std::string::npos) << errors;
    }
    EXPECT_EQ(names, std::set<std::string>{".taluvo-batch.lock"});
    EXPECT_EQ(ReadWholeFile(lock.string()), c.holder);
  }
}

// What another account left in a shared folder (mode 1777, where only a
// file's owner may remove it) refuses or fails a run of this account, which
// says what stands in the way, whose it is and what this account can do:
// a lock file, stale or held by a run of that account; a file under a
// fitted scan's name; the flag file and results of a finished run.
TEST_F(BatchOwnFiles, AnotherAccountsFilesInASharedFolderAreNamedWithWhatThisAccountCanDo) {
  if (::geteuid() != 0 || !RunAs(kOtherAccount))
    GTEST_SKIP() << "needs root, to run the program as one account among files of another";
  const fs::path shared = work.path() / "shared";
  const std::string third = "another account (uid " + std::to_string(kThirdAccount) + ")";
  auto planted = [&](const fs::path& path, const std::string& text) {
    work.Write(fs::relative(path, work.path()).string(), text);
    EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(::chown(path.c_str(), kThirdAccount, kThirdAccount), 0);
  };
  auto withFlag = [](const std::string& parameters, const fs::path& flag) {
    return std::regex_replace(parameters, std::regex("<AllDoneFlagFile>[^<]*<"),
                              "<AllDoneFlagFile>" + flag.string() + "<");
  };
  int heldLock = -1;
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string parameters;
    std::vector<std::string> said;
    std::string notSaid;
  } cases[] = {
      {"a stale lock",
       [&] { planted(results / ".taluvo-batch.lock", "4242\n\n"); },
       Parameters(""),
       {"holds the lock file " + (results / ".taluvo-batch.lock").string() + " of " + third,
        "no run holds it now", "only that account may remove it"},
       "cannot be written"},
      {"a lock a run of that account holds",
       [&] {
         planted(results / ".taluvo-batch.lock", "4242\n\n");
         heldLock = ::open((results / ".taluvo-batch.lock").c_str(), O_RDONLY | O_CLOEXEC);
         EXPECT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
       },
       Parameters(""),
       {"the output folder " + results.string() + " is in use by a batch run of " + third +
        " (process 4242)"},
       "cannot be written"},
      {"a file under a fitted scan's name",
       [&] { planted(results / "f0012.RA1", "theirs"); },
       Parameters(Tag("SaveRadialScanFit", "TRUE")),
       {"a file stands at " + (results / "f0012.RA1").string(),
        (results / "f0012.RA1").string() + " belongs to " + third,
        "this account cannot remove it: name another OutputResultsDirectory"},
       "simulate.dat"},
      {"the flag file of a finished run",
       [&] { planted(shared / "alldone.txt", "handshake"); },
       withFlag(Parameters(""), shared / "alldone.txt"),
       {"this account cannot remove it: name another AllDoneFlagFile",
        "the flag file " + (shared / "alldone.txt").string() + " could not be written"},
       "(remove it,"},
      {"a finished run's report and flag in the output folder",
       [&] {
         planted(results / "ResultParameters.xml", "<RunStatus>completed</RunStatus>");
         planted(results / "alldone.txt", "handshake");
       },
       Parameters(""),
       {"this account cannot remove it: name another folder for the results",
        "this account cannot remove it: name another AllDoneFlagFile"},
       "(remove it,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& folder : {results, shared}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    }
    c.plant();
    const std::string file = work.Write("shared.txt", c.parameters);
    ASSERT_EQ(::chown(file.c_str(), account, account), 0);
    EXPECT_EQ(RunFile(file), 5) << errors;
    if (heldLock >= 0) ::close(heldLock);
    heldLock = -1;
    for (const std::string& words : c.said) {
      EXPECT_NE(errors.find(words), std::string::npos) << words << "\n" << errors;
    }
    EXPECT_EQ(errors.find(c.notSaid), std::string::npos) << errors;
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

namespace {

// Whether the process catches the signal now, as the system shows it.
bool Catches(pid_t pid, int signal) {
  const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("\nSigCgt:");
  if (at == std::string::npos) return false;
  return ((std::stoull(status.substr(at + 8), nullptr, 16) >> (signal - 1)) & 1) != 0;
}

// One request to end that reaches the run twice, as `timeout` and Ctrl+C
// send it to the program and again to its process group, and as a queued
// real-time signal comes twice: the run is held stopped while one copy is
// sent to the process and one to its main thread (two queues, so the two
// never merge into one), and takes both as soon as it goes on.
void SendTwiceAtOnce(pid_t run, int signal) {
  ::kill(run, SIGSTOP);
  int status = 0;
  ::waitpid(run, &status, WUNTRACED);
  ::kill(run, signal);
  ::syscall(SYS_tgkill, run, run, signal);
  ::kill(run, SIGCONT);
}

// What a run ended by `signal` leaves: code 10, a report naming the signal,
// the flag, and no result.
void ExpectEndedBy(int signal, int code, const fs::path& results, const std::string& errors) {
  const std::string name = NameOfSignal(signal);
  EXPECT_EQ(code, 10) << errors;
  const std::string report = ReadWholeFile((results / "ResultParameters.xml").string());
  const std::string reason = Element(report, "FailureReason");
  EXPECT_NE(
      reason.find("the run was ended by " + name + " (signal " + std::to_string(signal) + ")"),
      std::string::npos)
      << reason;
  EXPECT_EQ(Element(report, "ExitCode"), "10");
  EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  std::set<std::string> left = NamesIn(results);
  left.erase(".taluvo-batch.lock");
  EXPECT_EQ(left, (std::set<std::string>{"ResultParameters.xml", "alldone.txt"}));
}

}  // namespace

// Every signal whose default action ends a process, as the system says
// (the real-time ones included), is caught by the program and ends a batch
// run as SIGTERM does: code 10, a report naming the signal, the flag, and
// no result left. Each comes twice at once, as one request often does,
// once the run has claimed its folder and is computing: the second is no
// new request that would end the run without report and flag. Four runs go
// side by side, each on its own copy of the example.
TEST_F(BatchOwnFiles, EverySignalThatEndsAProcessEndsTheRunCleanlyAlsoWhenItComesTwice) {
  const std::vector<int> signals = SignalsThatEndAProcess();
  // The system's own set: the standard ones that end a process, and the
  // real-time ones.
  ASSERT_GE(signals.size(), 20u);
  constexpr std::size_t kSideBySide = 4;
  for (std::size_t first = 0; first < signals.size(); first += kSideBySide) {
    struct Running {
      int signal;
      fs::path results;
      std::string errors;
      pid_t run;
    };
    std::vector<Running> runs;
    for (std::size_t k = first; k < std::min(first + kSideBySide, signals.size()); ++k) {
      const fs::path lane = work.path() / ("lane" + std::to_string(k - first));
      const fs::path laneResults = lane / "results";
      fs::remove_all(laneResults);
      fs::remove(lane / "example" / "~tmppars.RA1");
      fs::create_directories(lane);
      const std::string errorsName = "errors" + std::to_string(k - first) + ".txt";
      fs::remove(work.File(errorsName));
      const std::string file =
          work.Write("example" + std::to_string(k - first) + ".txt",
                     BundledExampleParameters(lane, laneResults, kLongFitScans, true));
      runs.push_back({signals[k], laneResults, errorsName, Start(file, "", errorsName)});
    }
    for (const Running& r : runs) {
      EXPECT_TRUE(WaitForTheClaim(r.results));
      EXPECT_TRUE(Catches(r.run, r.signal)) << NameOfSignal(r.signal);
      SendTwiceAtOnce(r.run, r.signal);
    }
    for (const Running& r : runs) {
      SCOPED_TRACE(NameOfSignal(r.signal));
      const int code = WaitForChildWithin(r.run, kEventWaitSeconds);
      ExpectEndedBy(r.signal, code, r.results, ReadWholeFile(work.File(r.errors)));
    }
  }
}

// A run bounded by `timeout` (without --foreground, as most callers bound
// a run) at its time: timeout sends the signal to the program and again to
// its own process group, which holds the program, so the one request comes
// twice, or once when the two copies meet while the first is pending (a
// real-time signal always twice). The run ends as for one signal. The time
// is called by the alarm timeout itself waits for, once the run has claimed
// its folder; the runs side by side.
TEST_F(BatchOwnFiles, ARunEndedByTimeoutLeavesItsReportAndFlag) {
  // A standard signal, whose two copies come twice or meet, and a real-time
  // one, queued twice.
  const std::vector<std::pair<const char*, int>> signals = {{"TERM", SIGTERM},
                                                            {"RTMIN+3", SIGRTMIN + 3}};
  struct Running {
    int signal;
    fs::path results;
    std::string errors;
    pid_t bound;  // timeout, which waits for the program
  };
  std::vector<Running> runs;
  for (std::size_t k = 0; k < signals.size(); ++k) {
    const fs::path lane = work.path() / ("lane" + std::to_string(k));
    fs::create_directories(lane);
    const std::string errorsName = "errors" + std::to_string(k) + ".txt";
    const std::string file =
        work.Write("example" + std::to_string(k) + ".txt",
                   BundledExampleParameters(lane, lane / "results", kLongFitScans, true));
    // The program's own exit status through timeout, not timeout's 124.
    program =
        std::string("timeout --preserve-status -s ") + signals[k].first + " 600 " + TALUVO_PROGRAM;
    runs.push_back({signals[k].second, lane / "results", errorsName, Start(file, "", errorsName)});
  }
  for (const Running& r : runs) {
    EXPECT_TRUE(WaitForTheClaim(r.results));
    ::kill(r.bound, SIGALRM);
  }
  for (const Running& r : runs) {
    SCOPED_TRACE(NameOfSignal(r.signal));
    const int code = WaitForChildWithin(r.bound, kEventWaitSeconds);
    ExpectEndedBy(r.signal, code, r.results, ReadWholeFile(work.File(r.errors)));
  }
}

// SIGXCPU comes from a CPU-time limit: at the soft limit, then again at
// every second of CPU time past it, and at every clock tick while the time
// used lies more than a second past a limit lowered under it (a scheduler
// that cuts a job's time). The first asks the run to end; the repeats are
// the same request, which the run ends with its report and flag.
// The run must still work when the limit comes, in every build: the
// example's fit at a finer grid, by the simplex, with the bottom floated,
// takes 22 s of CPU time in the release build (the example itself 3 s,
// short of the time the lowered limit waited for), far past the limits here.
TEST_F(BatchOwnFiles, ARepeatedSIGXCPUIsNoSecondSignal) {
  std::string parameters = BundledExampleParameters(work.path(), results, kLongFitScans, true);
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Resolution", "300"}, {"FittingAlgorithm", "Simplex"}, {"BottomFitted", "TRUE"}})
    parameters = std::regex_replace(parameters, std::regex("<" + key + ">[^<]*<"),
                                    "<" + key + ">" + value + "<");
  const std::string file = work.Write("example.txt", parameters);
  // The CPU time a process has used, in seconds; -1 once it has ended.
  auto cpuSeconds = [](pid_t pid) {
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos || stat.compare(name, 3, ") Z") == 0) return -1.0;
    std::istringstream fields(stat.substr(name + 2));
    std::string field;
    long ticks = 0;
    // Fields 14 and 15 (utime, stime); the text after the name starts at 3.
    for (int k = 3; k <= 15 && fields >> field; ++k)
      if (k >= 14) ticks += std::stol(field);
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  };
  // A limit of 1 s lowered under 3 s used lies more than a second past.
  constexpr double kUsedBeforeTheCut = 3.0;
  const struct {
    const char* what;
    bool lowered;
  } cases[] = {{"the soft limit of the start reached", false},
               {"the soft limit lowered 2 s below the time used", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    fs::remove(work.path() / "example" / "~tmppars.RA1");
    fs::remove(work.File("errors.txt"));
    const pid_t run = Start(file, c.lowered ? "" : "ulimit -S -t 2;");
    if (c.lowered) {
      ASSERT_TRUE(WaitForTheClaim(results));
      double used = 0.0;
      for (int k = 0; k < kEventWaitSeconds * 100 && used >= 0.0 && used < kUsedBeforeTheCut; ++k) {
        used = cpuSeconds(run);
        if (used >= 0.0 && used < kUsedBeforeTheCut) ::usleep(10000);
      }
      ASSERT_GE(used, kUsedBeforeTheCut)
          << "the run ended before it had used " << kUsedBeforeTheCut << " s of CPU time";
      struct rlimit limit {};
      ASSERT_EQ(::prlimit(run, RLIMIT_CPU, nullptr, &limit), 0) << std::strerror(errno);
      if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 60)
        GTEST_SKIP() << "the hard CPU-time limit here (" << limit.rlim_max
                     << " s) would end the run first";
      limit.rlim_cur = 1;
      ASSERT_EQ(::prlimit(run, RLIMIT_CPU, &limit, nullptr), 0) << std::strerror(errno);
    }
    const int code = WaitForChildWithin(run, kEventWaitSeconds);
    errors = ReadWholeFile(work.File("errors.txt"));
    EXPECT_EQ(code, 10) << errors;
    EXPECT_NE(Element(Report(), "FailureReason")
                  .find("the run was ended by SIGXCPU (signal " + std::to_string(SIGXCPU) + ")"),
              std::string::npos)
        << Report();
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

namespace {

// The names and contents of the files in a folder.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : NamesIn(folder))
    files[name] = ReadWholeFile((folder / name).string());
  return files;
}

}  // namespace

// The output folder renamed while the run goes on and something put under
// its path, or removed: every file the run writes after its claim (its
// results, the fitted scans and their list, the fits' report, the report
// and the flag) goes into the folder it claimed, nothing into what the path
// leads to, and the run fails with code 5 naming what stands there; a run
// ended by a signal removes its files from the folder it claimed. The
// files are those a run into a folder left as it is writes, the fitted
// scans among them. (With a link to
// another folder the run wrote everything there, replacing its
// distribution.dat, and ended completed, exit 0; ended by a signal, it
// removed that folder's distribution.dat.)
TEST_F(BatchOwnFiles, ARunWritesOnlyIntoTheFolderItClaimed) {
  const std::string file = work.Write("example.txt", HeldExampleParameters(work.path(), results) +
                                                         Tag("SaveRadialScanFit", "TRUE"));
  const std::string flagOutsideFile =
      work.Write("example-flag-outside.txt",
                 std::regex_replace(ReadWholeFile(file), std::regex("<AllDoneFlagFile>[^<]*<"),
                                    "<AllDoneFlagFile>" + work.File("alldone.txt") + "<"));
  const fs::path claimed = work.path() / "claimed", other = work.path() / "other";
  const struct {
    const char* what;
    std::function<void()> put;  // done to the folder while the run is held
    const char* told;           // in the reason; empty: the run is not moved
    int signal = 0;             // sent while it is held
    bool flagOutside = false;   // the flag file beside the folder, not in it
  } cases[] = {
      {"left as it is", [] {}, ""},
      {"a link to another folder",
       [&] {
         fs::rename(results, claimed);
         fs::create_directory_symlink(other, results);
       },
       "(a symbolic link (to "},
      // A flag left at its path: the report it would point to is not this
      // run's.
      {"a link to another folder, the flag beside the folder",
       [&] {
         fs::rename(results, claimed);
         fs::create_directory_symlink(other, results);
       },
       "(a symbolic link (to ", 0, true},
      // The run ends by the signal and removes what it wrote.
      {"a link to another folder, then SIGTERM",
       [&] {
         fs::rename(results, claimed);
         fs::create_directory_symlink(other, results);
       },
       "the run was ended by SIGTERM", SIGTERM},
      {"a file",
       [&] {
         fs::rename(results, claimed);
         work.Write("results", "a file");
       },
       "(a file stands at its path now; the folder itself is now at "},
      {"nothing", [&] { fs::rename(results, claimed); },
       "(nothing stands at its path now; the folder itself is now at "},
      {"removed", [&] { fs::remove_all(results); }, "removed"},
  };
  std::set<std::string> written;  // by the run into a folder left as it is
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& p : {results, claimed, other}) fs::remove_all(p);
    fs::create_directories(other);
    work.Write("other/distribution.dat", "my other analysis: do not touch");
    work.Write("other/ResultParameters.xml", "<cGMPTaluvo>another run's</cGMPTaluvo>\n");
    work.Write("other/alldone.txt", "another run's flag");
    const std::map<std::string, std::string> others = FilesIn(other);
    fs::remove(work.File("errors.txt"));
    fs::remove(work.File("alldone.txt"));
    const pid_t run = Start(c.flagOutside ? flagOutsideFile : file);
    ASSERT_TRUE(WaitForTheClaim(results));
    ::kill(run, SIGSTOP);
    int status = 0;
    ::waitpid(run, &status, WUNTRACED);
    // Held after its claim, before its results.
    if (fs::exists(results / "distribution.dat")) {
      ::kill(run, SIGKILL);
      ::waitpid(run, &status, 0);
      FAIL() << "the run had written its results before it was held";
    }
    c.put();
    if (c.signal != 0) ::kill(run, c.signal);
    ::kill(run, SIGCONT);
    const int code = WaitForChildWithin(run, kEventWaitSeconds);
    errors = ReadWholeFile(work.File("errors.txt"));
    std::set<std::string> names;
    for (const auto& [name, text] : others) {
      names.insert(name);
      EXPECT_EQ(ReadWholeFile((other / name).string()), text) << name;
    }
    EXPECT_EQ(NamesIn(other), names);
    const std::string told = c.told;
    if (told.empty()) {
      EXPECT_EQ(code, 0) << errors;
      written = NamesIn(results);
      // Every kind of result and the fitted scans' list (the fitted scans'
      // base name and the fits' report, which this fit does not end with,
      // are no files of this run).
      for (const std::string& name : BatchResultFileNames())
        EXPECT_TRUE(name == "simulate.dat" || name == "mlfitreport.txt" || written.count(name) == 1)
            << name;
      EXPECT_EQ(written.count(BatchFittedScanListName), 1u);
      continue;
    }
    if (c.signal != 0) {
      EXPECT_EQ(code, 10) << errors;
      EXPECT_EQ(NamesIn(claimed), (std::set<std::string>{".taluvo-batch.lock",
                                                         "ResultParameters.xml", "alldone.txt"}));
      const std::string report = ReadWholeFile((claimed / "ResultParameters.xml").string());
      EXPECT_TRUE(Element(report, "FailureReason").starts_with(told)) << report;
      EXPECT_EQ(ReadWholeFile((claimed / "alldone.txt").string()), "handshake");
      continue;
    }
    EXPECT_EQ(code, 5) << errors;
    const std::string moved = "the output folder " + results.string() + " was moved or replaced";
    if (told == "removed") {
      EXPECT_FALSE(fs::exists(fs::symlink_status(results)));
      EXPECT_NE(errors.find(moved), std::string::npos) << errors;
      EXPECT_NE(errors.find("the folder itself was removed"), std::string::npos) << errors;
      continue;
    }
    std::set<std::string> expected = written;
    if (c.flagOutside) expected.erase("alldone.txt");
    EXPECT_EQ(NamesIn(claimed), expected);
    const std::string report = ReadWholeFile((claimed / "ResultParameters.xml").string());
    EXPECT_EQ(Element(report, "ExitCode"), "5");
    const std::string reason = Element(report, "FailureReason");
    EXPECT_TRUE(reason.starts_with(moved + " while the run went on " + told)) << reason;
    EXPECT_NE(reason.find(claimed.string()), std::string::npos) << reason;
    if (c.flagOutside)
      EXPECT_TRUE(ReadWholeFile(work.File("alldone.txt"))
                      .starts_with("handshake\nfailed with exit code 5; the report "))
          << ReadWholeFile(work.File("alldone.txt"));
    else
      EXPECT_EQ(ReadWholeFile((claimed / "alldone.txt").string()), "handshake");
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
