#pragma once
// Reading a whole input file without trusting its name: only a regular file
// is read, and only up to a size bound. A device (/dev/zero), a FIFO or a
// directory named where a data file is expected would otherwise be read
// without end, block for ever or fail deep inside a stream.

#include <cstddef>
#include <string>

enum class FileReadResult {
  Read,        // text holds the whole file
  CannotOpen,  // missing, or no permission
  NotRegular,  // a directory, device, FIFO or socket
  TooLarge,    // larger than the bound
  ReadFailed,  // an error while reading
};

// Reads the regular file at path into text (bytes as they are) when it
// holds at most maxBytes. Opening never blocks, also on a FIFO.
FileReadResult ReadBoundedRegularFile(const std::string& path, std::size_t maxBytes,
                                      std::string& text);

// A few words for the user on why the file was not read ("it is not a
// regular file", "it is larger than 8 MB"); empty for Read.
std::string FileReadProblem(FileReadResult result, std::size_t maxBytes);

// The largest settings file the program reads (its preference files hold a
// few hundred bytes).
inline constexpr std::size_t kLargestSettingsFile = std::size_t{1} << 20;

// Reads a file the program keeps its own settings in (the preference files
// of the configuration folder) through ReadBoundedRegularFile. False when
// nothing was read: quietly when nothing stands under the name; otherwise
// (a FIFO, a folder, a device or a link to one, a file beyond the bound, no
// permission) with one line on standard error naming the file, once per
// file and process, so that the program goes on with its defaults instead
// of waiting on a FIFO, aborting on a folder or reading a device without end.
bool ReadSettingsFile(const std::string& path, std::string& text);
