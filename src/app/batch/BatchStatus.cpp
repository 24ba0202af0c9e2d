/*
 * Keeps one program-wide record of how a batch run went: notes go to standard error and the log
 * first, then into the record that gives the exit code.
 */
#include "app/batch/BatchStatus.h"

#include <cstdio>

#include "state/LoadOptions.h"

BatchStatusRecord BatchStatus;

void NoteBatchFailure(BatchExitCode code, const std::string& reason) {
  const std::string line = "taluvo batch: " + reason + "\n";
  std::fputs(line.c_str(), stderr);
  DebugLog(nullptr, line);
  // Tested only after the output above, so a later failure is still told while the first keeps its
  // code and reason.
  if (BatchStatus.Failed() || code == BatchExitCode::Success) return;
  BatchStatus.Code = code;
  BatchStatus.Reason = reason;
}

void NoteBatchSettingChange(const std::string& key, const std::string& fileValue,
                            const std::string& used, const std::string& why) {
  const std::string change =
      key + " " + fileValue + " of the parameter file was changed to " + used + ": " + why;
  const std::string line = "taluvo batch: " + change + "\n";
  std::fputs(line.c_str(), stderr);
  DebugLog(nullptr, line);
  BatchStatus.SettingChanges.push_back(change);
}

void ResetBatchStatus() {
  // A fresh record also drops the setting changes, warnings and kept fit texts.
  BatchStatus = BatchStatusRecord{};
}

int BatchExitCodeValue() {
  return static_cast<int>(BatchStatus.Code);
}
