#pragma once
// The processor time another process has used so far, read from /proc, for
// tests that act once a child run has done a share of its work.

#include <sys/types.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

// In clock ticks (user and system time); -1 when it is not known.
inline long ProcessorTicksOf(pid_t pid) {
  const std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may hold blanks: the fields are counted after it.
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(text.substr(end + 1));
  std::vector<std::string> words{std::istream_iterator<std::string>(fields),
                                 std::istream_iterator<std::string>()};
  // After the name: state is field 3, user time 14 and system time 15.
  if (words.size() < 13) return -1;
  return std::stol(words[11]) + std::stol(words[12]);
}
