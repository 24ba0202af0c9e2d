#pragma once
// A rotor speed program as the instrument ran it: a list of speed steps, each
// with the time at which it begins, the speed it aims at and the acceleration
// with which the rotor gets there. The profile reads and writes the
// speed-steps file, repairs ramps that run into the next step, checks loaded
// scans against the program, converts to and from instrument method rows and
// builds the speed-time polyline of the rotor speed plot.
//
// Step arrays are one-based: StepStart()[1..SpeedStepCount()], in the form the
// solver's speed schedule takes them.
//
// The ramp of step i begins at StepStart[i] and lasts |StepRpm[1] /
// StepAcceleration[1]| for the first step (from rest) and |(StepRpm[i] -
// StepRpm[i-1]) / StepAcceleration[i]| for the later ones. A consistent
// profile ends every ramp by the start of the next step.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ScanHeader.h"
#include "numerics/OneBasedArrays.h"

// The default name of a speed-steps file.
inline constexpr const char* SpeedStepsFileName = "speedsteps.txt";
// The line that closes a speed-steps file the program built from the scans
// itself, so that a later run or load never takes it for a course the user
// wrote. Last, after the steps, so that a reader that takes the numbers in
// sequence still finds every step before it.
inline constexpr const char* BuiltFromScansMark =
    "% built by taluvo from the scans' speeds and w^2t, not a course the user wrote";
// What a repaired course's copy adds to the name of the file it was read
// from ("speedsteps.txt_fixed").
inline constexpr const char* RepairedCopySuffix = "_fixed";
// The largest speed-steps file read (a course holds a few lines).
inline constexpr std::size_t kLargestSpeedStepsFile = std::size_t{1} << 20;

// Why a step's speed or acceleration, read from the word on the given line,
// cannot be taken, naming the line and the word with what to write
// instead; empty when it can. Both roads into a course, speedsteps.txt and
// instrument method rows, take their words through these: a speed below 0,
// or an acceleration of 0 (-0 too) or below, is refused on either.
std::string StepSpeedProblem(int line, std::string_view word, float rpm);
std::string StepRateProblem(int line, std::string_view word, float rate);

class CRotorSpeedProfile {
 public:
  CRotorSpeedProfile();
  ~CRotorSpeedProfile() = default;
  CRotorSpeedProfile(const CRotorSpeedProfile&) = delete;
  CRotorSpeedProfile& operator=(const CRotorSpeedProfile&) = delete;

  // Reads a speed-steps file (three numbers per line: start s, rpm, rpm/s),
  // repairs overlapping ramps and returns VariableSpeed(): a file with a
  // single good step gives false and keeps that step. Line ends CR LF, a
  // UTF-8 byte order mark, blank lines and BuiltFromScansMark are no
  // damage. A file that cannot be read, holds no step, or a word that is no
  // number, a line of other than three words or a zero or negative
  // acceleration leaves the profile empty, and ReadProblem() names the file,
  // line and word.
  bool LoadSpeedSteps(const std::string& path);
  // Whether the file at path is one the program built from the scans (it
  // holds BuiltFromScansMark); false for any other file or none.
  static bool FileBuiltFromScans(const std::string& path);
  // Why the last LoadSpeedSteps read no steps; empty after a good read.
  const std::string& ReadProblem() const { return readProblem_; }
  bool Reload();
  // LoadSpeedSteps, then, only when that gave true, the scan check.
  bool LoadAndCheck(const std::string& path, int scanCount, const ScanHeader* headers);
  // Writes one "%f\t%f\t%f" line per step; the profile takes the path as its
  // name.
  bool SaveSpeedSteps(const std::string& path);
  // Moves the start of every step that begins before the previous ramp ends
  // to that ramp's end. With fix, a repaired profile is noted for its copy
  // (KeepRepairedCopy); nothing is written. Returns whether the profile is
  // (now) consistent.
  bool RepairSpeedStepRamps(bool fix);
  // Once the repaired course is taken: saves it beside its file under the
  // file's name followed by RepairedCopySuffix, names the profile after the
  // copy and says so in a box. True when there was no repair to keep or the
  // copy was written; false (the box says why and what the repair moved,
  // the profile keeps its file's name and the copy stays pending) when it
  // could not be.
  bool KeepRepairedCopy();
  // A repair made in memory whose copy is not written (yet).
  bool RepairedCopyPending() const { return repairedCopyPending_; }
  // What the last read's repair moved, in words for the user ("step 3
  // (\"85000 20000 280\") began at t = 85000 s, before the ramp of step 2
  // ended at t = 90014.3 s: it now begins there"); empty where nothing.
  const std::string& RepairWords() const { return repairWords_; }
  // Checks the times and speeds of scans headers[1..scanCount] against the
  // steps.
  bool CheckScansAgainstSpeedSteps(int scanCount, const ScanHeader* headers);
  // The same without a message: the first scan (index into headers) that
  // fails the check, 0 when all pass, -1 without steps; timeFault says
  // whether its time lies in a ramp (else its speed is another). A scan's
  // speed may lie 10 rpm, or speedControl times its speed where that is
  // more, from its step's.
  int FirstScanOffTheSteps(int scanCount, const ScanHeader* headers, bool& timeFault,
                           double speedControl = 0.0) const;

  // Copies of the one-based arrays become the steps; no test of the values.
  // Returns VariableSpeed().
  bool SetSteps(int n, const float* starts, const float* rpms, const float* accelerations);
  // Steps, VariableSpeed, ScheduleMode, file name of other and whether
  // it was written; not the polyline.
  void CopyFrom(const CRotorSpeedProfile& other);
  // Releases the steps; the polyline stays.
  void Clear();
  // Speed of the last step; only for profiles with steps.
  float FinalSpeed() const;
  // Speeds corrected for rotor stretch, floor(rpm * sqrt(a / (a - b rpm^2
  // 1e-6))), then saved to path.
  bool RescaleSpeeds(float a, float b, const std::string& path);

  // The speed-time polyline of the rotor speed plot (2n + 1 points, the last
  // speed held for 600 s). Built once; the getters build it when missing.
  void BuildSpeedCourse();
  const float* SpeedCourseTimes();
  const float* SpeedCourseRpms();
  int SpeedCoursePointCount();

  // Instrument method rows (the "EQU" file of 100 rows and its
  // "MethodRows.txt" summary) written from, and read into, the steps.
  bool WriteEquMethodRows(const std::string& methodPath, float cycleSeconds, int temperature,
                          int finalScans, int maxScansPerStep, bool convertBack);
  // The method's scans between ramps take a scan cycle each: cycleSeconds
  // when the caller knows it, else asked where such scans exist. False,
  // with the steps as they were, when the method cannot be read or is
  // damaged (said in a box) or the question is cancelled.
  bool SpeedStepsFromEqu(const std::string& methodPath,
                         std::optional<float> cycleSeconds = std::nullopt);

  // Duration (s) of the ramp of step i, and the time at which it ends.
  float RampDuration(int i) const;
  float RampEnd(int i) const;
  // The earliest stored start of step i + 1 that lies at or after the end of
  // step i's ramp (the ramp end rounded up to a float where needed).
  float StartAfterRamp(int i) const;
  // The rotor speed (rpm) at time t: at rest before the first step; within a
  // step linear from the previous step's target (0 for the first) to the
  // step's own target over its ramp, then held.
  double RpmAt(double t) const;
  // The integral of omega^2 from 0 to t over that speed course (rad^2/s):
  // a binary search in the integrals kept at the course's knots (the starts
  // and ramp ends) and the piece up to t, whatever the number of steps.
  double Omega2tAt(double t) const;

  const std::string& FileName() const { return fileName_; }
  // Built by the program from the scans (SaveSpeedSteps then closes the file
  // with BuiltFromScansMark; LoadSpeedSteps sets it from the mark).
  bool BuiltFromScans() const { return builtFromScans_; }
  void SetBuiltFromScans(bool built) { builtFromScans_ = built; }
  void SetFileName(const std::string& path) { fileName_ = path; }
  // Why a course the program made could not be written to FileName()
  // (WriteMadeCourse, in the words its box gave); empty where it was
  // written, and for a course read from its file. What names the course's
  // file names none where this is set.
  const std::string& NotWrittenWhy() const { return notWrittenWhy_; }
  void SetNotWrittenWhy(const std::string& why) { notWrittenWhy_ = why; }
  // The text of the last message the profile showed.
  const std::string& Message() const { return message_; }
  // More than one step.
  bool VariableSpeed() const { return variableSpeed_; }
  int SpeedStepCount() const { return speedStepCount_; }
  const float* StepStart() const { return stepStart_.data(); }
  const float* StepRpm() const { return stepRpm_.data(); }
  const float* StepAcceleration() const { return stepAcceleration_.data(); }
  // Handed unchanged to the solver's speed schedule as its mode.
  int ScheduleMode() const { return scheduleMode_; }

 private:
  void AllocateSteps(int n);
  // Keeps the text as the last message and shows it in an error box.
  void ShowMessage(const std::string& text);
  // Writes the steps to path and takes it as the profile's name; why not,
  // in words for the user, empty when written.
  std::string WriteSteps(const std::string& path);
  // The ramp duration in double precision, for the speed course.
  double RampSeconds(int i) const;
  // Builds the table Omega2tAt looks up; every change of the steps calls it.
  void StepsChanged();
  // The speed (rpm) at t of step `step` (0: at rest), as RpmAt takes it.
  double RpmOfStep(int step, double t) const;

  std::string fileName_ = SpeedStepsFileName;
  std::string message_;
  std::string readProblem_;
  std::string notWrittenWhy_;
  bool builtFromScans_ = false;
  bool repairedCopyPending_ = false;
  std::string repairWords_;
  OneBasedArray<float> courseTimes_;
  OneBasedArray<float> courseRpms_;
  int coursePointCount_ = 0;
  bool variableSpeed_ = false;
  int speedStepCount_ = 0;
  OneBasedArray<float> stepStart_;
  OneBasedArray<float> stepRpm_;
  OneBasedArray<float> stepAcceleration_;
  int scheduleMode_ = 2;
  // The course's knots from 0 on in ascending order, the step that drives
  // the piece from each knot to the next (the last one's runs for ever) and
  // the integral of omega^2 (rpm^2 s) from 0 to each knot.
  std::vector<double> knots_;
  std::vector<int> pieceStep_;
  std::vector<double> knotIntegral_;
};
