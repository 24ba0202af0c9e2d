#pragma once
// Whether a file stands under a name, told the way a reader that needs the
// file must tell it: nothing there at all (the reader goes on without it),
// a regular file this process can open for reading, or something there
// that cannot be read. The last is never taken for the first: a course,
// table or saved analysis the account may not read, a link that leads
// nowhere or loops, a FIFO or a folder under the name are the user's
// mistake to be told of, not the absence of the file.

#include <string>

namespace platform {

enum class FileState {
  Absent,      // nothing stands under the name (ENOENT or ENOTDIR at the name itself)
  Readable,    // a regular file (or a link to one) that opens for reading
  Unreadable,  // something stands there that cannot be read as a file
};

struct FilePresence {
  FileState state = FileState::Absent;
  // For Unreadable, why, in words to put after the path in parentheses:
  // the system's reason ("Permission denied", "Too many levels of symbolic
  // links") or what stands there ("a symbolic link (to /x) that leads
  // nowhere", "a FIFO (named pipe), not a regular file").
  std::string why;
  // The system's error number where looking at the name or opening it
  // failed (ENOENT for a link that leads nowhere); 0 for a name that holds
  // something other than a regular file, and for the other states.
  int error = 0;

  bool Absent() const { return state == FileState::Absent; }
  bool Readable() const { return state == FileState::Readable; }
  // Something stands under the name, readable or not: the name is taken.
  bool Present() const { return state != FileState::Absent; }
};

// Looks at path without reading it: the name itself is looked at without
// following it (a link that leads nowhere, or to itself, is there), then
// what it leads to; a regular file is opened for reading (without blocking)
// and closed again at once. Nothing else is opened.
FilePresence PresenceOfFile(const std::string& path);

}  // namespace platform
