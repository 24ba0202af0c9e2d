#pragma once
// The state of the realtime update of files (RealtimeUpdate.h): whether it
// runs, the files found so far and a distribution range to apply again after
// each reload. The plot tools read and set it too, so it sits below them.

#include <ctime>
#include <string>
#include <vector>

struct RealtimeStateRecord {
  bool Active = false;
  bool StopRequested = false;
  bool TimerHandlingOff = false;
  // A tick is running: its boxes and reloads must not be entered again by
  // the next tick or a key.
  bool InTick = false;
  std::vector<std::string> FilePaths;  // 1..kRealtimeHighestNumber, entry 0 unused
  int FirstNumber = 0;
  int Count = 0;  // number of the last file found
  int Size = 0;   // count at the previous poll
  int FilesPerLoad = 20;
  bool RangeChanged = false;
  bool NoAutoAdjust = false;
  bool TemperatureWarned = false;
  bool RescalePending = false;
  float RescaleX1 = 0.0f, RescaleX2 = 0.0f;
  bool KeepGoing = false;
  bool AllCells = false;
  // Whether the scan under the mouse was named before the mode began: the
  // mode names it while it runs, and its end gives the setting back, since
  // no menu command can switch it on again.
  bool ScanPickingBefore = true;
  std::time_t LastChange = 0;
  std::string StatusLine1, StatusLine2;
  // The last distribution-range adjustment.
  float TotalArea = 0.0f, TailArea = 0.0f, TailRatio = 0.0f, NewSmax = 0.0f;
};

extern RealtimeStateRecord RealtimeState;
