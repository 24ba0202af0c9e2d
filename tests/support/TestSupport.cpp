/*
 * Gives tests their own surroundings and the means to inspect sources, files and child processes.
 * Source checks run as a chain: the text is first stripped of comments, then each call found in it
 * is traced back to the function around it, which works by line starts and so needs the line
 * breaks the stripping keeps. Work that may hang or allocate without bound runs in a forked child,
 * polled until a deadline. A missing locale is compiled into the caller's folder, and a part a
 * test skips is noted in a list that the outcome listener reads.
 */
#include "support/TestSupport.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/AddressSanitizer.h"
#include "support/SkippedParts.h"

void HeadlessTest::SetUp() {
  auto fresh = std::make_unique<platform::HeadlessBackend>();
  backend_ = fresh.get();
  // Ownership moves into the platform here, so backend_ is only a borrowed pointer, taken before
  // the move; it serves until TearDown installs the earlier backend again.
  previous_ = platform::Install(std::move(fresh));
}

void HeadlessTest::TearDown() {
  platform::Install(std::move(previous_));
}

std::vector<std::string> HeadlessTest::LogLinesWith(const std::string& text) const {
  std::vector<std::string> lines;
  for (const auto& line : backend_->Log())
    if (line.find(text) != std::string::npos) lines.push_back(line);
  return lines;
}

ScratchFolder::ScratchFolder() {
  // A name nobody holds yet, whoever ran tests here before.
  std::string pattern = (std::filesystem::temp_directory_path() / "taluvo-test-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, so path_ is taken from it only after success.
  // On a throw the destructor does not run, and there is no folder to remove.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("no scratch folder", pattern,
                                            std::error_code(errno, std::generic_category()));
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& contents) const {
  const std::string file = File(name);
  std::ofstream out(file, std::ios::binary);
  out << contents;
  return file;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SourceWithoutComments(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // A backslash skips two characters, so an escaped quote does not end the literal. Where the
      // literal is never closed, j ends at or past n; append then copies what is left and the loop
      // stops.
      std::size_t j = i + 1;
      while (j < n && text[j] != c) j += text[j] == '\\' ? 2 : 1;
      out.append(text, i, j + 1 - i);
      i = j + 1;
    } else if (text.compare(i, 2, "//") == 0) {
      // Stops on the line break, not after it, so the next round copies it and the following line
      // still starts at the first column.
      i = text.find('\n', i);
      if (i == std::string::npos) i = n;
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i);
      i = i == std::string::npos ? n : i + 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace {

bool NameChar(char c) {
  // The cast matters: isalnum is undefined for a negative char, as bytes above 127 are where char
  // is signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

// Walks upward from the line that holds at, so a position on the definition's own line finds that
// definition. The text's very first line is not examined, having no line break before it.
std::string EnclosingFunction(const std::string& code, std::size_t at) {
  for (std::size_t line = code.rfind('\n', at); line != std::string::npos && line > 0;
       line = code.rfind('\n', line - 1)) {
    const char first = code[line + 1];
    if (!NameChar(first)) continue;
    const std::size_t end = code.find('\n', line + 1);
    const std::string text = code.substr(line + 1, end - line - 1);
    if (text.rfind("namespace", 0) == 0) continue;
    const std::size_t open = text.find('(');
    if (open == std::string::npos) continue;
    // Walks back over name characters only, so "std::string ScratchFolder::Write(" gives "Write",
    // without its class.
    std::size_t begin = open;
    while (begin > 0 && NameChar(text[begin - 1])) --begin;
    return text.substr(begin, open - begin);
  }
  return {};
}

std::multiset<std::string> CallersIn(const std::string& code, const std::string& name) {
  std::multiset<std::string> callers;
  for (std::size_t at = code.find(name + "("); at != std::string::npos;
       at = code.find(name + "(", at + 1)) {
    // The match is the tail of a longer name: "ReadFile(" is no call of "File".
    if (at > 0 && NameChar(code[at - 1])) continue;
    const std::string in = EnclosingFunction(code, at);
    // Drops the definition and recursive calls alike. A call with no function found around it is
    // kept as an empty name.
    if (in != name) callers.insert(in);
  }
  return callers;
}

std::vector<std::vector<float>> ReadNumberRows(const std::string& path) {
  std::vector<std::vector<float>> rows;
  std::istringstream in(ReadWholeFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<float> row;
    float v = 0.0f;
    while (fields >> v) row.push_back(v);
    // Dropped lines shift the rows after them, so a row's index is not its line number.
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::map<std::string, std::string> VisibleFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".")) files[name] = ReadWholeFile(entry.path().string());
  }
  return files;
}

// Polls about every 10 ms, 100 times for each second allowed. A child ended by signal 9 gives 137,
// which an ordinary exit with 137 gives too.
int WaitForChildWithin(int pid, int seconds) {
  int status = 0;
  for (int k = 0; k < seconds * 100; ++k) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // The child was killed and then waited for, so no zombie stays behind.
  return -2;
}

int RunInBoundedChild(const std::function<int()>& body, std::size_t moreBytes) {
  // Output still buffered at the fork would be copied into the child and printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    // The first field of statm is the mapped size in pages: 50,000 pages of 4,096 bytes with
    // moreBytes 1,000,000 give a limit of 205,800,000 bytes.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                         static_cast<rlim_t>(moreBytes);
    const rlimit lowered{limit, limit};
    // 125 tells that the limit could not be set and body never ran, so body should not return it
    // itself.
    if (!statm || ::setrlimit(RLIMIT_AS, &lowered) != 0) ::_exit(125);
    const int code = body();
    // _exit flushes no stdio buffers and runs no exit handlers, which belong to the parent; only
    // the low 8 bits of code reach it.
    std::fflush(nullptr);
    ::_exit(code);
  }
  return WaitForChildWithin(pid, kEventWaitSeconds);
}

// Asked as the program's own code asks it: a test that expects memory marked
// by the sanitizer runs exactly where the code marks it.
bool AddressSanitizerRuns() {
  return platform::kBuiltWithAddressSanitizer;
}

bool AssertionsCompiledIn() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

std::filesystem::path TestDataFolder() {
  if (const char* env = std::getenv("TALUVO_TEST_DATA")) return env;
  return SourceRoot() / "tests" / "fixtures";
}

std::filesystem::path SourceRoot() {
  const std::filesystem::path root = TALUVO_SOURCE_DIR;
  std::error_code error;
  // The failure is not fatal: the caller still gets the path and goes on.
  if (!std::filesystem::is_directory(root / "src", error))
    ADD_FAILURE() << "no source tree at " << root << ": the build named another folder";
  return root;
}

std::string TestLocale::Assignments() const {
  return "LC_ALL=" + name + (folder.empty() ? "" : " LOCPATH=" + folder);
}

TestLocale LocaleForTests(const std::string& name, const std::filesystem::path& folder) {
  TestLocale locale{name, "", ""};
  // Asked without changing this process's locale.
  if (locale_t known = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr))) {
    ::freelocale(known);
    return locale;
  }
  // "de_DE.ISO-8859-1" splits into source "de_DE" and charmap "ISO-8859-1"; a plain "de_DE" is
  // compiled as UTF-8.
  const std::size_t dot = name.find('.');
  const std::string source = name.substr(0, dot);
  const std::string charmap = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
  const std::filesystem::path sources = "/usr/share/i18n/locales";
  if (!std::filesystem::exists(sources / source)) {
    locale.missing = "the machine has no locale " + name + " and no source " +
                     (sources / source).string() +
                     " to compile it from (Debian: apt-get install locales)";
    return locale;
  }
  std::filesystem::create_directories(folder);
  const std::filesystem::path log = folder / (name + ".log");
  const std::string line = "localedef -i " + source + " -f " + charmap + " " +
                           (folder / name).string() + " >" + log.string() + " 2>&1";
  // localedef ends 1 after mere warnings: what counts is the compiled locale.
  const int status = std::system(line.c_str());
  if (!std::filesystem::exists(folder / name / "LC_NUMERIC")) {
    locale.missing = "the locale " + name + " could not be compiled (localedef, status " +
                     std::to_string(status) + "): " + ReadWholeFile(log.string());
    return locale;
  }
  // LOCPATH takes the parent folder; the C library looks for the locale's name beneath it.
  locale.folder = folder.string();
  return locale;
}

void testsupport::SkipPart(const std::string& why) {
  std::printf("[ SKIPPED  ] %s\n", why.c_str());
  std::fflush(stdout);
  // The test runs on after this; if it does not fail, the outcome record counts it as skipped,
  // with why as the reason.
  skippedParts.push_back(why);
}
