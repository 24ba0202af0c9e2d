#pragma once
// The program run as another account (the tests as root switch to it with
// setpriv): the build tree may lie in a folder only the tester enters
// (root's home is private), so the other account runs a copy of the
// program, with the help pages and sounds it finds beside itself, from the
// scratch folder, which it owns from then on.

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#ifdef TALUVO_PROGRAM

inline constexpr const char* kSetprivProgram = "/usr/bin/setpriv";

// Sets program to the copy and account to other; false, changing neither,
// when the test cannot switch accounts (only root can, and only with
// setpriv) or the folder cannot be handed over.
inline bool SwitchToAccount(const std::filesystem::path& work, uid_t other, std::string& program,
                            uid_t& account) {
  namespace fs = std::filesystem;
  if (::geteuid() != 0 || ::access(kSetprivProgram, X_OK) != 0) return false;
  const fs::path built = TALUVO_PROGRAM;
  const fs::path copy = work / "program";
  std::error_code ec;
  fs::create_directories(copy, ec);
  fs::copy_file(built, copy / built.filename(), ec);
  for (const char* beside : {"help", "sounds"})
    if (!ec && fs::exists(built.parent_path() / beside))
      fs::copy(built.parent_path() / beside, copy / beside, fs::copy_options::recursive, ec);
  if (ec) {
    ADD_FAILURE() << "the program could not be copied for another account: " << ec.message();
    return false;
  }
  for (const auto& entry : fs::recursive_directory_iterator(work))
    if (::lchown(entry.path().c_str(), other, other) != 0) return false;
  if (::chown(work.c_str(), other, other) != 0) return false;
  program = (copy / built.filename()).string();
  account = other;
  return true;
}

#endif
