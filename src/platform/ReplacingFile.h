#pragma once
// Files written whole or not at all, and never through what another account
// may have planted under a name.
//
// A file is written into a fresh temporary beside its final name (created
// with O_CREAT|O_EXCL|O_NOFOLLOW, so neither a link nor a FIFO standing
// under any name is ever opened) and renamed over the final name once every
// byte reached it. A final name that exists and is no plain file (a link, a
// FIFO, a device, a socket, a folder) is refused and left as it is.
//
// The temporaries are named "<folder>/.taluvo-partial-<final name>-<6 random
// letters>" (the final name cut short where the whole would be too long for
// the file system), so that whoever cleans up after a killed run finds them
// by their prefix.
//
// Modes: a new file gets 0666 less the umask, as fopen makes it; a file
// that is replaced keeps its permission bits (not a set-id bit), as
// rewriting it in place would. A plain file this process may not write is
// refused as fopen refuses it, although the folder would allow the rename.

#include <fcntl.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Writes text over an open file from its start, then cuts the file to the
// text's length: the blocks the file holds are used again, none is given
// back before the text stands (a full disk cannot cut it short where the
// room was there). `done` takes the bytes written. False when a write or
// the cut failed; errno says why.
bool WriteOverFromStart(int fd, std::string_view text, std::size_t& done);

// The prefix of every temporary name.
inline constexpr const char* kPartialFilePrefix = ".taluvo-partial-";

// What stands under path when it exists and is no plain file, in words ("a
// symbolic link (to /x)", "a FIFO (named pipe)", "a character device", "a
// folder" ...); empty when nothing stands there or a plain file does. Only
// the last part of the path is looked at, without following it.
std::string NonPlainFileKind(const std::string& path);

// A file as the system calls that take a folder reach it: the folder's
// descriptor (AT_FDCWD: the path is reached by its name) and the name in
// it, holding the descriptor open while it is in use.
struct FileAt {
  int folder = AT_FDCWD;
  std::string name;
  std::shared_ptr<const int> hold;
};

// One file being written. Open makes the temporary; the caller writes
// through Stream(); Commit flushes, closes and renames it into place.
// Destroyed (or failed) without a commit, the temporary is removed and
// the final name is untouched.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  explicit ReplacingFile(const std::string& path, bool sync = false) { Open(path, sync); }
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // sync: the data reach the disk before the rename (results that a caller
  // reads after a crash). False, with Why() saying why, when the final name
  // is refused or no temporary can be made.
  bool Open(const std::string& path, bool sync = false);
  explicit operator bool() const { return stream_ != nullptr; }
  std::FILE* Stream() const { return stream_; }
  // Writes text; false when it could not be written (also remembered, so
  // that Commit fails).
  bool Write(std::string_view text);
  // Flushes and closes the temporary, keeping it for PutInPlace: for a
  // file that must stand in place only after another was written.
  bool Finish();
  // Renames the finished temporary over the final name.
  bool PutInPlace();
  // Finish and PutInPlace. False on any failure: a write, the flush (a
  // full disk), the close, the final name turned into something else
  // meanwhile, or the rename.
  bool Commit();
  // Removes the temporary; the final name is untouched.
  void Abandon();
  // Dates the finished temporary now (it is put in place later).
  bool DateNow();
  // Keeps room for bytes on the disk for the open temporary (its length
  // unchanged), so that a Rewrite up to that length cannot meet a full
  // disk; false where the file system keeps none (the file is written all
  // the same, as far as the disk takes it).
  bool Reserve(std::size_t bytes);
  // Replaces the finished temporary's text, in place (in the room Reserve
  // kept: on a full disk no other file could be made), before PutInPlace.
  // False on any failure; the temporary is then abandoned.
  bool Rewrite(std::string_view text);
  // Gives the file other permission bits than Open chose.
  void SetMode(unsigned mode);

  const std::string& Path() const { return path_; }
  const std::string& TemporaryPath() const { return temporary_; }
  // Why the last step failed, in words to show after the path (the
  // system's message, or what stands under the final name).
  const std::string& Why() const { return why_; }

 private:
  bool Fail(std::string why);

  std::string path_;
  FileAt at_;
  std::string temporary_;
  // The temporary's name as at_.folder reaches it.
  std::string temporaryAt_;
  std::string why_;
  std::FILE* stream_ = nullptr;
  bool sync_ = false;
  bool failed_ = false;
  bool finished_ = false;
  bool keepMode_ = false;
  unsigned mode_ = 0;
};

// Writes text to path whole through a ReplacingFile. False on any failure,
// with *why (when given) saying why.
bool WriteFileReplacing(const std::string& path, std::string_view text, bool sync = false,
                        std::string* why = nullptr);

// Copies the plain file from (nothing else is read: a FIFO would never
// end) to the file to through a ReplacingFile; the copy takes the
// original's permission bits (a program stays a program). False on any
// failure, with *why saying why.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* why = nullptr);

// Opens path for appending (made when absent, 0666 less the umask), never
// through a link and never blocking on a FIFO: anything but a plain file is
// refused, with *why saying what stands there. nullptr when refused or it
// cannot be opened.
std::FILE* OpenPlainFileForAppend(const std::string& path, std::string* why = nullptr);

// Appends text to the log at path through OpenPlainFileForAppend, emptied
// first when startAnew (a new session). False when it is refused or the
// text could not be written.
bool AppendToLog(const std::string& path, std::string_view text, bool startAnew,
                 std::string* why = nullptr);

// Removes the temporaries this process holds open at the moment of the
// call; safe to call from a signal handler (it only calls unlinkat).
void RemoveOpenTemporaries();

// A folder whose files this process replaces only by the names it owns
// there (a batch run's output folder): while it is kept, a file written
// under any other name in it is put in place only where nothing stands
// under that name (the rename itself refuses to replace, so a file that
// appears meanwhile is not lost either), and such a file is never replaced.
// Keeping another folder ends the keeping of the first; the names it owns
// are given one by one (a path elsewhere is ignored).
//
// Whether a path lies in the kept folder is decided by what the system
// resolves, never by how the path is spelt: a path given to OwnFileName as
// it was resolved then (so that a link on its way changed later moves none
// of the owned files); any other by its folder part being the folder's path
// as it was kept, or leading (device and inode) to the folder kept. A
// relative path is resolved from the working folder of the keeping.
//
// descriptor (taken over, closed when the keeping ends; -1 for none) is
// the folder opened when it was claimed: every file of the folder is then
// written, replaced, looked at and removed through it (ReachFile), so that
// they go into the folder claimed even when its path comes to lead
// elsewhere (the folder renamed and a link or another folder put in its
// place), never into what stands there then.
void KeepFilesIn(const std::string& folder, int descriptor = -1);
void OwnFileName(const std::string& path);
void StopKeepingFiles();
// How the file at path is reached: through the kept folder's descriptor
// for a file of it (see above), else by its path.
FileAt ReachFile(const std::string& path);
// Words saying that the kept folder's path, resolved from the working
// folder of the keeping, no longer leads to the folder kept (it was
// renamed, removed or replaced): what stands at the path now,
// and where the folder kept is ("a symbolic link (to /b) stands at its
// path now; the folder itself is now at /a.old"); empty while it does, or no
// descriptor is kept.
std::string KeptFolderMoved();
// Why the file at path may not be replaced or removed: a file stands there,
// in the kept folder, under a name this process does not own ("a file
// stands under its name that this run did not write"); empty when nothing
// stands there, the name is owned (or a temporary's) or the folder is not
// kept.
std::string KeptFileInTheWay(const std::string& path);

}  // namespace platform
