/*
 * Wraps the general file-name dialog for commands that need one path. Both public choosers go
 * through Choose, which turns the filter text into patterns and restores the window's dialog
 * record after the call. InDataFolder builds the proposed names, and AddCatalogued combines a
 * handler with its catalogue entry.
 */
#include "app/datacmds/SaveDialogs.h"

#include <vector>

#include "app/support/CommandTable.h"
#include "app/viewcmds/FileNameDialogs.h"
#include "app/support/TXLAWindow.h"
#include "data/FilePathParts.h"
#include "data/ScanDataSet.h"
#include "resources/CommandCatalogue.h"

namespace {

// Paths of up to 259 characters, as the save-name buffer holds.
constexpr std::size_t kPathCapacity = 260;

// "Name (*.a;*.b)" -> the description and its patterns.
platform::FileFilter FilterOf(const std::string& text) {
  platform::FileFilter f;
  f.description = text;
  // Searching from the end picks the last pair of parentheses, so a description may contain others
  // before it.
  const auto open = text.rfind('(');
  const auto close = text.rfind(')');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    const std::string inside = text.substr(open + 1, close - open - 1);
    std::size_t start = 0;
    // For "*.a;*.b" the first pass takes "*.a" and moves start to 4, and the second takes "*.b"
    // and stops. Empty pieces, as after a trailing semicolon, are dropped.
    while (start <= inside.size()) {
      const auto end = inside.find(';', start);
      const std::string p = inside.substr(start, end == std::string::npos ? end : end - start);
      if (!p.empty()) f.patterns.push_back(p);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  if (f.patterns.empty()) f.patterns.push_back("*.*");
  return f;
}

bool Choose(TXLAWindow& window, bool save, std::string& path, const std::string& title,
            const std::string& filter, const std::string& defaultExtension) {
  // The record is copied first and put back on cancel as well as on OK.
  const platform::FileDialogRequest kept = window.MainFileDialog;
  // "*" means that no default extension is passed on.
  const std::string extension = defaultExtension == "*" ? std::string() : defaultExtension;
  const bool ok =
      ChooseFileName(window, save, path, kPathCapacity, title, extension, {FilterOf(filter)});
  window.MainFileDialog = kept;
  return ok;
}

}  // namespace

bool ChooseSavePath(TXLAWindow& window, std::string& path, const std::string& title,
                    const std::string& filter, const std::string& defaultExtension) {
  return Choose(window, true, path, title, filter, defaultExtension);
}

bool ChooseOpenPath(TXLAWindow& window, std::string& path, const std::string& title,
                    const std::string& filter) {
  // An empty path starts the dialog in the data folder; a path that is given is kept.
  if (path.empty()) path = InDataFolder("");
  return Choose(window, false, path, title, filter, "*");
}

std::string InDataFolder(const std::string& name) {
  const std::string& folder = DataFileLocation.DataFolder;
  if (folder.empty()) return name;
  PathParts parts = SplitFolder(folder);
  // Only the name and extension are taken from the argument; the location comes from the data
  // folder.
  const PathParts file = SplitPath(name);
  parts.Name = file.Name;
  parts.Extension = file.Extension;
  return MergePath(parts);
}

void AddCatalogued(CommandTable& table, int id, CataloguedHandler handler) {
  // An id without a catalogue entry is still registered, with an empty name and no help.
  const CommandDescription* d = DescribeCommand(id);
  table.Add(id, handler, d != nullptr && d->answersHelp, d != nullptr ? d->handler : "");
}
