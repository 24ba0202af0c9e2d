// The layers of src/ depend one way, and only the platform layer knows the
// windowing toolkit. A folder may include its own headers and those of the
// folders below it; an include of a folder above it (or beside it, where the
// two are independent) fails here with the file and line. Inside src/app the
// subfolders form a stack of their own, checked the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path SourceRoot() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "src";
}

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
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = AppFolder(m[1].str());
      if (target.empty() || target == folder) continue;
      const auto other = rank.find(target);
      if (other == rank.end() || other->second > own->second)
        found.push_back(rel + ":" + std::to_string(number) + " includes app/" + target +
                        "/, which is not below app/" + folder + "/: " + line);
    }
  }
  return found;
}

std::string TopFolder(const std::string& relative) {
  const auto slash = relative.find('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

TEST(Layering, OnlyThePlatformIncludesToolkitHeaders) {
  const fs::path src = SourceRoot();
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
      EXPECT_FALSE(std::regex_search(line, toolkit)) << rel << ":" << number << ": " << line;
    }
  }
}

TEST(Layering, NoFolderIncludesAFolderAboveIt) {
  const fs::path src = SourceRoot();
  ASSERT_TRUE(fs::exists(src));
  const auto& allowed = AllowedIncludes();
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const auto rel = fs::relative(entry.path(), src).generic_string();
    const std::string folder = TopFolder(rel);
    if (folder.empty()) continue;
    const auto rule = allowed.find(folder);
    ASSERT_NE(rule, allowed.end()) << "src/" << folder << " is no layer: add it to AllowedIncludes";
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    std::smatch m;
    while (std::getline(in, line)) {
      ++number;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = TopFolder(m[1].str());
      if (target.empty() || target == folder || !allowed.count(target)) continue;
      EXPECT_TRUE(rule->second.count(target)) << rel << ":" << number << " includes " << target
                                              << "/, which lies above " << folder << "/: " << line;
    }
  }
  EXPECT_GT(files, 500);
}

TEST(Layering, NoAppFolderIncludesOneAboveIt) {
  int files = 0;
  for (const auto& message : UpwardAppIncludes(SourceRoot(), files)) ADD_FAILURE() << message;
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
