#pragma once
// The installation folder and the paths derived from it. The installation
// folder is the folder of the executable. Three kinds of files hang off it:
// - files that ship with the program (help pages, sounds), read from the data
//   folder: the installation folder itself in a build tree, the installed
//   share folder (PREFIX/share/taluvo/ beside PREFIX/bin/) otherwise;
// - files the program writes (preferences, parameter files, reports, scratch
//   files), beside the executable unless moved into the user's own folders
//   (UseUserFolders); where one is missing, an installed copy in the data
//   folder stands in for it (ReadableCopy);
// - the user's own tables ("mofs.dat", the cosolute coefficient files), looked
//   for in the user's folder, beside the executable and in the data folder
//   (UserTablePath).
// Formed once at start-up and not changed afterwards (the folder of loaded
// data is kept elsewhere).

#include <array>
#include <string>

struct ProgramPathsRecord {
  std::string InstallationFolder;     // ends with '/' when set
  std::string DataFolder;             // the files that ship with the program; ends with '/'
  std::string UserFolder;             // where the user's own tables go; ends with '/'
  std::string PreferenceFile;         // "taluvoparams.ini"
  std::string LammPreferenceFile;     // "zedarozazururaro.ini"
  std::string TimeToEqParameterFile;  // "taluvosimappeqparams.ini"
  std::string SiblingProgram;         // "quorvel", the sibling analysis program
  std::string TempFolder;             // "temp/"
  std::string LastDataFolderFile;     // "taluvo.ini", holding the last data folder
  std::string MofsTable;              // "mofs.dat"
  std::string WormChainTable;         // "~WormChain_mofs.dat"
  // Base files of the eight event-sound classes, in the order of SoundClass:
  // error, info, question, fitdone, hi, bye, ok, beer.
  std::array<std::string, 8> SoundBaseFiles;
  std::string ViscosityTable;        // "viscosity.dat"
  std::string DensityTable;          // "density.dat"
  std::string SNonidTable;           // "snonid.dat"
  std::string DNonidTable;           // "dnonid.dat"
  std::string DistribFile;           // temp folder + "distrib.dat"
  std::string BoundaryFractsFile;    // temp folder + "ppBoundaryFracts.dat"
  std::string NonIdCtotTable;        // temp folder + "ppNonIdCtotTable.dat"
  std::string IntegrationRangeFile;  // "integratrangefile.txt"
  // Rewritten by the Levenberg-Marquardt fits with the fitted values, their
  // errors and the covariance rows.
  std::string FitReportFile;  // "mlfitreport.txt"
};

extern ProgramPathsRecord ProgramPaths;

// Sets the installation folder and forms every path derived from it (the
// data folder and the user's folder are the installation folder until
// UseDataFolder and UseUserFolders say otherwise).
void SetInstallationFolder(const std::string& folder);
// Reads the files that ship with the program (the sounds) from folder, which
// ends with '/'.
void UseDataFolder(const std::string& folder);
// The data folder of a program installed in installationFolder: that folder
// itself when it holds the help pages or the sounds (a build tree), else
// installationFolder + relativeDataFolder when that folder exists (an
// installed program: bin/ and share/taluvo/ side by side), else the
// installation folder. Ends with '/'.
std::string DataFolderOf(const std::string& installationFolder,
                         const std::string& relativeDataFolder);
// The file to read for one the program writes: writtenPath when anything
// stands under it (also a link or a FIFO, which the reader then skips),
// else a file of the same name in the data folder (defaults an
// administrator installed with the program), else writtenPath.
std::string ReadableCopy(const std::string& writtenPath);
// A table the user supplies, named without a folder ("mofs.dat"): the first
// that exists of the user's folder, the installation folder and the data
// folder; where none has it, the path in the user's folder (where to put it).
// A name with a folder stands as it is.
std::string UserTablePath(const std::string& name);
// Moves the files the program writes out of the installation folder, which
// an installed program cannot write: the preference and parameter files,
// the last data folder, the integration ranges and the fit report into
// configFolder, the scratch files into tempFolder (both end with '/').
// configFolder is also where the user's own tables are looked for first.
void UseUserFolders(const std::string& configFolder, const std::string& tempFolder);
// The installation folder of a program started as argv0: the folder of the
// executable, with '/' separators.
std::string InstallationFolderOf(const std::string& argv0);
