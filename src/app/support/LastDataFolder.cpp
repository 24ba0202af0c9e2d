#include "app/support/LastDataFolder.h"

#include "state/ProgramPaths.h"
#include "data/FilePathParts.h"
#include "platform/BoundedFileRead.h"
#include "platform/ReplacingFile.h"

void WriteLastDataFolder(TXLAWindow&, const std::string& path) {
  // The whole path names the folder: a folder name with a dot in it must
  // not lose its "extension".
  std::string folder = WithForwardSlashes(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder != "/") folder += '/';
  platform::WriteFileReplacing(ProgramPaths.LastDataFolderFile, folder);
}

void ReadLastDataFolder(TXLAWindow&, std::string& destination) {
  std::string text;
  if (!ReadSettingsFile(ProgramPaths.LastDataFolderFile, text)) return;
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.erase(end);
  text = WithForwardSlashes(text);
  const std::size_t slash = text.rfind('/');
  destination = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}
