#pragma once
// The rotor speed course of the loaded run, so that the simulations follow
// the speed changes of the real run: a profile read from "speedsteps.txt" in
// the data folder, derived from the scans themselves, or made of a low-speed
// phase and full speed. The coupled profile is ScanDataSet.DataSpeedProfile;
// UsingSpeedSteps says that it has more than one step.

#include <memory>
#include <string>
#include <vector>

#include "data/CRotorSpeedProfile.h"
#include "data/ScanHeader.h"
#include "platform/Platform.h"

// How the scans a load couples came: a new set, or the list loaded before
// read again (within the multi-speed load, the scans it shifted for rotor
// stretch), of a set that had a course coupled or of one that had none.
enum class LoadOfScans { NewSet, Reload, ReloadOfACoupledSet };

// After a load, whose release of the set before ended that set's coupling
// (FreeDataSet): analyses the speeds of the loaded scans and couples
// "speedsteps.txt" of the folder when the speed varies or the file exists;
// a file that cannot be read or a profile that fails SpeedCourseProblem is
// reported and not coupled, its words kept in
// ScanDataSet.SpeedCourseRefused. While the multi-speed load commands load,
// a new set couples nothing (the command builds its course from the scans
// next); a reload of a set that had a course, the scans it shifted for
// rotor stretch, couples "speedsteps.txt" of their folder, the course
// rescaled with them, where they agree with it. Always lets the load go on
// (true).
bool CoupleSpeedStepsFile(platform::WindowHandle window, const std::string& drive,
                          const std::string& directory, LoadOfScans load = LoadOfScans::NewSet);
// The same after files were added, also during the multi-speed loads, and a
// series that needs the file and lacks it is coupled from the missing file
// without a word. Without "speedsteps.txt" in the added files' folder the
// course coupled before stays where it agrees with every scan, the added
// ones too (ScanTimesChanged, which otherwise uncouples it with a box).
bool CoupleSpeedStepsFileForAddedFiles(platform::WindowHandle window, const std::string& drive,
                                       const std::string& directory);

// Derives a profile from the scans' speeds, times and omega^2 t (ramps at
// acceleration, or deceleration, rpm/s; CourseOfTheScans) and couples it;
// only when it passes SpeedCourseProblem is it coupled and written to
// "speedsteps.txt" beside the temporary parameter file, closed by
// BuiltFromScansMark; else a box says why and ScanDataSet.SpeedCourseRefused
// keeps the words. A speedsteps.txt there that the program did not write is
// never written over: it is read and coupled where the scans agree with it,
// else refused with its words, and a box says it was kept. Returns
// UsingSpeedSteps; false
// without data or without variable speed. Rates that are not finite, an
// acceleration that is not positive or a deceleration of 0 derive nothing:
// false, and the coupled profile stays as it was.
bool SpeedStepsFromScans(float acceleration, float deceleration);
// The file SpeedStepsFromScans writes: "speedsteps.txt" in the folder of the
// temporary parameter file.
std::string DerivedSpeedStepsPath();

// The scans whose header speed or time the recorded omega^2 t contradicts,
// in every run of sedimentation data, at one speed or many: between two
// scans in time order, the growth of the recorded omega^2 t must be what
// the run gives over the same times, the coupled course of more than one
// step, or else a rotor at the scans' one header speed (two scans at
// different speeds without a course are not compared; the earliest scan
// may lie within the ramp from rest). Within the rounding of the written
// times (whole seconds) and omega^2 t (the digits its file wrote), a
// thousandth, and twice the measured offset (SpeedCourseProblem). The
// scan named is the one whose own record the others contradict, wherever
// it lies: a header speed no neighbour shares where the w^2t grew to a
// neighbour as at that neighbour's speed (the first scan, a phase's first
// or last, the last, as well as mid-phase), the fewest scans whose removal
// leaves the others agreeing; two scans of one cell recording one moment
// and one w^2t are both named; a block of several scans against several
// others, which the records cannot tell apart, is named with them as
// disagreeing. Each once, in words for the user that give its time and
// w^2t ("the scan file 00020.RA1 was recorded at 45000 rpm, but ... grew
// as at a mean 50000 rpm ..."). The scans named, alone or in a block, as
// indices of the loaded set, go to scans where given.
std::vector<std::string> SpeedsTheOmega2tContradicts(std::vector<int>* scans = nullptr);

// Couples "speedsteps.txt" of the earliest scan's folder when it agrees with
// the scans (and gives the scans their recorded times back); a file that
// cannot be read or that the scans contradict is reported, and the course
// coupled before stays. Returns UsingSpeedSteps.
bool LoadSpeedStepsForData();

// Why course cannot be the one the loaded scans were recorded under, in
// words for the user that call it name (its file's name when empty); empty
// when it can: every scan's time lies outside its ramps, every scan's speed
// lies within 10 rpm, or a thousandth and the measured offset, of its
// step's, and it gives every scan (the earliest included) the w^2t its
// header records, within the header's rounding (time in whole seconds,
// w^2t to the digits its file wrote: Omega2tRoundingOf), a thousandth, and
// twice the measured offset of w^2t. The measured offset is the largest
// fraction by which the scans' own w^2t show the rotor ran off the speed
// their headers record, phase by phase (up to 0.5 %; 0.07 % in a real
// run): a real rotor runs a little off
// its set speed, and its w^2t integrates the speed it ran, so a course at
// the set speeds and one at the real speeds both pass. A contradiction names the scan and both
// w^2t, and the speedsteps.txt lines of the course the scans' own times and
// w^2t record (CourseOfTheScans) where those lines give every scan its
// w^2t. Every course coupled to the data (read, built from the scans or
// proposed) passes this first; a refused one leaves its words in
// ScanDataSet.SpeedCourseRefused.
std::string SpeedCourseProblem(const CRotorSpeedProfile& course, const std::string& name);

// What a course that passes SpeedCourseProblem holds beyond the scans'
// headers, in words for the user; empty where nothing: for a course built
// from the scans that starts from rest or runs a phase off the set speed,
// each phase and how far it lies from the set speed ("at rest until t =
// 452 s, then 9998 rpm (0.03 % below the set 10000 rpm), ..."); for any
// course, the largest w^2t it gives a scan beyond the headers' rounding,
// and for a course not built from the scans the lines of the course the
// scans record where those come closer (never the course in use), or that
// none does.
// Coupling a course in the window shows it in a box; a batch run's report
// gives it among its warnings.
std::string SpeedCourseNote(const CRotorSpeedProfile& course);
// The speedsteps.txt lines ("0 0 280", "452 9998 280" ...) of the course
// the loaded scans' own times and w^2t record, in the words a refusal
// offers them with: that they give every scan its w^2t, or by how much at
// most they leave one beyond its header's rounding, measured by the test
// a run on them applies (SpeedCourseNote); empty where no such lines pass
// SpeedCourseProblem.
std::string TheScansCourseOffer();

// A course (the coupled one) with every step's speed corrected for rotor
// stretch as the shifted scans' speeds are (floor(rpm sqrt(rMid / (rMid -
// module (rpm/1000)^2))), module in cm per (1000 rpm)^2), as a new course:
// the given one stays, since it still describes the loaded scans. Not
// checked here: the shifted scans' w^2t follow from it, and
// RescaledCourseProblem then holds it against them.
std::unique_ptr<CRotorSpeedProfile> CourseRescaledForStretch(const CRotorSpeedProfile& coupled,
                                                             float rMid, float module);
// SpeedCourseProblem of a course rescaled for stretch against the headers
// the shifted scans are written with (written[1..NFILES], one per loaded
// scan), named after the coupled course; empty when they agree.
std::string RescaledCourseProblem(const CRotorSpeedProfile& rescaled, const ScanHeader* written);

// The duration (s) of a phase at lowSpeed (rpm) before the run went to the
// header's speed at acceleration (rpm/s), from the time the scan lost against
// its omega^2 t.
float RampTimeOffset(float lowSpeed, float acceleration, const ScanHeader& header);

// RampTimeOffset for the earliest loaded scan at the speed the rotor really
// ran until the header speed changed (PhaseRpm: the mean speed the w^2t
// its scans gained gives, where it tells it from the header speed); NaN
// without data.
float LowSpeedPhaseDuration(float lowSpeed, float acceleration);

// A phase of the run before the earliest scan's speed: Rpm from t = 0 until
// Duration, when the ramp to that speed begins.
struct LowSpeedPhase {
  float Rpm = 0.0f;
  float Duration = 0.0f;
};

// The course of the loaded scans in time order. Each run of scans at one
// header speed holds the speed the rotor really ran: the mean speed the
// w^2t they gained gives, where the headers' rounding tells it from the
// header speed and it lies within 0.5 % of it (else the header speed).
// After the phase (when given, at acceleration), or else from the earliest
// scan's w^2t: from t = 0 at the rate that gives it, where that rate is no
// slower than kSlowestRampAcceleration, else at rest until the rotor
// started at acceleration and reached it; then a step
// at each change of speed, its ramp (acceleration up, deceleration down,
// rpm/s) placed between the two scans around it so that the course gives
// the w^2t the rotor gained between them. Null without data. Not checked.
std::unique_ptr<CRotorSpeedProfile> CourseOfTheScans(float acceleration, float deceleration,
                                                     const LowSpeedPhase* phase);

// The correction proposed after a too slow acceleration: a phase at
// lowSpeed until lowSpeedDuration, then every speed the loaded scans record
// (CourseOfTheScans). Null, with problem saying why, when that course does
// not pass SpeedCourseProblem: a course that drops the later speeds of the
// scans is never proposed.
std::unique_ptr<CRotorSpeedProfile> ProposedLowSpeedCourse(float lowSpeedDuration, float lowSpeed,
                                                           float acceleration,
                                                           std::string& problem);
// Whether anything stands at path that is not a course the program built
// from the scans (a file closed by BuiltFromScansMark): a course of the
// user's, one that cannot be read, a link, a folder. A course the program
// makes never replaces it unless the user agreed.
bool UsersCourseStandsAt(const std::string& path);
// Where a course the program makes may find a user's course at its path.
enum class UsersCourse {
  Kept,                     // nothing is written over it
  ReplacedAsTheUserAgreed,  // the user was asked, with ReplacedCourseWords, and said yes
};
// What the user must be told before a course the program made is written
// to path, to be added to the question that asks them; empty where no
// course of the user's stands there.
std::string ReplacedCourseWords(const std::string& path);
// The one door through which a course the program made (built from the
// scans, proposed after a too slow acceleration, rescaled for rotor
// stretch) is written as a speed-steps file: never over a course of the
// user's (UsersCourseStandsAt) unless users says the user agreed, and
// whole or not at all (a file that cannot be written leaves what stood
// there). Empty when written; else why not, in words for the user (a file
// that could not be written has had its box), and the course keeps why
// (CRotorSpeedProfile::NotWrittenWhy) until it is written.
std::string WriteMadeCourse(CRotorSpeedProfile& course, const std::string& path, UsersCourse users);
// The proposal's course checked against the scans, written as speedsteps.txt
// in the earliest scan's folder through WriteMadeCourse (users: whether
// the user, asked with ReplacedCourseWords, agreed to replace a course of
// theirs there), and only once written coupled, as the user accepted it; a
// box says why where it is not. Returns UsingSpeedSteps.
bool CoupleProposedCourse(std::unique_ptr<CRotorSpeedProfile> course,
                          UsersCourse users = UsersCourse::Kept);
