// What a batch run tells its caller, checked on the program itself: the
// steps it reports are the steps that changed the data, a failure names its
// real cause, a run short of memory says so with its own code, and the
// usage text and the report agree with the reference.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "batch/BatchReportXml.h"
#include "batch/ThreeScanProgramRun.h"
#include "support/TestSupport.h"

#ifdef TALUVO_PROGRAM

extern char** environ;

namespace fs = std::filesystem;

namespace {

class TruthfulRun : public ThreeScanFolders {
 protected:
  // The required keys for the three fixture scans listed one by one, a
  // small c(s) model and AutoExit, then the extra keys.
  std::string Keys(const std::string& extra) const {
    const std::string folder = data.string() + "/";
    return Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
           Tag("OutputResultsDirectory", results.string()) + Tag("DataDirectory", data.string()) +
           Tag("PassThrough", "job") + Tag("nIndividualScanFilePaths", "3") +
           Tag("ScanFilePath1", folder + "00011.RA1") + Tag("ScanFilePath2", folder + "00012.RA1") +
           Tag("ScanFilePath3", folder + "00014.RA1") + Tag("Model", "cofs") +
           Tag("Resolution", "20") + Tag("NumberComputationThreads", "1") +
           Tag("AutoExit", "TRUE") + extra;
  }

  // The same with numbered scans of the data folder instead of the list.
  std::string NumberedKeys(const std::string& folder, const std::string& channel,
                           const std::string& extra) const {
    return Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
           Tag("OutputResultsDirectory", results.string()) + Tag("DataDirectory", folder) +
           Tag("PassThrough", "job") + Tag("Channel", channel) + Tag("FirstScan", "11") +
           Tag("LastScan", "12") + Tag("ScanInterval", "1") + Tag("AutoExit", "TRUE") + extra;
  }

  // Runs the program on a parameter file (as bytes: a test may write any
  // encoding) with its arguments, after the shell line (limits); the exit
  // code, or -2 for a run that had to be killed after kEventWaitSeconds
  // (a hang).
  // launcher: a program that starts it (with its arguments and a blank).
  int RunProgram(const std::string& bytes, const std::string& shellBefore = "",
                 const std::string& launcher = "") {
    const std::string file = work.Write("batch.txt", bytes);
    return RunCommand(shellBefore + " exec " + launcher + TALUVO_PROGRAM + " handshake " + file);
  }

  int RunCommand(const std::string& command) {
    const std::string line =
        "exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + work.File("config") +
        " XDG_RUNTIME_DIR=" + work.File("runtime") + " XDG_CACHE_HOME=" + work.File("cache") +
        " /bin/sh -c '" + command + "' >" + work.File("out.txt") + " 2>" + work.File("errors.txt");
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return -1;
    return WaitForChildWithin(pid, kEventWaitSeconds);
  }

  std::string Errors() const { return ReadWholeFile(work.File("errors.txt")); }
  std::string Output() const { return ReadWholeFile(work.File("out.txt")); }
  std::string Report() const { return ReadWholeFile((results / "ResultParameters.xml").string()); }
};

// The rows of a result file of numbers.
std::vector<std::vector<double>> NumberRows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(ReadWholeFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream numbers(line);
    std::vector<double> row;
    double value = 0.0;
    while (numbers >> value) row.push_back(value);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

}  // namespace

// The noise is subtracted once after each computation that fitted it: the
// data afterwards are the data of the same run without the subtraction,
// minus the fitted noise, and the steps name each subtraction once.
TEST_F(TruthfulRun, FittedNoiseIsSubtractedOnceAfterEachComputation) {
  const std::string noise = Tag("RINoiseFitted", "TRUE") + Tag("TINoiseFitted", "TRUE");
  ASSERT_EQ(RunProgram(Keys(noise + Tag("AutoRun", "TRUE"))), 0) << Errors();
  const auto before = NumberRows((results / "dfr.dat").string());
  const auto tiBefore = NumberRows((results / "TInoise.dat").string());
  const auto riBefore = NumberRows((results / "RInoise.dat").string());
  ASSERT_EQ(riBefore.size(), 3u);

  ASSERT_EQ(
      RunProgram(Keys(noise + Tag("AutoRun", "TRUE") + Tag("AutoSubtractSystematicNoise", "TRUE"))),
      0)
      << Errors();
  const std::string xml = Report();
  EXPECT_EQ(Element(xml, "AnalysisSteps"), "Run, subtract RI noise, subtract TI noise");
  const auto after = NumberRows((results / "dfr.dat").string());
  ASSERT_EQ(after.size(), before.size());
  // The table adds the removed TI noise back to data and model, so each
  // scan's values moved by its RI noise alone; the TI noise file holds the
  // TI noise once, fitted or removed.
  double largestRi = 0.0;
  for (std::size_t scan = 0; scan < 3; ++scan) {
    const double ri = riBefore[scan][1];
    largestRi = std::max(largestRi, std::fabs(ri));
    for (std::size_t row = 0; row < before.size(); ++row) {
      const std::size_t column = 3 + 3 * scan;
      if (before[row].size() <= column + 2 || before[row][column] == 0.0) continue;
      SCOPED_TRACE("scan " + std::to_string(scan + 1) + ", row " + std::to_string(row + 1));
      EXPECT_NEAR(after[row][column + 1], before[row][column + 1] - ri, 2e-6);
      EXPECT_NEAR(after[row][column + 2], before[row][column + 2] - ri, 2e-6);
    }
  }
  EXPECT_GT(largestRi, 1e-4) << "a fixture whose RI noise is 0 shows nothing";
  EXPECT_EQ(NumberRows((results / "TInoise.dat").string()), tiBefore);

  // A fit after the run: each computation is followed by its subtraction.
  ASSERT_EQ(RunProgram(Keys(noise + Tag("AutoRun", "TRUE") + Tag("AutoFit", "TRUE") +
                            Tag("MeniscusFitted", "FALSE") + Tag("FrictionalRatioFitted", "FALSE") +
                            Tag("AutoSubtractSystematicNoise", "TRUE"))),
            0)
      << Errors();
  EXPECT_EQ(Element(Report(), "AnalysisSteps"),
            "Run, subtract RI noise, subtract TI noise, Fit, subtract RI noise, subtract TI noise");
}

// Each refusal or failure names its real cause: the system's words for a
// scan or folder that cannot be opened, the encoding of a file whose tags
// cannot be read, the key of a value that has no meaning for it.
TEST_F(TruthfulRun, FailuresNameTheirRealCause) {
  // Symbolic links that lead to each other: refused also for root.
  fs::create_symlink(work.path() / "loop2", work.path() / "loop1");
  fs::create_symlink(work.path() / "loop1", work.path() / "loop2");
  const std::string loop = (work.path() / "loop1").string();
  const std::string utf8 = Keys("");
  std::string utf16 = "\xFF\xFE";
  for (char c : utf8) utf16 += std::string{c, '\0'};
  const struct {
    const char* what;
    std::string bytes;
    int code;
    std::string reason;
  } cases[] = {
      {"a listed scan that is a link loop",
       std::regex_replace(utf8, std::regex(data.string() + "/00012.RA1"), loop), 3,
       "the scan file " + loop +
           " could not be loaded: could not open the file (Too many levels of symbolic links)"},
      {"a data folder that is a link loop", NumberedKeys(loop, "RA1", ""), 3,
       "could not open the file (Too many levels of symbolic links)"},
      {"a missing scan", NumberedKeys(data.string(), "RA2", ""), 3,
       "could not open the file (it does not exist)"},
      {"a parameter file in UTF-16", utf16, 2, "is not UTF-8 or ASCII text"},
      {"a parameter file in a Windows code page",
       std::regex_replace(utf8, std::regex("<PassThrough>job"), "<PassThrough>caf\xE9"), 2,
       "is not UTF-8 or ASCII text: line 4 holds the byte 0xE9"},
      {"a Channel that holds a path", NumberedKeys(data.string(), "../../RA1", ""), 2,
       "Channel \"../../RA1\" holds a path separator"},
      {"an empty data folder for numbered scans", NumberedKeys("", "RA1", ""), 2,
       "DataDirectory is empty"},
      {"a negative spike size", Keys(Tag("DataSpikeThreshold", "-1")), 2,
       "DataSpikeThreshold -1 (the signal's unit) is not above 0"},
      {"a negative fit limit", Keys(Tag("LeftFitLimit", "-6")), 2,
       "LeftFitLimit -6 (cm) is negative"},
      {"a negative meniscus limit", Keys(Tag("MeniscusLowerLimit", "-5.9")), 2,
       "MeniscusLowerLimit -5.9 (cm) is negative"},
      {"a negative flotation radius",
       std::regex_replace(
           Keys(Tag("FlotationDeconvolutionR", "-2") + Tag("FlotationDeconvolutionD", "6") +
                Tag("FlotationMinS", "-10") + Tag("FlotationMaxS", "-1")),
           std::regex("<Model>cofs</Model>"), "<Model>flotationcofs</Model>"),
       2, "FlotationDeconvolutionR -2 (nm) is negative"},
      {"a Channel longer than its rule", NumberedKeys(data.string(), "RA1RA1RA1RA1", ""), 2,
       "Channel: \"RA1RA1RA1RA1\" is 12 characters long; Channel takes at most 9 characters"},
      {"an empty Channel", NumberedKeys(data.string(), "", ""), 2,
       "Channel is empty: Channel is the extension of the numbered scan files"},
      {"a path longer than its rule",
       std::regex_replace(utf8, std::regex(data.string() + "/00012.RA1"),
                          data.string() + "/" + std::string(300, 'x') + ".RA1"),
       2,
       "ScanFilePath2: \"" + (data.string() + "/" + std::string(300, 'x')).substr(0, 40) +
           "...\" is " + std::to_string(data.string().size() + 305) +
           " characters long; ScanFilePath2 takes at most 259 characters"},
      {"a bell in PassThrough",
       std::regex_replace(utf8, std::regex("<PassThrough>job"), "<PassThrough>job\a"), 2,
       "PassThrough holds the control character 0x07 at byte 4, which the report (XML) cannot "
       "hold"},
      {"an escape in PassThrough",
       std::regex_replace(utf8, std::regex("<PassThrough>job"), "<PassThrough>\x1B[1mjob"), 2,
       "PassThrough holds the control character 0x1B at byte 1"},
      {"a vertical tab in PassThrough",
       std::regex_replace(utf8, std::regex("<PassThrough>job"), "<PassThrough>j\vob"), 2,
       "PassThrough holds the control character 0x0B at byte 2"},
      {"a species gone before the first scan",
       std::regex_replace(
           Keys(Tag("AutoRun", "TRUE") + Tag("TINoiseFitted", "FALSE") + Tag("SimulateS", "5000") +
                Tag("SimulateD", "6") + Tag("SimulateC", "0.5")),
           std::regex("<Model>cofs</Model>"), "<Model>discrete</Model>"),
       4,
       "the analysis computed no model: every species of the model (s from 5000 S) has "
       "sedimented to the bottom before the first scan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    EXPECT_EQ(RunProgram(c.bytes), c.code) << Errors();
    EXPECT_NE(Errors().find(c.reason), std::string::npos) << Errors();
    // The report stays XML 1.0: no control character but tab and line ends.
    const std::string xml = Report();
    EXPECT_EQ(xml.find_first_of(std::string("\x01\x02\x03\x04\x05\x06\a\b\v\f\x0E\x0F"
                                            "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A"
                                            "\x1B\x1C\x1D\x1E\x1F")),
              std::string::npos);
    // (A file whose keys cannot be read names no output folder.)
    if (!xml.empty() || std::string(c.what).ends_with("in PassThrough")) {
      EXPECT_EQ(Element(xml, "ExitCode"), std::to_string(c.code));
    }
  }
  // A parameter file that cannot be opened: the system's cause.
  const std::string blocker = work.Write("blocker", "");
  for (const auto& [path, reason] :
       {std::pair{work.File("missing.txt"), std::string(": it does not exist")},
        std::pair{blocker + "/batch.txt",
                  std::string(": it cannot be opened (Not a directory)")}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RunCommand("exec " + std::string(TALUVO_PROGRAM) + " handshake " + path), 2);
    EXPECT_NE(Errors().find("the parameter file " + path + " was refused" + reason),
              std::string::npos)
        << Errors();
  }
  // A spike size of 0 means nothing only while spikes are filtered.
  EXPECT_EQ(RunProgram(Keys(Tag("DataSpikeThreshold", "0") + Tag("FilterDataSpikes", "FALSE"))), 0)
      << Errors();
}

// One stray byte in a parameter file whose folder and flag keys are plain
// text (a name typed in a Windows code page, a NUL left by an editor):
// refused with exit code 2 naming the line and the byte, and, as for any
// other refusal, with the report and the flag where those keys name them
// (there was neither, and a caller polling for the flag waited for ever).
TEST_F(TruthfulRun, AParameterFileWithOneStrayByteGetsItsReportAndFlag) {
  const std::string keys = Keys("");
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"a Latin-1 letter in PassThrough",
       std::regex_replace(keys, std::regex("<PassThrough>job"), "<PassThrough>M\xFCller"),
       "is not UTF-8 or ASCII text: line 4 holds the byte 0xFC, which is not UTF-8 there"},
      {"a Latin-1 letter in a comment after the keys", keys + "\n<!-- caf\xE9 -->\n",
       "is not UTF-8 or ASCII text: line 14 holds the byte 0xE9"},
      {"a NUL byte in PassThrough",
       std::regex_replace(keys, std::regex("<PassThrough>job"),
                          std::string("<PassThrough>j\0ob", 17)),
       "is not UTF-8 or ASCII text: line 4 holds the byte 0x00 (NUL), which no text holds"},
      {"a NUL byte after the keys", keys + std::string("\n\0", 2),
       "is not UTF-8 or ASCII text: line 14 holds the byte 0x00 (NUL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(results);
    EXPECT_EQ(RunProgram(c.bytes), 2) << Errors();
    EXPECT_NE(Errors().find(c.reason), std::string::npos) << Errors();
    const std::string xml = Report();
    EXPECT_EQ(Element(xml, "RunStatus"), "failed") << xml;
    EXPECT_EQ(Element(xml, "ExitCode"), "2");
    EXPECT_NE(Element(xml, "FailureReason").find(c.reason), std::string::npos)
        << Element(xml, "FailureReason");
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

// Permission denied, which the account root does not meet: a folder that
// may not be searched.
TEST_F(TruthfulRun, AFolderThatMayNotBeReadIsNamedSo) {
  // Root reads every folder: the program then runs without the
  // capabilities that let it, as any account meets the permission bits.
  std::string launcher;
  if (::geteuid() == 0) {
    launcher = "/usr/bin/setpriv --bounding-set=-dac_override,-dac_read_search ";
    // A container may not let even root drop them.
    if (RunCommand("exec " + launcher + "/bin/true") != 0)
      GTEST_SKIP() << "root reads every folder, and cannot set that aside here";
  }
  const fs::path closed = work.path() / "closed";
  fs::create_directories(closed);
  fs::copy_file(data / "00011.RA1", closed / "00011.RA1");
  fs::copy_file(data / "00012.RA1", closed / "00012.RA1");
  fs::permissions(closed, fs::perms::none);
  EXPECT_EQ(RunProgram(NumberedKeys(closed.string(), "RA1", ""), "", launcher), 3) << Errors();
  EXPECT_NE(Errors().find("could not open the file (Permission denied)"), std::string::npos)
      << Errors();
  // So for the parameter file, and for an output folder that may not be
  // made.
  const std::string file = (closed / "batch.txt").string();
  EXPECT_EQ(RunCommand("exec " + launcher + TALUVO_PROGRAM + " handshake " + file), 2);
  EXPECT_NE(Errors().find(": it cannot be opened (Permission denied)"), std::string::npos)
      << Errors();
  results = closed / "results";
  EXPECT_EQ(RunProgram(NumberedKeys(data.string(), "RA1", ""), "", launcher), 5) << Errors();
  EXPECT_NE(Errors().find("the output folder " + results.string() +
                          " could not be created (Permission denied)"),
            std::string::npos)
      << Errors();
  fs::permissions(closed, fs::perms::owner_all);
}

// What the usage text and the report say is what the program does: the
// usage text names a reference that exists and every form of the call, a
// failed load leaves every result file the table lists, and the settings
// of the distribution appear only after a run that used them.
TEST_F(TruthfulRun, UsageTextAndReportAgreeWithTheProgram) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(RunCommand(std::string(TALUVO_PROGRAM) + " " + option), 0) << Errors();
    const std::string text = Output();
    EXPECT_NE(text.find("taluvo <scan file>..."), std::string::npos) << text;
    EXPECT_NE(text.find("--version"), std::string::npos) << text;
    const std::size_t at = text.rfind("\n  ", text.size() - 2);
    ASSERT_NE(at, std::string::npos);
    const std::string reference = text.substr(at + 3, text.size() - at - 4);
    EXPECT_TRUE(fs::is_regular_file(reference)) << reference;
  }
  EXPECT_EQ(RunCommand(std::string(TALUVO_PROGRAM) + " --version"), 0);
  EXPECT_TRUE(Output().starts_with("taluvo ")) << Output();

  // A scan that does not load: code 3, and dfr.dat among the placeholders.
  EXPECT_EQ(RunProgram(NumberedKeys(data.string(), "RA2", "")), 3) << Errors();
  EXPECT_TRUE(fs::is_regular_file(results / "dfr.dat"));

  const struct {
    const char* what;
    std::string extra;
    bool distribution;  // whether the report holds the distribution's settings
  } runs[] = {
      {"scans loaded only", Tag("Smin", "100") + Tag("Smax", "200"), false},
      {"the discrete model",
       Tag("AutoRun", "TRUE") + Tag("SimulateS", "4") + Tag("SimulateD", "6") +
           Tag("SimulateC", "0.5"),
       false},
      {"a c(s) run", Tag("AutoRun", "TRUE"), true},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    std::string keys = Keys(run.extra);
    if (std::string(run.what) == "the discrete model")
      keys = std::regex_replace(keys, std::regex("<Model>cofs</Model>"), "<Model>discrete</Model>");
    ASSERT_EQ(RunProgram(keys), 0) << Errors();
    const std::string xml = Report();
    for (const char* element : {"RegularizationType", "Smin", "Smax", "Resolution",
                                "FrictionalRatio", "FlotationSmin", "LogSpacedSmin"})
      EXPECT_EQ(Element(xml, element) != "(none)", run.distribution) << element;
  }
}

namespace {

// The address space, in kB, that the program maps once it has started,
// measured while it is held in its first write: its usage text, into a pipe
// that is full already. A limit of address space is this plus the room a
// run is meant to have, in every build: the sanitizer build maps some 20 TB
// at its start, and the libraries' sizes differ between systems. 0 when it
// cannot be measured.
long long StartedProgramKilobytes() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return 0;
  ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  const int flags = ::fcntl(ends[1], F_GETFL);
  ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
  const std::string fill(4096, 'x');
  while (::write(ends[1], fill.data(), fill.size()) > 0) {
  }
  ::fcntl(ends[1], F_SETFL, flags);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  const char* argv[] = {TALUVO_PROGRAM, "--help", nullptr};
  pid_t pid = 0;
  long long kilobytes = 0;
  const bool started =
      posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (started) {
    // Held in write(2) on its standard output: the kernel shows the call.
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int waited = 0; waited < kEventWaitSeconds * 1000; ++waited) {
      if (ReadWholeFile(proc + "/syscall").starts_with("1 0x1 ")) {
        const std::string status = ReadWholeFile(proc + "/status");
        const std::size_t at = status.find("VmSize:");
        if (at != std::string::npos) kilobytes = std::atoll(status.c_str() + at + 7);
        break;
      }
      ::usleep(1000);
    }
  }
  ::close(ends[1]);
  char drained[4096];
  while (::read(ends[0], drained, sizeof drained) > 0) {
  }
  ::close(ends[0]);
  if (started && WaitForChildWithin(pid, kEventWaitSeconds) != 0) return 0;
  return kilobytes;
}

}  // namespace

// A run that cannot have its memory ends with code 7 and says so, within
// seconds, naming what it could not have: the c(s) kernel of the bundled
// run at resolution 1000 (137 MB) under a limit of address space that
// leaves no room for it, or the linear-algebra library's buffers beside it
// (387 MB for three threads) under one that leaves room for the kernel
// only. The rooms are above the size of the started program; what lies
// between it and either allocation is some 10 MB in the sanitized build
// and less in a release build, so each room lies far inside its span (a
// kernel room from 10 MB to 140 MB and a buffer room from 225 MB to 600 MB
// ended so, measured in the sanitized build). Beyond them, the sanitizer's
// own allocator ends a program whose ordinary new fails (it never throws),
// so no room is set there; a failed malloc or calloc may return null there
// as it does in a release build.
TEST_F(TruthfulRun, ARunShortOfMemoryEndsWithCodeSevenAndSaysSo) {
  const fs::path example = work.path() / "example";
  fs::copy(TestDataFolder().parent_path().parent_path() / "examples" / "velocity", example);
  const std::string keys = NumberedKeys(
      example.string(), "RA1",
      Tag("Meniscus", "5.91") + Tag("LeftFitLimit", "5.97") + Tag("RightFitLimit", "7.1") +
          Tag("Model", "cofs") + Tag("Resolution", "1000") + Tag("Smax", "15") +
          Tag("NumberComputationThreads", "2") + Tag("AutoRun", "TRUE"));
  const std::string all = std::regex_replace(keys, std::regex("<LastScan>12<"), "<LastScan>40<");
  const long long started = StartedProgramKilobytes();
  ASSERT_GT(started, 0) << "the started program's size could not be measured";
  const std::string kernel = "memory ran out: the distribution's kernel of 1000 grid points";
  const std::string buffers = "memory ran out: the buffers of the linear-algebra library";
  // Also with the linear-algebra library's thread count set to anything but
  // 1 (its pool hung under the limit before the first line). The kernel's
  // room serves those: the buffers come only after the kernel is computed,
  // some 5 s more of CPU in the sanitized build.
  const struct {
    const char* threads;
    long long room;  // kB above the started program
    const std::string& cause;
  } variants[] = {
      {"unset OPENBLAS_NUM_THREADS;", 70000, kernel},
      {"unset OPENBLAS_NUM_THREADS;", 410000, buffers},
      {"export OPENBLAS_NUM_THREADS=4;", 70000, kernel},
      {"export OPENBLAS_NUM_THREADS=0;", 70000, kernel},
      {"export OPENBLAS_NUM_THREADS=many;", 70000, kernel},
  };
  std::vector<std::pair<std::string, std::string>> limits;
  for (const auto& variant : variants)
    limits.emplace_back("export ASAN_OPTIONS=allocator_may_return_null=1; ulimit -v " +
                            std::to_string(started + variant.room) + "; " + variant.threads,
                        variant.cause);
  for (const auto& [limit, cause] : limits) {
    SCOPED_TRACE(limit);
    fs::remove_all(results);
    const std::string file = work.Write("batch.txt", all);
    EXPECT_EQ(RunCommand(limit + " exec " + std::string(TALUVO_PROGRAM) + " handshake " + file), 7)
        << Errors();
    EXPECT_NE(Errors().find("taluvo batch: " + cause), std::string::npos) << Errors();
    // One cause: the empty model follows from the memory.
    EXPECT_EQ(Errors().find("computed no model"), std::string::npos) << Errors();
    const std::string xml = Report();
    EXPECT_EQ(Element(xml, "ExitCode"), "7");
    EXPECT_TRUE(Element(xml, "FailureReason").starts_with(cause)) << xml;
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

// A worker thread whose stack the address space has no room for: the run
// fell back to one thread without a word and ended "completed" (or, nearer
// the limit, 7 with "memory ran out;" naming nothing, from the screenshot
// after a whole fit). It ends at that first refusal with code 7, naming it,
// and says so once. A stack limit of 100 TB, more than the whole address
// space of a process leaves free, refuses every thread whatever the
// program's own size and whatever a sanitizer reserves, with no limit of
// address space; a run and fit of the bundled example.
TEST_F(TruthfulRun, AThreadTheSystemHasNoRoomForEndsTheRunNamingIt) {
  const fs::path example = work.path() / "example";
  fs::copy(SourceRoot() / "examples" / "velocity", example);
  std::string keys = ReadWholeFile((example / "cs-analysis.txt").string());
  keys = std::regex_replace(keys, std::regex("build/demo/data"), example.string());
  keys = std::regex_replace(keys, std::regex("build/demo/results"), results.string());
  const std::string file = work.Write("batch.txt", keys);
  const int code = RunCommand("ulimit -s 107374182400 || exit 99; exec " +
                              std::string(TALUVO_PROGRAM) + " handshake " + file);
  if (code == 99) GTEST_SKIP() << "the stack limit cannot be raised here";
  EXPECT_EQ(code, 7) << Errors();
  const std::string reason = Element(Report(), "FailureReason");
  EXPECT_TRUE(reason.starts_with("memory ran out: a system thread")) << reason;
  EXPECT_NE(reason.find("whose stack of 104857600 MB the system refused"), std::string::npos)
      << reason;
  const std::string said = "taluvo batch: memory ran out";
  const std::size_t first = Errors().find(said);
  ASSERT_NE(first, std::string::npos) << Errors();
  EXPECT_EQ(Errors().find(said, first + 1), std::string::npos) << Errors();
  EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
}

// A run the system's limits leave too little (open files, the main thread's
// stack) ends with its report and flag, naming the limit, and a soft limit
// it may raise costs nothing. (With `ulimit -n 5` the window layer aborted
// and with `ulimit -s 64` a thread's stack overflowed, after the claim had
// removed the earlier report and flag, with neither of its own.) The
// descriptors above the standard three are closed, as in a user's shell.
TEST_F(TruthfulRun, ARunShortOfTheSystemsLimitsEndsWithItsReportAndFlag) {
  const std::string file = work.Write("batch.txt", Keys(Tag("AutoRun", "TRUE")));
  const struct {
    const char* limits;
    int code;
    const char* reason;  // what the report's reason begins with
  } cases[] = {
      {"ulimit -n 5", 5, "the limit of open files (ulimit -n) is 5, and a run needs"},
      {"ulimit -s 64", 7, "memory ran out: the stack limit (ulimit -s) is 64 kB, and a run needs"},
      {"ulimit -S -n 5; ulimit -S -s 64", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limits);
    fs::remove_all(results);
    fs::create_directories(results);
    // An earlier run's report and flag.
    work.Write("results/ResultParameters.xml", "<cGMPTaluvo>\n<RunStatus>completed</RunStatus>\n");
    work.Write("results/alldone.txt", "earlier");
    EXPECT_EQ(RunCommand("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; " + std::string(c.limits) +
                         "; exec " + TALUVO_PROGRAM + " handshake " + file),
              c.code)
        << Errors();
    const std::string xml = Report();
    EXPECT_EQ(Element(xml, "ExitCode"), std::to_string(c.code)) << xml;
    EXPECT_EQ(Element(xml, "RunStatus"), c.code == 0 ? "completed" : "failed");
    EXPECT_TRUE(Element(xml, "FailureReason").starts_with(c.reason)) << xml;
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

// A run that ends by itself runs headless whatever the toolkit's platform
// variable says: a desktop profile's platform without its display, an
// empty or unknown name (each ended the program in the toolkit's start,
// with no report and no flag).
TEST_F(TruthfulRun, TheToolkitsPlatformVariableDoesNotStopARun) {
  const std::string file = work.Write("batch.txt", Keys(Tag("AutoRun", "TRUE")));
  for (const char* platform : {"xcb", "wayland", "", "no-such-platform"}) {
    SCOPED_TRACE(platform);
    fs::remove_all(results);
    EXPECT_EQ(RunCommand("QT_QPA_PLATFORM=" + std::string(platform) + " exec " +
                         std::string(TALUVO_PROGRAM) + " handshake " + file),
              0)
        << Errors();
    EXPECT_EQ(Element(Report(), "RunStatus"), "completed");
    EXPECT_EQ(ReadWholeFile((results / "alldone.txt").string()), "handshake");
  }
}

// Standard descriptors the caller closed: the files the run opens do not
// take their numbers, so nothing meant for standard error lands in the
// output folder's lock file or a result (the lock file named a holder
// "box [About] ..." to the next run).
TEST_F(TruthfulRun, ClosedStandardDescriptorsTakeNoFileOfTheRun) {
  const std::string file = work.Write("batch.txt", Keys(Tag("AutoRun", "TRUE")));
  ASSERT_EQ(RunProgram(Keys(Tag("AutoRun", "TRUE"))), 0) << Errors();
  const std::string distribution = ReadWholeFile((results / "distribution.dat").string());
  for (const char* closed : {"2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closed);
    fs::remove_all(results);
    EXPECT_EQ(
        RunCommand("exec " + std::string(TALUVO_PROGRAM) + " handshake " + file + " " + closed), 0);
    const std::string lock = ReadWholeFile((results / ".taluvo-batch.lock").string());
    // The holder's process and flag, and nothing else.
    const std::string process = lock.substr(0, lock.find('\n'));
    EXPECT_FALSE(process.empty());
    EXPECT_EQ(process.find_first_not_of("0123456789"), std::string::npos) << lock;
    EXPECT_EQ(lock, process + "\n" + fs::weakly_canonical(results / "alldone.txt").string() + "\n");
    EXPECT_EQ(Element(Report(), "RunStatus"), "completed");
    EXPECT_EQ(ReadWholeFile((results / "distribution.dat").string()), distribution);
  }
}

// Started through the dynamic loader, as tools that pin a library path do:
// the program runs (its restart for the linear-algebra library re-executed
// the loader without the program, exit 127).
TEST_F(TruthfulRun, AProgramStartedThroughTheLoaderRuns) {
  const std::string loader = "/lib64/ld-linux-x86-64.so.2";
  if (::access(loader.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << loader << " on this system";
  const std::string file = work.Write("batch.txt", Keys(Tag("AutoRun", "TRUE")));
  // The program restarts itself unless the count is 1: never through the loader.
  for (const char* count : {"unset OPENBLAS_NUM_THREADS; ", "OPENBLAS_NUM_THREADS=4 "}) {
    SCOPED_TRACE(count);
    fs::remove_all(results);
    EXPECT_EQ(RunCommand(std::string(count) + "exec " + loader + " " + TALUVO_PROGRAM +
                         " handshake " + file),
              0)
        << Errors();
    EXPECT_EQ(Element(Report(), "RunStatus"), "completed");
  }
}

#endif  // TALUVO_PROGRAM
