#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/HeadlessBackend.h"

namespace {

std::vector<FuzzTarget>& Registry() {
  static std::vector<FuzzTarget> targets;
  return targets;
}

// A fresh folder of a name nobody else holds (another account's run may
// have left one of the same process id).
const std::string& ScratchPath() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "taluvo-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(pattern.c_str());
      std::abort();
    }
    return pattern;
  }();
  return path;
}

// Millions of runs leave no folders behind.
void RemoveScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchPath(), ignored);
}

}  // namespace

FuzzTargetRegistration::FuzzTargetRegistration(const char* name, FuzzFunction run) {
  Registry().push_back({name, run});
}

const std::vector<FuzzTarget>& FuzzTargets() {
  return Registry();
}

const std::string& FuzzScratchFolder() {
  static const std::string folder = [] {
    // Made first: the handler runs before the path's own end.
    const std::string& path = ScratchPath();
    std::atexit(&RemoveScratchFolder);
    return path + "/";
  }();
  return folder;
}

std::string FuzzInputFile(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
  const std::string path = FuzzScratchFolder() + fileName;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

void FreshHeadlessBackend() {
  platform::Install(std::make_unique<platform::HeadlessBackend>());
}
