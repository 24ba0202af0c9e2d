// No file of the project names a package mirror: CI takes the mirror (and
// the suite) from the apt configuration of the machine it runs on, so that
// it runs wherever apt is set up to reach one, another or a local one, and
// a mirror that moves or closes breaks nothing here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// The files git tracks in the source tree; where git cannot say (no git, a
// tree that is no checkout, another account's checkout), every file of the
// tree outside the build folders and git's own.
std::vector<std::filesystem::path> ProjectFiles(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  const std::string line =
      "git -c safe.directory='*' -C '" + root.string() + "' ls-files -z --cached 2>/dev/null";
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    std::string name;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
      if (c != 0) {
        name += static_cast<char>(c);
      } else if (!name.empty()) {
        files.push_back(root / name);
        name.clear();
      }
    }
    if (::pclose(pipe) != 0) files.clear();
  }
  if (!files.empty()) return files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec) && (name == ".git" || name.starts_with("build"))) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file(ec)) {
      files.push_back(it->path());
    }
  }
  return files;
}

// A line that names a package mirror: a host of the Debian or Ubuntu
// archives, a URL whose path is an archive's root (…/debian,
// …/debian-security, …/ubuntu), or an apt source line with a URL.
bool NamesAPackageMirror(const std::string& line) {
  static const std::regex mirror(
      "(^|[^a-z0-9.-])(deb|security|ftp|ftp\\.[a-z]{2}|httpredir|cdn-fastly\\.deb|snapshot|"
      "archive)\\.debian\\.org"
      "|(^|[^a-z0-9.-])([a-z]{2}\\.)?(archive|security|ports)\\.ubuntu\\.com"
      "|(https?|ftp)://[^[:space:]/\"'<>]+(/[^[:space:]\"'<>]*)?/"
      "(debian|debian-security|debian-ports|ubuntu|ubuntu-ports)([/[:space:]\"'<>]|$)"
      "|^[[:space:]]*deb(-src)?[[:space:]]+(\\[[^]]*\\][[:space:]]+)?(https?|ftp)://"
      "|^[[:space:]]*URIs:[[:space:]]*(https?|ftp)://",
      std::regex::icase);
  return std::regex_search(line, mirror);
}

}  // namespace

// The patterns themselves, on lines as they stand in files of other
// projects, and on what is no mirror.
TEST(PackageMirror, TheCheckKnowsAMirrorWhenItSeesOne) {
  // Spelled in pieces, so that this file names no mirror itself.
  const std::string dot = ".";
  const std::string named[] = {
      "mirror=http://deb" + dot + "debian" + dot + "org/debian",
      "deb http://ftp" + dot + "de" + dot + "debian" + dot + "org/debian bookworm main",
      "deb [arch=amd64] https://mirror.example.net/" + std::string("debian bookworm main"),
      "URIs: http://mirror.example.net/pub/linux",
      "https://mirror.example.net/pub/" + std::string("debian-security/dists/"),
      "security" + dot + "debian" + dot + "org",
      "http://archive" + dot + "ubuntu" + dot + "com/ubuntu",
  };
  for (const std::string& line : named) EXPECT_TRUE(NamesAPackageMirror(line)) << line;
  const std::string none[] = {
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
      "On a fresh Debian machine (as root, or as a user with sudo)",
      "debootstrap --variant=minbase \"$suite\" \"$base.partial\" \"$mirror\"",
      "https://doi.org/10.1016/S0006-3495(00)76592-X",
  };
  for (const std::string& line : none) EXPECT_FALSE(NamesAPackageMirror(line)) << line;
}

TEST(PackageMirror, NoProjectFileNamesOne) {
  const std::vector<std::filesystem::path> files = ProjectFiles(SourceRoot());
  EXPECT_GT(files.size(), 500u);
  std::vector<std::string> found;
  for (const std::filesystem::path& file : files) {
    const std::string text = ReadWholeFile(file.string());
    if (text.find('\0') != std::string::npos) continue;  // no text
    // The regular expression only on the few lines that may hold a name.
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.find("://") == std::string::npos && line.find(".org") == std::string::npos &&
          line.find(".com") == std::string::npos)
        continue;
      if (NamesAPackageMirror(line))
        found.push_back(std::filesystem::relative(file, SourceRoot()).string() + ":" +
                        std::to_string(number) + ": " + line);
    }
  }
  for (const std::string& place : found)
    ADD_FAILURE() << place
                  << "\n  (a package mirror: CI takes it from the machine's apt configuration)";
}
