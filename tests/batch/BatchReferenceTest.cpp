// The reference of the batch mode (docs/batch-reference.md) against the
// program: it documents every key the reader takes and no other, with every
// word of each switch and choice, every exit code, and its example files
// are files the reader accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/batch/BatchKeys.h"
#include "app/batch/BatchParameters.h"
#include "app/batch/BatchStatus.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string Document(const char* name) {
  return ReadWholeFile((SourceRoot() / "docs" / name).string());
}

std::string Reference() {
  return Document("batch-reference.md");
}

// The lines of one "## " section.
std::vector<std::string> SectionLines(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines;
  const std::size_t start = text.find("\n## " + heading + "\n");
  if (start == std::string::npos) return lines;
  const std::size_t end = text.find("\n## ", start + 4);
  std::size_t pos = start + 1;
  while (pos < end && pos < text.size()) {
    std::size_t next = text.find('\n', pos);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(pos, next - pos));
    pos = next + 1;
  }
  return lines;
}

}  // namespace

TEST(BatchReference, DocumentsEveryKeyTheReaderTakes) {
  std::vector<std::string> table;
  for (const BatchKeyInfo& key : BatchKeyTable()) table.push_back(key.name);
  // The reader reads the keys of the table, in its order.
  EXPECT_EQ(BatchReaderKeys(), table);

  const std::string text = Reference();
  ASSERT_FALSE(text.empty());
  std::set<std::string> documented;
  const std::regex row("^\\| `([^`]+)` \\|(.*)$");
  for (const std::string& line : SectionLines(text, "Keys")) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    const std::string name = m[1];
    EXPECT_TRUE(documented.insert(name).second) << name << " is documented twice";
    const BatchKeyInfo* key = FindBatchKey(name == "ScanFilePath<n>" ? "ScanFilePath1" : name);
    ASSERT_NE(key, nullptr) << name << " is documented but the reader does not take it";
    // Every word the key takes is in its row.
    for (const std::string& word : key->choices)
      EXPECT_NE(std::string(m[2]).find(word), std::string::npos) << name << ": " << word;
  }
  EXPECT_EQ(documented, std::set<std::string>(table.begin(), table.end()));
}

TEST(BatchReference, DocumentsEveryExitCode) {
  std::set<int> documented;
  const std::regex row("^\\| ([0-9]+) \\|.*$");
  for (const std::string& line : SectionLines(Reference(), "Exit codes")) {
    std::smatch m;
    if (std::regex_match(line, m, row)) documented.insert(std::stoi(m[1]));
  }
  for (int code = 0; code <= static_cast<int>(BatchExitCode::TerminatedBySignal); ++code)
    EXPECT_EQ(documented.count(code), 1u) << "exit code " << code;
}

// A source file of the program, read as text.
std::string ProgramSource(const std::string& path) {
  return ReadWholeFile((SourceRoot() / "src" / path).string());
}

// Every element the report can hold is described in the report's section,
// and every option the program answers in the table of calls.
TEST(BatchReference, DocumentsEveryReportElementAndOption) {
  const std::string text = Reference();
  std::string report;
  for (const std::string& line : SectionLines(text, "The report ResultParameters.xml"))
    report += line + "\n";
  ASSERT_FALSE(report.empty());
  const std::string writer = ProgramSource("app/batch/BatchResults.cpp");
  ASSERT_FALSE(writer.empty());
  std::set<std::string> elements;
  const std::regex written(R"((?:\\n(?:\\t)?<|Element\(")([A-Za-z][A-Za-z0-9-]*)[>"])");
  for (auto it = std::sregex_iterator(writer.begin(), writer.end(), written);
       it != std::sregex_iterator(); ++it)
    elements.insert((*it)[1]);
  EXPECT_GT(elements.size(), 50u);
  for (const std::string& element : elements)
    EXPECT_TRUE(report.find("`" + element + "`") != std::string::npos ||
                report.find("`<" + element + ">`") != std::string::npos)
        << element << " is written but not described";

  std::string calls;
  for (const std::string& line : SectionLines(text, "Calling the program")) calls += line + "\n";
  const std::string main = ProgramSource("app/main.cpp");
  const std::regex answered(R"re(option == "(-[-a-z]*)")re");
  int options = 0;
  for (auto it = std::sregex_iterator(main.begin(), main.end(), answered);
       it != std::sregex_iterator(); ++it, ++options)
    EXPECT_NE(calls.find("`taluvo " + std::string((*it)[1]) + "`"), std::string::npos)
        << (*it)[1] << " is answered but not described";
  EXPECT_GE(options, 3);
  EXPECT_NE(calls.find("`taluvo <scan file>...`"), std::string::npos);
}

// The example parameter files of the reference are files the reader takes.
TEST(BatchReference, ExampleFilesAreRead) {
  const std::string text = Reference();
  int examples = 0;
  for (std::size_t at = text.find("```\n<AllDoneFlagFile>"); at != std::string::npos;
       at = text.find("```\n<AllDoneFlagFile>", at + 4)) {
    const std::size_t end = text.find("```", at + 4);
    ASSERT_NE(end, std::string::npos);
    ScratchFolder folder;
    CIniCustomPars record;
    EXPECT_TRUE(
        ReadBatchParameters(record, folder.Write("example.txt", text.substr(at + 4, end - at - 4))))
        << record.Refusal;
    ++examples;
  }
  EXPECT_EQ(examples, 2);
}

// The report's elements that say what a run made of its file, and the grid
// file a run writes beside the scans, in the reference and the manual page.
TEST(BatchReference, DocumentsWhatTheReportSaysTheRunMadeOfTheFile) {
  const std::string reference = Reference();
  const std::string manual = Document("taluvo.1.md");
  for (const char* element :
       {"Regularization", "GridFile", "ScanTimes", "SettingChanged", "UnattendedAnswer"}) {
    const std::string quoted = std::string("`") + element + "`";
    EXPECT_NE(reference.find(quoted), std::string::npos) << element;
    EXPECT_NE(manual.find(quoted), std::string::npos) << element;
  }
  // The three meanings of P, in the words the report uses.
  for (const char* meaning : {"none (P <= 0.5)", "none (P = 1)", "to the chi-square ratio"})
    EXPECT_NE(reference.find(meaning), std::string::npos) << meaning;
  for (const std::string& text : {reference, manual})
    EXPECT_NE(text.find("sdist."), std::string::npos);
}
