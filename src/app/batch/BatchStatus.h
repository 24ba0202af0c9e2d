#pragma once
// How a batch run ended, for the callers that automate it: the program's
// exit code and the reason the report and standard error give. The first
// failure of a run is the one reported; later ones follow from it.

#include <cstdint>
#include <string>
#include <vector>

#include "state/ModelSelection.h"

// The exit codes of a batch run. 0 only when the analysis ran and every
// result file was written.
enum class BatchExitCode : int {
  Success = 0,
  NoDisplay = 1,             // no batch run and no display for the window
  ParameterFileRefused = 2,  // the parameter file is unreadable or holds a bad value
  DataNotLoaded = 3,         // a listed scan file could not be loaded
  AnalysisFailed = 4,        // the run or fit gave no valid result
  ResultsNotWritten = 5,     // an output folder or result file could not be written
  CannotStayOpen = 6,        // no AutoExit, but no display to stay open on
  OutOfMemory = 7,           // an allocation failed
  FitNotConverged = 8,       // the fit ended without reaching a minimum (results written)
  FitImpossible = 9,         // the fit ended at values no sample can have (results written)
  TerminatedBySignal = 10,   // an end signal ended the run (its results removed)
};

struct BatchStatusRecord {
  BatchExitCode Code = BatchExitCode::Success;
  std::string Reason;  // empty on success
  // Which rotor speed profile the run's simulations followed, for the report.
  std::string SpeedProfile;
  // Where that profile came from: "none", "speedsteps file" or "built from
  // the scans"; empty before the scans were looked at.
  std::string SpeedProfileSource;
  // Each setting the run used with another value than the parameter file
  // gave, one text per change naming the key, the file's value, the value
  // used and why; for the report.
  std::vector<std::string> SettingChanges;
  // The largest s of a log-spaced grid whose last point lies beyond Smax:
  // the Smax the run used, for the report; 0 when the run used Smax.
  float SmaxUsed = 0.0f;
  // What the scans say against themselves that the run went on with (a
  // header speed that the recorded w^2t contradicts), one text each; for
  // standard error and the report.
  std::vector<std::string> ScanWarnings;
  // The files beside the scans (the grid file, the saved analysis) that the
  // run should have written and could not, one text each naming the file
  // and what stands there now; for standard error and the report.
  std::vector<std::string> SideFileWarnings;
  // Questions of the analysis that a batch run answered for nobody, as
  // "[caption] text -> answer"; for the report.
  std::vector<std::string> UnattendedAnswers;
  // The fitted scans of an earlier run that the claim of the output folder
  // removed through that run's list, by their paths; for the report.
  std::vector<std::string> RemovedFittedScans;
  // Set once the results step at Exit wrote every result file, the report
  // and the flag (WriteBatchResultsAndExit): exit code 0 says so, and a run
  // that ends without it does not end with 0.
  bool ResultsWritten = false;
  // What the report says of the last fit (its FitConvergence and the rest,
  // and its FittingStepsText), kept before a command in the window that may
  // replace the fit's outcome with its own (a Run after it): the result
  // shown is then the Run's, and the fit's end stays told. Empty when no
  // fit came before. They are told only while the fit's model kind and data
  // (their generation) are still those shown: a Run after other data were
  // loaded, scans added or removed, or another model chosen computed what
  // the fit never reached, and the fit's convergence is no word on it.
  std::string FitElementsKept;
  std::string FitStepsTextKept;
  ModelKind FitKeptKind = ModelKind::NoModel;
  std::uint64_t FitKeptDataGeneration = 0;
  bool Failed() const { return Code != BatchExitCode::Success; }
};

extern BatchStatusRecord BatchStatus;

// Records a failure unless one is recorded already, and tells it on standard
// error and in the diagnostics log (never in a box that could wait for a
// person).
void NoteBatchFailure(BatchExitCode code, const std::string& reason);
// Records that the run used another value for a key than the parameter
// file gave, and tells it on standard error: "taluvo batch: <key> <file's
// value> of the parameter file was changed to <used>: <why>". The run goes on.
void NoteBatchSettingChange(const std::string& key, const std::string& fileValue,
                            const std::string& used, const std::string& why);
// Back to success, for a new run (and for tests).
void ResetBatchStatus();
int BatchExitCodeValue();
