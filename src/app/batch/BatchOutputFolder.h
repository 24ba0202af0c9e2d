#pragma once
// The output folder of a batch run, held for the run: a lock so that a
// second run into the same folder refuses instead of mixing its results with
// the first one's, the removal of an earlier run's results at the start (so
// that nothing stale can pass for this run's), and files written whole or
// not at all (a temporary name, flushed to disk, then renamed into place).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/BatchParameters.h"

namespace platform {
class ReplacingFile;
}

// The files a batch run writes into its output folder, the report last.
const std::vector<std::string>& BatchResultFileNames();
inline constexpr const char* BatchReportFileName = "ResultParameters.xml";

enum class OutputClaim {
  Claimed,  // the folder exists, is this run's, and holds no earlier results
  Refused,  // no usable folder (empty name, cannot be created); noted as a failure
  InUse,    // another run holds the folder: nothing may be written there
  // The folder is this run's, but an earlier run's result, report or flag
  // could not be removed (another account's in a shared folder): noted as a
  // failure; nothing may run, the failure report and flag go there.
  Blocked,
};

// Creates the output folder (with its parents), locks it for this process
// and removes the result files, the report and the flag file an earlier run
// left there (the flag file only when its path may serve as one; see
// FlagFilePathProblem). A failure is noted in BatchStatus. Claiming again releases the
// earlier claim first.
OutputClaim ClaimBatchOutputFolder(const CIniCustomPars& pars);
// Removes the result files, the report, the flag file and the partial files
// from the claimed output folder: a run that a signal ends leaves none of its
// own.
void RemoveBatchResultFiles(const CIniCustomPars& pars);
// Ends the claim (the lock is also released when the process ends, however).
void ReleaseBatchOutputFolder();
// While the folder is claimed, a file of it under a name that is none of
// the run's own results (BatchResultFileNames, the list of fitted scans,
// the flag file) is never replaced nor removed; the fitted scans are
// written only where nothing stands under their names. A file beside the
// scans that the run writes by design (the grid file, the saved analysis,
// the repaired copy of the rotor speed course) is named here once the scans
// are known, for an output folder that is also the folder of the scans.
void OwnBatchFileBesideTheScans(const std::string& path);
// For a name of the claimed folder that the run would write (a fitted
// scan): where a file stands there that the claim could not prove an
// earlier run of this account wrote, words naming it, why it is not
// proven and what to do; empty when the name is free or one of the run's
// own results.
std::string UnprovenFileInTheWay(const std::string& path);
// Every file of the claimed folder is written, replaced and removed
// through the folder claimed (its descriptor, kept from the claim), so
// that none goes where its path leads when the folder was renamed and
// something put in its place. Such a run fails: notes the failure, naming
// what stands at the path and where the folder claimed is, and returns
// true; false while the path still leads to the folder claimed.
bool NoteIfOutputFolderMoved(const CIniCustomPars& pars);
// True while another run holds the folder named by the last claim.
bool BatchOutputFolderInUse();
// True while this run holds its output folder.
bool BatchOutputFolderClaimed();
// For a run refused because another holds the folder: why its flag file
// may not be written (it is the holding run's, or that run does not say
// where its own is, or the path cannot serve as a flag); empty when the
// flag is this run's own.
std::string FlagOfTheHoldingRun(const CIniCustomPars& pars);
// Where path is another account's file in a shared folder (sticky, not
// this account's), where only the file's owner may remove or replace it:
// words saying so, and what this account can do (instead); else empty.
std::string OnlyItsOwnerMayRemove(const std::string& path, const std::string& instead);

// The path a name leads to, its links in the folders resolved: two names
// of one place have one key.
std::string SameFileKey(const std::filesystem::path& path);

// A file a batch run reads or writes by its own name, and what it is to
// the run ("the parameter file", "the grid file", ...).
struct BatchOwnFile {
  std::string path;
  std::string what;
  bool inOutputFolder = false;  // a result of the run, named in its output folder
};
// Every file a run reads or writes besides its flag: the parameter file,
// the output folder's result files, report, lock and list of fitted scans,
// and for an accepted record the scans, the files the load keeps beside
// them (FilesBesideListedScans: the grid file, the saved analysis, the
// rotor speed course and its repaired copy) and the fitted scans it may
// write. The run names its files where this list takes their names from.
std::vector<BatchOwnFile> BatchRunOwnFiles(const CIniCustomPars& pars);

// Why a path the run resolves and writes under (the output folder, the
// flag) cannot serve: its form from the root, which the checks resolve, is
// longer than BatchPlacingPathLength; key names it. Empty when it can.
std::string AbsolutePathProblem(const std::string& key, const std::string& path);

// Why the flag file's path cannot serve (it names a file of the run's own,
// BatchRunOwnFiles, or a folder; it is no plain file, see
// NotAPlainFileProblem; or it is too long to be resolved); empty when it
// can. A run whose flag cannot serve is refused before its claim: it leaves
// the output folder as it is.
std::string FlagFilePathProblem(const CIniCustomPars& pars);

// A path a batch run writes by its own name (the flag, the result files,
// the grid file beside the scans) must be free or a plain file: what it
// writes is renamed over the path, which would replace a device or a FIFO
// (as root even /dev/null), and a symbolic link is neither followed nor
// replaced (as the lock file's). The reason, beginning with "is", for a path
// that is something else; empty when the path is free or a plain file.
std::string NotAPlainFileProblem(const std::string& path);
// Why the output folder's path cannot serve: it names a file the run reads
// or writes outside it (BatchRunOwnFiles: a scan, the parameter file, a
// file the load keeps beside the scans such as the rotor speed course), or
// a folder beneath one. Made as a folder, it would stand where the run, and
// every later run on these scans, reads or writes that file. Empty when it
// can. A run whose folder cannot serve is refused before anything is made.
std::string OutputFolderPathProblem(const CIniCustomPars& pars);
// The first result file's name in the output folder that is no plain file,
// in words naming OutputResultsDirectory; empty when there is none.
std::string OutputFileNamesProblem(const CIniCustomPars& pars);
// The words of that refusal for one name and its NotAPlainFileProblem.
std::string ResultNameProblem(const CIniCustomPars& pars, const std::string& name,
                              const std::string& what);

// The fitted scans (SaveRadialScanFit) are named after the scans, which the
// next run into the folder need not share: a run lists the names it writes
// in this hidden file of the output folder first (mode 600), and once they
// are written, what identifies each file it wrote (device and inode, size,
// modification time and a checksum of the content). The claim removes a
// listed file only while all of these still match, it is a plain file of
// this account with one name and not a file the claiming run keeps (its
// parameter file, flag or scans); it obeys only a list that is a plain file
// of this account with one name that no other account may write, and none
// for a refused parameter file. Every file left is named on standard error.
inline constexpr const char* BatchFittedScanListName = ".taluvo-fitted-scans";
// Writes that list into folder (the output folder) before the fitted scans
// are written, noting what stands under each name; false when it could not
// be written.
bool NoteFittedScanNames(const std::string& folder, const std::vector<std::string>& names);
// After the fitted scans were written: writes the list again with the
// identity of each file this run wrote (a file that is new under its name,
// of this account). The paths of the listed names this run did not write.
std::vector<std::string> NoteFittedScansWritten();
// Brings every result file of this run in the output folder (the fitted
// scans and their list among them, the report not: it is synced as it is
// written) to the disk, so that after a power loss no result stands empty
// beside the flag. Why one could not be (the path and the system's words);
// empty when all were.
std::string SyncBatchResultFiles(const CIniCustomPars& pars);
// Brings the folder that holds path to the disk: the renames into it
// survive a power loss. The system's words when it could not; empty when
// it could.
std::string SyncFolderOf(const std::string& path);

// Writes text to path whole: into a fresh temporary beside it, flushed and
// synced to the disk, then renamed (platform/ReplacingFile.h). False, with no file at path changed,
// on any failure (a full disk among them).
bool WriteFileWhole(const std::string& path, const std::string& text);
// Replaces the contents of an existing regular file (never a link, never
// created, never a file with a second name: that other name's file would
// change too) where no file can be made beside it: a folder that cannot be
// written. The room for the text is taken first, so that a full disk or a
// file size limit leaves the file as it was. Replaced: the file holds text;
// Untouched: it is as it was; Cut: a write failed after the first byte (an
// error of the disk itself), and it holds neither.
enum class InPlace { Replaced, Untouched, Cut };
InPlace OverwriteInPlace(const std::string& path, const std::string& text);

// The flag's temporary, made at the claim with room kept for the flag's
// longest text (its handshake and a line saying why the run failed), so
// that a disk that fills while the run goes on still takes the flag;
// nullptr when there is none (not claimed, or it could not be made).
platform::ReplacingFile* FlagFileMadeAtTheClaim();
// The room a flag's text may need: its handshake, and a line naming the
// report and why the run failed.
std::size_t FlagFileRoom(const CIniCustomPars& pars);
