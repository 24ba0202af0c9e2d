#pragma once
// The header record of one radial scan: what its file's first two lines say,
// a few values derived from them, and the file's times at the moment it was
// read, so that a scan written back keeps the time stamps it came with.

#include <cstdint>
#include <string>
#include <string_view>

// A file time as the file system reports it (seconds and nanoseconds since
// the epoch).
struct FileTime {
  std::int64_t Seconds = 0;
  std::int64_t Nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

struct ScanHeader {
  std::string Description;  // line 1, filtered; at most 99 characters
  char DataType = 'R';      // R, W, I, V, P or F
  int Cell = 0;
  float Temperature = 0.0f;  // degrees Celsius
  float Rpm = 0.0f;
  double Time = 0.0;     // working scan time, s
  double Omega2t = 0.0;  // rad^2/s
  // Half a unit of the last digit the file wrote of Omega2t (rad^2/s), as
  // WrittenRounding reads it; 0 where the header came from no file.
  double Omega2tWrittenRounding = 0.0;
  float Wavelength = 0.0f;    // nm
  int ColumnCode = 0;         // 2 or more: the file carries a third column
  float FileMeniscus = 0.0f;  // number written before " - meniscus", 0 if none
  int PointCount = 0;
  int SpikesDropped = 0;            // points the spike filter dropped as the file was read
  double RecordedTime = 0.0;        // time as read; the writers write it
  double StampCorrectedTime = 0.0;  // time as read, rescaled by the time-stamp check
  double RampAcceleration = 0.0;    // rpm/s; 1e6 when none can be estimated
  double RampDuration = 0.0;        // s
  bool TimeStampChecked = false;
  // The creation time is recorded where the file system reports one; it
  // cannot be set again on this platform.
  FileTime CreationTime;
  FileTime LastAccessTime;
  FileTime LastWriteTime;
  int FileTimesValid = 0;  // 1 when the file times were obtained
  bool IsFluorescence = false;
  float PmtVoltage = 0.0f;
  int Gain = 0;
  int Range = 0;
};

// A recorded acceleration (RampAcceleration, rpm/s) too slow to be a ramp
// from rest at the start of the run: the scan lost more time against its
// omega^2 t than any real acceleration loses, so the rotor spent time at
// another speed (or at rest with the clock running) before. The simulations
// of a run without a speed profile refuse such a start.
inline constexpr double kSlowestRampAcceleration = 150.0;
inline constexpr double kNoRampAcceleration = 0.0001;
inline bool RampTooSlowForARunFromRest(double acceleration) {
  return kNoRampAcceleration < acceleration && acceleration < kSlowestRampAcceleration;
}

// What a decimal word's own digits leave open of its value: half a unit of
// its last significant digit ("1.2345E11": 5e6). Zeros at the end of the
// digits may be a writer's padding (an instrument that writes w^2t as
// "1.2900E11" knows it to four digits), so they count as significant only
// down to four significant digits. 0 for a word that is no decimal number.
double WrittenRounding(std::string_view word);
// How far a header's w^2t may lie from the one the rotor gained by the
// rounding of its digits: the rounding its file wrote, or where it came
// from no file five significant digits.
double Omega2tRoundingOf(const ScanHeader& header);

// The two tags that mark a checked time stamp in a description.
bool HasTimeStampTag(const std::string& description);
