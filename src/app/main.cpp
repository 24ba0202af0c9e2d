// The program's entry.
//   taluvo                                   the main window
//   taluvo <parameter file>                  a batch run
//   taluvo <handshake text> <parameter file> a batch run that writes the text
//                                            back into its all-done flag file
//   taluvo <scan file>...                    the main window with the scans
//                                            loaded, as a file manager opens
//                                            them
// More than two arguments start the window too; an argument beginning with
// "--" gets the usage text instead ("--help" or "-h": code 0, "--version" the
// version, any other: code 2). A batch run without a
// display, or one that ends by itself (AutoExit), runs headless, its window
// drawing into an image in memory. A batch run ends with the code of
// BatchExitCode (0 only when its analysis ran and its results were written).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/batch/BatchOutputFolder.h"
#include "app/batch/BatchParameters.h"
#include "app/batch/BatchResults.h"
#include "app/batch/BatchSignals.h"
#include "app/batch/BatchStatus.h"
#include "app/batch/RunResources.h"
#include "app/loading/LoadCommands.h"
#include "state/MemoryShortage.h"
#include "state/ProgramFlags.h"
#include "app/start/ProgramStart.h"
#include "app/start/ShellServiceSteps.h"
#include "app/window/MainWindow.h"
#include "platform/HeadlessBackend.h"
#include "platform/qt/DesktopBackend.h"
#include "platform/qt/GuiRuntime.h"
#include "platform/qt/RasterWindows.h"

namespace {

// The program file itself, also when it was found on the search path: the
// installation folder is its folder.
std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0) : self.string();
}

// Arguments that are all scan files (by their extension) are files to open
// in the window, never a batch parameter file.
bool NamesScanFiles(int argc, char** argv) {
  if (argc < 2) return false;
  for (int i = 1; i < argc; ++i)
    if (!IsDroppableScanFile(argv[i])) return false;
  return true;
}

bool DisplayAvailable() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// Messages of the analysis go to standard error.
std::unique_ptr<platform::HeadlessBackend> EchoingHeadlessBackend() {
  auto backend = std::make_unique<platform::HeadlessBackend>();
  backend->SetEcho(true);
  return backend;
}

// A batch run that ends by itself never waits for a person: it runs headless
// even where a display is at hand, so no box can stop it, also not the box
// of a refused file. A batch that stays open afterwards belongs in the
// window.
bool EndsByItself(const char* parameterFile) {
  return BatchFileAsksForAutoExit(parameterFile);
}

// A readable parameter file without AutoExit asks for a window that stays
// open, which needs a display. Without one the run is refused up front,
// with a message, the report and the flag file, rather than run and gone.
bool RefusedForNoDisplay(int argc, char** argv) {
  CIniCustomPars record;
  if (!ReadBatchParameters(record, argv[argc - 1]) || record.AutoExit) return false;
  if (argc == 3) {
    record.HandshakeText = argv[1];
    record.HandshakeLength = static_cast<int>(record.HandshakeText.size());
  } else {
    record.HandshakeLength = -1;
  }
  NoteBatchFailure(BatchExitCode::CannotStayOpen,
                   std::string("the parameter file ") + argv[argc - 1] +
                       " has no <AutoExit>TRUE</AutoExit>, so the window would stay open after "
                       "the run, but there is no display (neither DISPLAY nor WAYLAND_DISPLAY is "
                       "set); add <AutoExit>TRUE</AutoExit> to run it without a display");
  ClaimBatchOutputFolder(record);
  WriteBatchFailureReport(record);
  return true;
}

// A batch run the system's limits leave less than it needs (ulimit -n 5,
// ulimit -s 16, ulimit -f 4) is refused before anything runs, with its
// report and flag file, rather than ending half-way after its claim removed
// the earlier ones.
bool RefusedForLackingResources(int argc, char** argv, const RunResourceShortfall& lacking) {
  if (!lacking.Any()) return false;
  CIniCustomPars record;
  ReadBatchParameters(record, argv[argc - 1]);
  if (argc == 3) {
    record.HandshakeText = argv[1];
    record.HandshakeLength = static_cast<int>(record.HandshakeText.size());
  } else {
    record.HandshakeLength = -1;
  }
  std::string all;
  for (const std::string* what : {&lacking.Files, &lacking.FileSize, &lacking.Stack})
    if (!what->empty()) all += (all.empty() ? "" : "; ") + *what;
  const bool files = !lacking.Files.empty() || !lacking.FileSize.empty();
  NoteBatchFailure(files ? BatchExitCode::ResultsNotWritten : BatchExitCode::OutOfMemory,
                   (files ? "" : "memory ran out: ") + all + "; nothing was run");
  if (record.OutputResultsDirectory.empty()) return true;
  // Too few descriptors to hold the folder's lock while the report and the
  // flag are written, or a report that might not fit: the folder is not
  // claimed, and the earlier report is marked failed in place where that
  // fits, as for a folder that cannot be claimed.
  if (!lacking.LeavesTheFolder()) ClaimBatchOutputFolder(record);
  WriteBatchFailureReport(record);
  return true;
}

// An argument such as "--help" is never a parameter file (nor a handshake):
// the answer is how the program is called and where that is written down.
// "--help" or "-h" asks for it (standard output, code 0), "--version" for
// the version; any other "--" argument is a mistaken call (standard error,
// code 2, as a refused parameter file: nothing ran).
int AnswerOption(const std::string& program, const std::string& option) {
  if (option == "--version") {
    std::printf("taluvo %s\n", TaluvoVersionText);
    return 0;
  }
  const std::string text =
      "usage:\n"
      "  taluvo                                     open the main window\n"
      "  taluvo <scan file>...                      open the main window with the scans loaded\n"
      "  taluvo <parameter file>                    run a batch analysis\n"
      "  taluvo <handshake text> <parameter file>   the same; the text is written into the\n"
      "                                             all-done flag file at the end\n"
      "  taluvo --help, taluvo -h                   this text\n"
      "  taluvo --version                           the version\n"
      "The parameter file's keys, the exit codes and the result files are described in\n"
      "  " +
      BatchReferencePath(program) + "\n";
  const bool asked = option == "--help" || option == "-h";
  if (!asked) std::fprintf(stderr, "taluvo: unknown option %s\n", option.c_str());
  std::fputs(text.c_str(), asked ? stdout : stderr);
  return asked ? 0 : static_cast<int>(BatchExitCode::ParameterFileRefused);
}

// Memory ran out although the sizes read from files are bounded: the run
// ends with a message, its code and, in a batch run, the flag file.
int OutOfMemory() {
  const std::string what = MemoryShortage.What.empty() ? "" : ": " + MemoryShortage.What;
  // A run that failed for memory has said so; writing its results ran
  // short again.
  if (BatchStatus.Code != BatchExitCode::OutOfMemory)
    NoteBatchFailure(BatchExitCode::OutOfMemory,
                     "memory ran out" + what +
                         "; the analysis was stopped (a smaller resolution, fewer scans or fewer "
                         "threads need less)");
  if (BatchMode && IniCustomPars) WriteBatchFailureReport(*IniCustomPars);
  return BatchExitCodeValue();
}

// A standard descriptor that the caller closed (2>&-) is opened on
// /dev/null before anything else opens a file: the first file opened would
// take its number, and what the program writes to standard error would go
// into it (the output folder's lock file, a result file).
void OpenClosedStandardDescriptors(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void HoldEndSignalsAtStart(int /*argc*/, char** /*argv*/, char** /*envp*/) {
  HoldEndSignals();
}

}  // namespace

// Run before the libraries start, and before the linear-algebra library's
// restart (the program's own entries come before those of the libraries it
// links), which keeps the descriptors, the held signals and those pending.
__attribute__((section(".preinit_array"),
               used)) void (*const kHoldEndSignalsAtStart)(int, char**,
                                                           char**) = HoldEndSignalsAtStart;
__attribute__((section(".preinit_array"), used)) void (*const kOpenClosedStandardDescriptors)(
    int, char**, char**) = OpenClosedStandardDescriptors;

int main(int argc, char** argv) {
  // A signal that asks the program to end is taken from here on; until the
  // program knows whether it is a batch run that ends by itself, it is only
  // recorded (see below).
  CatchEndSignals();
  // Before anything is claimed or started: a run that cannot have them is
  // refused below.
  const RunResourceShortfall lacking = AcquireRunResources();
  // A file size limit (ulimit -f) must not kill the program in the middle of
  // a write: the write fails instead (EFBIG) and is reported as a file that
  // could not be written, with the report's status and the exit code.
  std::signal(SIGXFSZ, SIG_IGN);
  DropLogLinesBeforeTheWindow();
  InstallMainWindowLinks();
  InstallShellServices();
  const std::string program = ExecutablePath(argv[0]);
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).starts_with("--") || std::string(argv[i]) == "-h") {
      LeaveEndSignalsToTheSystem();
      return AnswerOption(program, argv[i]);
    }
  const bool scans = NamesScanFiles(argc, argv);
  const bool batch = !scans && (argc == 2 || argc == 3);
  // A batch run that ends by itself and is asked to end (a scheduler's
  // SIGTERM, Ctrl+C, a closed terminal) stops its computation and ends with
  // a report and the flag file that say so, rather than vanishing without
  // either; also when the signal came before this point. A batch window that
  // stays open for a person (a box may be waiting for an answer there) ends
  // on them as any window does.
  if (!(batch && (!DisplayAvailable() || EndsByItself(argv[argc - 1]))))
    LeaveEndSignalsToTheSystem();
  // A batch run's standard output and error may go to a pipe whose reader
  // is gone (a tee ended by the same Ctrl+C): a line written there is lost,
  // never the run with its report and flag file.
  if (batch) std::signal(SIGPIPE, SIG_IGN);
  if (batch && RefusedForLackingResources(argc, argv, lacking)) return BatchExitCodeValue();
  if (batch && !DisplayAvailable() && RefusedForNoDisplay(argc, argv)) return BatchExitCodeValue();
  if (DisplayAvailable() && !(batch && EndsByItself(argv[argc - 1]))) {
    platform::Install(std::make_unique<platform::qt::DesktopBackend>());
  } else if (batch) {
    auto backend = EchoingHeadlessBackend();
    platform::qt::UseRasterWindows(*backend);
    platform::Install(std::move(backend));
  } else {
    std::fprintf(stderr,
                 "taluvo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the main "
                 "window cannot be shown; a batch run needs no display: taluvo <parameter "
                 "file>\n");
    return static_cast<int>(BatchExitCode::NoDisplay);
  }

  WrittenFilesInUserFolders = true;
  std::vector<const char*> arguments(argv, argv + argc);
  arguments[0] = program.c_str();
  if (scans) {
    FilesToOpenAtStart.assign(argv + 1, argv + argc);
    arguments.resize(1);
  }
  int exitCode = 0;
  try {
    exitCode = ProgramMain(static_cast<int>(arguments.size()), arguments.data());
  } catch (const std::bad_alloc&) {
    exitCode = OutOfMemory();
  }
  // The toolkit ends here, in order, while all of it still stands: first
  // the backend with what it holds of the toolkit, then the application
  // object. Left to the static objects at exit, the application object
  // would be torn down after parts of the toolkit it calls.
  platform::qt::EndToolkit();
  return exitCode;
}
