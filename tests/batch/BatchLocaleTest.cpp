// The program run as a user's environment starts it, in a German and in a
// Turkish locale: every file of the run (result files, report, flag) is the
// same, byte for byte, as in the C locale. In these locales the C library
// writes a decimal comma ("0,004940"), which a reader in any other locale
// takes for another number or refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "batch/BatchReportXml.h"
#include "support/TestSupport.h"

#ifdef TALUVO_PROGRAM

namespace fs = std::filesystem;

namespace {

fs::path BundledExample() {
  return SourceRoot() / "examples" / "velocity";
}

// The first line where two texts differ, both versions, for a failure's
// message (a whole result file would drown it).
std::string FirstDifferentLine(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const auto line = [at](const std::string& text) {
    const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, std::min<std::size_t>(text.find('\n', from), from + 80) - from);
  };
  return "C locale: \"" + line(expected) + "\", here: \"" + line(actual) + "\"";
}

bool IsPlainNumber(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

class BatchLocale : public testing::Test {
 protected:
  // The bundled example's own parameter file with its folders moved into
  // the scratch folder. Its run (c(s) with maximum entropy and both noises)
  // writes every result file. Every fifth of its 40 scans, across the whole
  // run, writes each of them through the same formats as all 40 at a fifth
  // of the cost; the fit after the run is left out for the same reason.
  std::string ExampleParameters() const {
    std::string text = ReadWholeFile((BundledExample() / "cs-analysis.txt").string());
    text = std::regex_replace(text, std::regex("build/demo/data"), data.string());
    text = std::regex_replace(text, std::regex("build/demo/results"), results.string());
    text = std::regex_replace(text, std::regex("<FirstScan>1<"), "<FirstScan>5<");
    text = std::regex_replace(text, std::regex("<ScanInterval>1<"), "<ScanInterval>5<");
    return std::regex_replace(text, std::regex("<AutoFit>TRUE<"), "<AutoFit>FALSE<");
  }

  // Runs the example on fresh copies of its scans, in the same folders each
  // time (the report and ScanRMSD.dat name them), with the locale's
  // environment; the files it wrote.
  std::map<std::string, std::string> RunIn(const std::string& localeAssignments) {
    fs::remove_all(data);
    fs::remove_all(results);
    fs::create_directories(data);
    for (const auto& entry : fs::directory_iterator(BundledExample()))
      if (entry.path().extension() == ".RA1")
        fs::copy_file(entry.path(), data / entry.path().filename());
    const std::string file = work.Write("batch.txt", ExampleParameters());
    const std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY -u LANG -u LANGUAGE " +
                             localeAssignments + " XDG_CONFIG_HOME=" + work.File("config") +
                             " XDG_RUNTIME_DIR=" + work.File("runtime") +
                             " XDG_CACHE_HOME=" + work.File("cache") + " " + TALUVO_PROGRAM +
                             " handshake " + file + " >/dev/null 2>" + work.File("errors.txt");
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << localeAssignments << ": status " << status << "\n"
        << ReadWholeFile(work.File("errors.txt"));
    return VisibleFiles(results);
  }

  ScratchFolder work;
  fs::path data = work.path() / "data";
  fs::path results = work.path() / "results";
};

}  // namespace

TEST_F(BatchLocale, TheExampleWritesTheSameFilesInGermanAndTurkishLocalesAsInC) {
  const std::map<std::string, std::string> expected = RunIn("LC_ALL=C");
  for (const char* name : {"distribution.dat", "TInoise.dat", "RInoise.dat", "ScanRMSD.dat",
                           "dfr.dat", "ResultParameters.xml", "alldone.txt"})
    ASSERT_EQ(expected.count(name), 1u) << name;
  ASSERT_TRUE(IsPlainNumber(Element(expected.at("ResultParameters.xml"), "RMSD")));

  std::vector<std::string> unavailable;
  for (const std::string name : {"de_DE.UTF-8", "tr_TR.UTF-8"}) {
    SCOPED_TRACE(name);
    const TestLocale locale = LocaleForTests(name, work.path() / "locales");
    if (!locale.missing.empty()) {
      unavailable.push_back(locale.missing);
      continue;
    }
    const std::map<std::string, std::string> files = RunIn(locale.Assignments());
    for (const auto& [file, contents] : expected) {
      const auto written = files.find(file);
      ASSERT_NE(written, files.end()) << file;
      EXPECT_TRUE(written->second == contents)
          << file << " differs: " << FirstDifferentLine(contents, written->second);
    }
    EXPECT_EQ(files.size(), expected.size());
  }
  if (!unavailable.empty()) {
    std::string why;
    for (const std::string& reason : unavailable) why += "\n" + reason;
    GTEST_SKIP() << "not run in every locale:" << why;
  }
}

#endif  // TALUVO_PROGRAM
