// The scripts that `make demo` and `make test` run (scripts/, the Makefile's
// recipes) read and print numbers with a decimal point whatever the user's
// language: awk, printf and sort -n follow LC_NUMERIC, and in a decimal-comma
// locale mawk reads "5.000000e-01" as 5. A shell script that does such work
// says `export LC_ALL=C` before its first such line; a recipe line says
// LC_ALL=C before the command. This test reads every script and recipe and
// names each line that does number work outside the C locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A command whose reading or printing of numbers follows LC_NUMERIC: awk,
// printf with a number conversion, sort by number, seq, bc.
const std::regex kNumberWork(
    R"((^|[^A-Za-z_-])(awk\b|printf\s+["']?[^"'\n]*%[-+ #0-9.]*[diouxXeEfFgG]|sort\s+-[A-Za-z]*[ng]|seq\b|bc\b))");

bool IsComment(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == '#';
}

std::vector<std::string> ScriptLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(ScriptLocale, EveryScriptDoesItsNumberWorkInTheCLocale) {
  std::vector<std::string> found;
  int scripts = 0;
  for (const auto& entry : fs::directory_iterator(SourceRoot() / "scripts")) {
    const std::vector<std::string> lines = ScriptLines(entry.path());
    if (lines.empty() || lines[0].rfind("#!", 0) != 0 || lines[0].find("sh") == std::string::npos)
      continue;
    ++scripts;
    bool inC = false;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (IsComment(lines[i])) continue;
      if (lines[i].find("export LC_ALL=C") != std::string::npos) inC = true;
      if (!inC && std::regex_search(lines[i], kNumberWork))
        found.push_back(entry.path().filename().string() + ":" + std::to_string(i + 1) + ": " +
                        lines[i]);
    }
  }
  EXPECT_GE(scripts, 5) << "the shell scripts of scripts/ were not found";

  const std::vector<std::string> makefile = ScriptLines(SourceRoot() / "Makefile");
  ASSERT_FALSE(makefile.empty());
  for (size_t i = 0; i < makefile.size(); ++i) {
    const std::string& line = makefile[i];
    if (line.empty() || line[0] != '\t' || IsComment(line)) continue;
    std::smatch match;
    std::string rest = line;
    while (std::regex_search(rest, match, kNumberWork)) {
      const std::string before = rest.substr(0, static_cast<size_t>(match.position(2)));
      if (before.size() < 9 || before.compare(before.size() - 9, 9, "LC_ALL=C ") != 0) {
        found.push_back("Makefile:" + std::to_string(i + 1) + ": " + line);
        break;
      }
      rest = match.suffix().str();
    }
  }
  EXPECT_TRUE(found.empty()) << [&] {
    std::string all;
    for (const std::string& place : found) all += "\n  " + place;
    return "number work outside the C locale:" + all;
  }();
}
