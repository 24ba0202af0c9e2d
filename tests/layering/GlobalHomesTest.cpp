// A global that a header declares ("extern Type Name;") is defined in a
// .cpp of the header's own folder. The include check cannot see the other
// way round: when a higher folder defines the global of a lower header
// (filling a record of links with the higher folder's functions, say),
// every file that includes the header depends on that higher folder,
// although no include says so.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

fs::path GlobalHomesSourceRoot() {
  return SourceRoot() / "src";
}

struct DeclaredGlobal {
  std::string header;  // relative to src
  std::string type;
  std::string name;
};

// The words of a line: the names a definition at its start could define.
std::vector<std::string> WordsOfLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// A definition of the global at the start of a line: its type as declared
// (any spacing), its name, then an initialiser or the end of the statement.
std::regex DefinitionOf(const DeclaredGlobal& global) {
  std::string type;
  for (const char c : global.type) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (type.size() < 3 || type.substr(type.size() - 3) != "\\s+") type += "\\s+";
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      type += c;
    } else {
      type += std::string("\\") + c;
    }
  }
  return std::regex("^(const\\s+)?" + type + "\\s+" + global.name + "\\s*[=;{\\[(]");
}

// Every declared global that is defined outside its header's folder, or that
// no .cpp defines with the type its header gives, as a message; `globals`
// counts the declarations read.
std::vector<std::string> MisplacedGlobals(const fs::path& src, int& globals) {
  const std::regex declaration(R"re(^extern\s+([^(]+?)\s+(\w+)\s*;)re");
  std::vector<DeclaredGlobal> declared;
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().extension() == ".cpp") sources.push_back(entry.path());
    if (entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    // A declaration starts its line with extern: the regular expression,
    // slow in this unoptimised build, reads those lines alone.
    while (std::getline(in, line))
      if (line.rfind("extern", 0) == 0 && std::regex_search(line, m, declaration))
        declared.push_back(
            {fs::relative(entry.path(), src).generic_string(), m[1].str(), m[2].str()});
  }
  globals = static_cast<int>(declared.size());
  std::map<std::string, std::vector<std::size_t>> byName;
  for (std::size_t i = 0; i < declared.size(); ++i) byName[declared[i].name].push_back(i);

  std::vector<std::vector<std::string>> definedIn(declared.size());
  // Each global's definition pattern is compiled once, when a line first
  // names it.
  std::vector<std::optional<std::regex>> definitions(declared.size());
  for (const fs::path& file : sources) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      // File-scope definitions start at the line's start; statements
      // inside functions are indented.
      if (line.empty() || std::isspace(static_cast<unsigned char>(line[0])) ||
          line.rfind("extern", 0) == 0)
        continue;
      for (const std::string& word : WordsOfLine(line)) {
        const auto named = byName.find(word);
        if (named == byName.end()) continue;
        for (const std::size_t i : named->second) {
          if (!definitions[i]) definitions[i] = DefinitionOf(declared[i]);
          if (std::regex_search(line, *definitions[i]))
            definedIn[i].push_back(fs::relative(file, src).generic_string());
        }
      }
    }
  }

  std::vector<std::string> found;
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const DeclaredGlobal& g = declared[i];
    const std::string folder = fs::path(g.header).parent_path().generic_string();
    if (definedIn[i].empty())
      found.push_back(g.header + " declares " + g.name + ", which no .cpp defines as \"" + g.type +
                      " " + g.name + "\"");
    for (const std::string& file : definedIn[i])
      if (fs::path(file).parent_path().generic_string() != folder)
        found.push_back(g.header + " declares " + g.name + ", defined in " + file + ", outside " +
                        folder + "/");
  }
  return found;
}

}  // namespace

TEST(GlobalHomes, EveryDeclaredGlobalIsDefinedInItsHeadersFolder) {
  int globals = 0;
  for (const std::string& message : MisplacedGlobals(GlobalHomesSourceRoot(), globals))
    ADD_FAILURE() << message;
  EXPECT_GT(globals, 150);
}

// The check itself, on a small tree: a record of a low folder that a higher
// one defines is caught, so is a declaration nothing defines; a record
// defined beside its header (inside a namespace, with an initialiser of
// another spacing) passes.
TEST(GlobalHomes, ARecordDefinedAboveItsHeaderIsCaught) {
  const ScratchFolder root;
  const fs::path src = root.path() / "src";
  const auto write = [&src](const std::string& file, const std::string& text) {
    fs::create_directories((src / file).parent_path());
    std::ofstream(src / file) << text;
  };
  write("app/support/Services.h",
        "#pragma once\nstruct ServicesRecord {};\nextern ServicesRecord Services;\n");
  write("app/start/Steps.cpp",
        "#include \"app/support/Services.h\"\nServicesRecord Services = MakeSteps();\n");
  write("app/support/Links.h", "#pragma once\nnamespace links {\nextern const char*  Name;\n}\n");
  write("app/support/Links.cpp", "namespace links {\nconst char* Name{\"n\"};\n}\n");
  write("app/support/Lost.h", "#pragma once\nextern int LostCount;\n");
  write("app/support/Use.cpp", "void F() {\n  int LostCount = 1;\n}\n");
  int globals = 0;
  const std::vector<std::string> found = MisplacedGlobals(src, globals);
  EXPECT_EQ(globals, 3);
  ASSERT_EQ(found.size(), 2u);
  const std::string all = found[0] + "\n" + found[1];
  EXPECT_NE(all.find("app/support/Services.h declares Services, defined in app/start/Steps.cpp"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("app/support/Lost.h declares LostCount, which no .cpp defines"),
            std::string::npos)
      << all;
}
