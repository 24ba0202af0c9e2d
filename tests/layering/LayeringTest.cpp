// The layers of src/ depend one way, and only the platform layer knows the
// windowing toolkit. A folder may include its own headers and those of the
// folders below it; an include of a folder above it (or beside it, where the
// two are independent) fails here with the file and line. Inside src/app the
// subfolders form a stack of their own, checked the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each folder with the folders it may include besides itself. The records at
// the bottom include nothing of src/; every other folder may read them.
const std::map<std::string, std::set<std::string>>& AllowedIncludes() {
  static const std::map<std::string, std::set<std::string>> allowed = [] {
    std::map<std::string, std::set<std::string>> a;
    auto above = [&a](const std::string& folder, const std::set<std::string>& direct) {
      std::set<std::string> all = direct;
      for (const auto& d : direct) all.insert(a[d].begin(), a[d].end());
      a[folder] = all;
    };
    a["state"] = {};
    above("platform", {"state"});
    above("ui", {"platform"});
    above("resources", {"platform"});
    above("numerics", {"ui"});
    above("plot", {"numerics"});
    above("data", {"numerics"});
    above("lamm", {"data"});
    above("models", {"lamm"});
    above("distributions", {"models"});
    above("engines", {"models"});
    above("equilibrium", {"distributions", "engines"});
    above("tools", {"distributions", "engines"});
    above("display", {"equilibrium", "tools", "plot"});
    above("app", {"display", "resources"});
    return a;
  }();
  return allowed;
}

// The subfolders of src/app from the bottom up: each may include itself and
// the folders before it. The shared helpers (the window's interface, the
// command table, boxes, dialogs, drawing, tool plots) are at the bottom; the
// command groups above them, each above the groups it calls; the links, the
// batch run, the start, the help menu and the window, which registers every
// command, at the top. src/app/main.cpp stands above them all.
const std::vector<std::string>& AppFolderOrder() {
  static const std::vector<std::string> order = {
      "text",     "clipboard",   "support",   "viewcmds",    "models",     "commands",
      "eqtest",   "run",         "loading",   "equilibrium", "eqplanning", "calculators",
      "external", "datacmds",    "generate",  "statistics",  "serial",     "options",
      "params",   "interaction", "scantools", "wiring",      "batch",      "start",
      "help",     "window"};
  return order;
}

// "app/x/..." -> "x"; "" for a path not inside a subfolder of app/.
std::string AppFolder(const std::string& path) {
  if (path.rfind("app/", 0) != 0) return {};
  const auto slash = path.find('/', 4);
  return slash == std::string::npos ? std::string() : path.substr(4, slash - 4);
}

std::string TopFolder(const std::string& relative) {
  const auto slash = relative.find('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

TEST(Layering, OnlyThePlatformIncludesToolkitHeaders) {
  const fs::path src = SourceRoot() / "src";
  ASSERT_TRUE(fs::exists(src));
  const std::regex toolkit(R"(#\s*include\s*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/))");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto rel = fs::relative(entry.path(), src).generic_string();
    if (rel.rfind("platform/", 0) == 0) continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // Only an include line can match; the regular expression, slow in
      // this unoptimised build, reads those alone.
      if (line.find("include") == std::string::npos) continue;
      EXPECT_FALSE(std::regex_search(line, toolkit)) << rel << ":" << number << ": " << line;
    }
  }
}

namespace {

// Where a quoted include leads, relative to src: beside the including file
// first (as the compiler looks), else from src itself; ".." steps are
// resolved, so "../display/MainPlots.h" names display/. Empty when the
// path leaves src.
std::string ResolvedInclude(const fs::path& src, const fs::path& includer,
                            const std::string& include) {
  const fs::path beside = (includer.parent_path() / include).lexically_normal();
  const fs::path target = fs::exists(beside) ? beside : (src / include).lexically_normal();
  const fs::path relative = target.lexically_relative(src.lexically_normal());
  const std::string text = relative.generic_string();
  if (relative.empty() || text == ".." || text.rfind("../", 0) == 0) return {};
  return text;
}

// Every include of a folder above the including one (or of a path that
// leaves src), as "file:line ..." lines; files counts the files read.
std::vector<std::string> UpwardIncludes(const fs::path& src, int& files) {
  const auto& allowed = AllowedIncludes();
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const auto rel = fs::relative(entry.path(), src).generic_string();
    const std::string folder = TopFolder(rel);
    if (folder.empty()) continue;
    const auto rule = allowed.find(folder);
    if (rule == allowed.end()) {
      found.push_back("src/" + folder + " is no layer: add it to AllowedIncludes");
      continue;
    }
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    std::smatch m;
    while (std::getline(in, line)) {
      ++number;
      if (line.find("include") == std::string::npos || !std::regex_search(line, m, include))
        continue;
      const std::string resolved = ResolvedInclude(src, entry.path(), m[1].str());
      const std::string where = rel + ":" + std::to_string(number);
      if (resolved.empty()) {
        found.push_back(where + " includes a file outside src/: " + line);
        continue;
      }
      const std::string target = TopFolder(resolved);
      if (target.empty() || target == folder || !allowed.count(target)) continue;
      if (!rule->second.count(target))
        found.push_back(where + " includes " + target + "/, which lies above " + folder +
                        "/: " + line);
    }
  }
  return found;
}

// Every include under `src`/app of a subfolder of app above (or beside) the
// including file's subfolder, and every subfolder missing from the order, as
// "file:line ..." messages; `files` counts the files read.
std::vector<std::string> UpwardAppIncludes(const fs::path& src, int& files) {
  std::map<std::string, int> rank;
  for (const auto& f : AppFolderOrder()) rank.emplace(f, static_cast<int>(rank.size()));
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src / "app")) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const auto rel = fs::relative(entry.path(), src).generic_string();
    const std::string folder = AppFolder(rel);
    if (folder.empty()) continue;  // main.cpp
    ++files;
    const auto own = rank.find(folder);
    if (own == rank.end()) {
      found.push_back(rel + ": src/app/" + folder + " is not in AppFolderOrder");
      continue;
    }
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    std::smatch m;
    while (std::getline(in, line)) {
      ++number;
      if (line.find("include") == std::string::npos || !std::regex_search(line, m, include))
        continue;
      const std::string target = AppFolder(ResolvedInclude(src, entry.path(), m[1].str()));
      if (target.empty() || target == folder) continue;
      const auto other = rank.find(target);
      if (other == rank.end() || other->second > own->second)
        found.push_back(rel + ":" + std::to_string(number) + " includes app/" + target +
                        "/, which is not below app/" + folder + "/: " + line);
    }
  }
  return found;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += "\n  " + l;
  return text;
}

}  // namespace

TEST(Layering, NoFolderIncludesAFolderAboveIt) {
  const fs::path src = SourceRoot() / "src";
  ASSERT_TRUE(fs::exists(src));
  int files = 0;
  const std::vector<std::string> upward = UpwardIncludes(src, files);
  EXPECT_TRUE(upward.empty()) << Lines(upward);
  EXPECT_GT(files, 500);
}

// The check itself, on a small tree: an upward include is caught however
// its path is written, relative ones included; includes of the folder's own
// files and of the layers below pass.
TEST(Layering, AnUpwardIncludeIsCaughtHoweverItsPathIsWritten) {
  const ScratchFolder root;
  const fs::path src = root.path() / "src";
  for (const char* folder : {"numerics/sub", "display", "state"})
    fs::create_directories(src / folder);
  const auto write = [&](const std::string& file, const std::string& text) {
    std::ofstream(src / file) << text;
  };
  write("display/MainPlots.h", "#pragma once\n");
  write("state/Flags.h", "#pragma once\n");
  write("numerics/Own.h", "#pragma once\n");
  write("numerics/Fine.cpp",
        "#include \"state/Flags.h\"\n#include \"Own.h\"\n#include \"../state/Flags.h\"\n");
  write("numerics/Dotted.cpp", "#include \"../display/MainPlots.h\"\n");
  write("numerics/sub/Deeper.cpp", "#include \"../../display/MainPlots.h\"\n");
  write("numerics/Plain.cpp", "#include \"display/MainPlots.h\"\n");
  write("numerics/Outside.cpp", "#include \"../../secret.h\"\n");
  int files = 0;
  std::vector<std::string> upward = UpwardIncludes(src, files);
  std::sort(upward.begin(), upward.end());
  ASSERT_EQ(upward.size(), 4u) << Lines(upward);
  EXPECT_EQ(upward[0].rfind("numerics/Dotted.cpp:1 includes display/", 0), 0u) << upward[0];
  EXPECT_EQ(upward[1].rfind("numerics/Outside.cpp:1 includes a file outside src/", 0), 0u)
      << upward[1];
  EXPECT_EQ(upward[2].rfind("numerics/Plain.cpp:1 includes display/", 0), 0u) << upward[2];
  EXPECT_EQ(upward[3].rfind("numerics/sub/Deeper.cpp:1 includes display/", 0), 0u) << upward[3];
}

TEST(Layering, NoAppFolderIncludesOneAboveIt) {
  int files = 0;
  for (const auto& message : UpwardAppIncludes(SourceRoot() / "src", files))
    ADD_FAILURE() << message;
  EXPECT_GT(files, 150);
}

// The check itself, on a small tree: an include of a folder above fails with
// its file and line, one below or of the own folder passes, and a subfolder
// the order does not know fails.
TEST(Layering, AnUpwardAppIncludeIsFound) {
  const fs::path root = fs::path(testing::TempDir()) / "taluvo-layering-app";
  fs::remove_all(root);
  auto write = [&root](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("app/support/Helper.h", "#pragma once\n#include \"app/support/Other.h\"\n");
  write("app/commands/Command.cpp",
        "#include \"app/support/Helper.h\"\n#include \"numerics/CVector.h\"\n");
  write("app/models/Model.cpp", "// a model\n#include \"app/window/TXLAWindow.h\"\n");
  int files = 0;
  std::vector<std::string> found = UpwardAppIncludes(root, files);
  EXPECT_EQ(files, 3);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rfind("app/models/Model.cpp:2 includes app/window/", 0), 0u) << found[0];

  write("app/newfolder/Thing.cpp", "\n");
  found = UpwardAppIncludes(root, files);
  EXPECT_EQ(found.size(), 2u);
  fs::remove_all(root);
}
