// Texts from outside the program reach the report: folder and file names,
// PassThrough, refused values. Whatever bytes they hold, the report is XML
// that a strict reader (xmllint) takes, and the documented \xHH escape gives
// each text back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "batch/BatchReportXml.h"
#include "batch/ThreeScanProgramRun.h"
#include "support/TestSupport.h"

#ifdef TALUVO_PROGRAM

namespace fs = std::filesystem;

namespace {

// What xmllint says of the file; empty when it is well-formed XML in the
// encoding it declares.
std::string XmlProblems(const ScratchFolder& work, const fs::path& file) {
  const std::string line =
      "xmllint --noout '" + file.string() + "' >" + work.File("xmllint.txt") + " 2>&1";
  const int status = std::system(line.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // Its first complaint is enough to tell what is wrong.
  const std::string said = ReadWholeFile(work.File("xmllint.txt"));
  return said.empty() ? "xmllint could not be run (status " + std::to_string(status) + ")"
                      : said.substr(0, said.find('\n'));
}

// An element's text as an XML reader gives it (xmllint's XPath: entities
// resolved), with every \xHH replaced by its byte, left to right.
std::string ReadBackText(const ScratchFolder& work, const fs::path& file, const std::string& key) {
  const std::string line = "xmllint --xpath 'string(/cGMPTaluvo/" + key + ")' '" + file.string() +
                           "' >" + work.File("xpath.txt") + " 2>/dev/null";
  if (std::system(line.c_str()) != 0) return "(unreadable)";
  std::string escaped = ReadWholeFile(work.File("xpath.txt"));
  // xmllint ends what it prints with a line feed of its own.
  if (!escaped.empty() && escaped.back() == '\n') escaped.pop_back();
  std::string text;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped.compare(i, 2, "\\x") == 0 && i + 3 < escaped.size() &&
        std::isxdigit(static_cast<unsigned char>(escaped[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(escaped[i + 3]))) {
      text += static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      text += escaped[i];
    }
  }
  return text;
}

class BatchReportText : public ThreeScanProgramRun {};

}  // namespace

TEST_F(BatchReportText, EveryReportIsXmlAndGivesItsTextsBack) {
  const std::string forty = std::string(39, '1');
  const struct {
    const char* what;
    std::string parameterFile;  // its name in the scratch folder
    std::string outputFolder;   // its name in the scratch folder
    std::string passThrough;
    std::string extra;
    int code;
    const char* key;       // an element whose text is checked
    std::string contains;  // what that text holds once read back
  } cases[] = {
      {"a control character and U+FFFE in the output folder's name, a completed run", "batch.txt",
       "res\x01ul\xEF\xBF\xBEts", "job", Tag("Model", "cofs"), 0, "CofsDataPath",
       "/res\x01ul\xEF\xBF\xBEts/distribution.dat"},
      {"U+FFFF, a carriage return and backslashes in PassThrough, a completed run", "batch.txt",
       "results", "job\xEF\xBF\xBF\r C:\\data\\", Tag("Model", "cofs"), 0, "PassThrough",
       "job\xEF\xBF\xBF\r C:\\data\\"},
      {"a control character in a refused value", "batch.txt", "results", "job",
       Tag("Model", "cofs") + Tag("Smax", "2\x07"), 2, "FailureReason", "Smax: \"2\x07\""},
      {"a refused value whose excerpt ends inside a character", "batch.txt", "results", "job",
       Tag("Model", "cofs") + Tag("Smax", forty + "\xC3\xA9" + "00"), 2, "FailureReason",
       "Smax: \"" + forty + "\" cannot be read"},
      {"a Latin-1 byte in the parameter file's name", "batch\xE9.txt", "results", "job",
       Tag("Model", "cofM"), 2, "FailureReason", "batch\xE9.txt was refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    results = work.path() / c.outputFolder;
    std::string parameters = Parameters(c.extra);
    parameters.replace(parameters.find(Tag("PassThrough", "job")), Tag("PassThrough", "job").size(),
                       Tag("PassThrough", c.passThrough));
    EXPECT_EQ(Program("handshake '" + work.Write(c.parameterFile, parameters) + "'"), c.code)
        << errors;
    const fs::path report = results / "ResultParameters.xml";
    ASSERT_TRUE(fs::exists(report)) << errors;
    EXPECT_EQ(XmlProblems(work, report), "");
    EXPECT_EQ(ReadBackText(work, report, "ExitCode"), std::to_string(c.code));
    const std::string text = ReadBackText(work, report, c.key);
    EXPECT_NE(text.find(c.contains), std::string::npos) << text;
  }
}

#endif
