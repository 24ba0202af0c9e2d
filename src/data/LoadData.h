#pragma once
// Loading a data set. Each loader replaces the program-wide data set as a
// whole (AddMoreFiles grows it): it reads every file, orders the scans by
// time, couples a rotor speed profile, sets the run's temperature, chooses
// meniscus, bottom and fit limits where none are set, builds the common grid
// and the fit indices, sets the defaults that depend on the kind of data and
// rebuilds the plots. Every file is read before the loaded set is touched:
// a file that cannot be read is reported with its path and the reader's
// reason, naming its line and word (caption "LOAD ERROR"), and the set
// loaded before, its model and fit stay as they were.
//
// A file selection has the form of the open-file dialog's multiple
// selection: either one full path, or a folder followed by file names (with
// extensions) in that folder.

#include <string>
#include <vector>

#include "platform/Platform.h"

using FileSelection = std::vector<std::string>;

// Loads every ListStep-th file of the selection (at most 1000). A single file
// outside the equilibrium data mode asks whether to switch to it. Offers the
// folder's previous analysis, checks the temperatures and the time stamps.
// True when the files replaced the loaded set; false when none were chosen
// or the load was refused (the set loaded before then stays).
bool LoadAllData(platform::WindowHandle window, const FileSelection& selection);

// Loads the files of FileNameList and shows them without running the model.
// True when they replaced the loaded set; after a refusal the set loaded
// before stays, and FileNameList names its files again.
bool LoadFromList(platform::WindowHandle window);

// Loads the files of FileNameList and runs the current model on them; true
// as for LoadFromList.
bool ReloadFromList(platform::WindowHandle window);

// Appends the selected files to the loaded set (loads them when no data are
// loaded). Files of another kind than the loaded scans (a scan's kind is
// that of its type letter: absorbance, intensity, interference or
// fluorescence; or correlation functions), and any file while correlation
// functions are loaded, are refused first in one box naming them, and
// nothing changes. Every file that cannot be read is reported; when any
// failed, nothing changes either.
void AddMoreFiles(platform::WindowHandle window, const FileSelection& selection);
