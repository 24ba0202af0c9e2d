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
  return ReadWholeFile(
      (fs::path(__FILE__).parent_path().parent_path().parent_path() / "docs" / name).string());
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
  for (int code = 0; code <= static_cast<int>(BatchExitCode::FitImpossible); ++code)
    EXPECT_EQ(documented.count(code), 1u) << "exit code " << code;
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
  for (const char* element : {"Regularization", "GridFile", "SettingChanged", "UnattendedAnswer"}) {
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
