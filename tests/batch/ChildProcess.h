#pragma once
// What the batch tests need of the child runs they start: the end signals
// at their defaults when spawned, and the processor time used so far, for
// tests that act once a child has done a share of its work.

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

// The program starts with the end signals at their default actions,
// whatever the test inherited: a test started in the background by a shell
// without job control ignores SIGINT, and the program keeps an ignored
// signal ignored (as for nohup), so the tests of what a signal does would
// see none. `attributes` is initialised here.
inline void EndSignalsAtTheirDefaults(posix_spawnattr_t& attributes) {
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
}

// The processor time process pid has used so far, in clock ticks (user and
// system time); -1 when it is not known.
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
