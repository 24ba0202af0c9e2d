#pragma once
// Synthetic scans whose headers carry the numbers of a real instrument run
// at 10,000, 14,000 and 20,000 rpm: its first scan was recorded at t =
// 3501 s with w^2t = 3.3160e9 ("R 2 20.0 10000 0003501 3.3160E09 280 32"),
// 477 s later than a rotor started from rest at t = 0 gives that w^2t. The
// course the headers describe is a rotor at rest until 453 s, then 10,000
// rpm, 14,000 rpm from 86,008 s and 20,000 rpm from 132,297 s (280 rpm/s).
// The radial data are a plain boundary; only the headers matter here.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ReferenceLamm.h"

namespace speed_course_run {

// A step of a rotor speed course: from its start the rotor ramps linearly at
// rate from the speed before (0 for the first) to rpm, then holds it.
struct CourseStep {
  double start, rpm, rate;
};

// The course the real run's headers describe.
inline const std::vector<CourseStep> kHeadersCourse = {
    {0, 0, 280}, {453, 10000, 280}, {86008, 14000, 280}, {132297, 20000, 280}};

// The integral of omega^2 from 0 to t over a course, in closed form step by
// step (rad^2/s).
inline double Omega2tOn(const std::vector<CourseStep>& course, double t) {
  const double k = 3.14159265358979323846 / 30.0;
  double total = 0.0, from = 0.0;
  for (std::size_t i = 0; i < course.size(); ++i) {
    const double begin = course[i].start;
    const double end = i + 1 < course.size() ? course[i + 1].start : 1e300;
    if (t <= begin) break;
    const double b = course[i].rpm >= from ? course[i].rate : -course[i].rate;
    const double ramp = std::min((course[i].rpm - from) / b, end - begin);
    const double in = std::min(t - begin, ramp);
    total += from * from * in + from * b * in * in + b * b * in * in * in / 3.0;
    const double held = std::min(t, end) - begin - ramp;
    if (held > 0.0) total += course[i].rpm * course[i].rpm * held;
    from = course[i].rpm;
  }
  return total * k * k;
}

// The scans' times on the headers' clock and speeds; the first is the real
// run's first scan.
struct RunScan {
  double time, rpm;
};
inline const std::vector<RunScan> kRunScans = {{3501, 10000},  {40000, 10000},  {80000, 10000},
                                               {95000, 14000}, {125000, 14000}, {140000, 20000},
                                               {160000, 20000}};

// The headers' w^2t as the instrument writes it: four significant digits
// and a zero, "3.3160E09".
inline std::string InstrumentNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.3E", value);
  std::string s = text;
  s.insert(s.find('E'), "0");
  if (const std::size_t plus = s.find("E+"); plus != std::string::npos) s.erase(plus + 1, 1);
  return s;
}

// Writes scan number k + 1 as 00001.RA2 ... into folder: its description,
// its header line and points + 1 radii from 5.9 cm a step apart, holding a
// boundary that moves out slowly with the scan's time; returns its path.
inline std::string WriteRunScan(const std::filesystem::path& folder, std::size_t k,
                                const std::string& description, const std::string& header,
                                int points, double step, double time,
                                const std::vector<double>* signal = nullptr) {
  char name[40];
  std::snprintf(name, sizeof name, "%05zu.RA2", k + 1);
  std::string text = description + "\n" + header + "\n";
  for (int i = 0; i <= points; ++i) {
    const double r = 5.9 + step * i;
    char line[80];
    const double value = signal != nullptr
                             ? (*signal)[static_cast<std::size_t>(i)]
                             : 0.4 * (1.0 + std::tanh((r - 6.3 - 1e-6 * time) / 0.05));
    std::snprintf(line, sizeof line, "%.4f %.5E %.5E\n", r, value, 0.005);
    text += line;
  }
  const std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// How late the run started against a rotor started from rest at t = 0.
enum class Start { FromRest, Late };

// Writes the scans 00001.RA2 ... into folder, those at 10,000 rpm alone or
// all three speeds, and returns their paths. Late: the real headers (the
// first one literally). FromRest: every time 453 s earlier, as a rotor
// started from rest at t = 0 records the same w^2t.
inline std::vector<std::string> WriteSpeedCourseRun(const std::filesystem::path& folder,
                                                    bool threeSpeeds, Start start) {
  std::filesystem::create_directories(folder);
  const double shift = start == Start::Late ? 0.0 : 453.0;
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < kRunScans.size(); ++k) {
    const RunScan& s = kRunScans[k];
    if (!threeSpeeds && s.rpm != 10000) continue;
    char header[120];
    // The first scan's w^2t is the real header's; the course gives 3.3164e9.
    const double w2t = k == 0 ? 3.3160e9 : Omega2tOn(kHeadersCourse, s.time);
    std::snprintf(header, sizeof header, "R 2 20.0 %.0f %07.0f %s 280 32", s.rpm, s.time - shift,
                  InstrumentNumber(w2t).c_str());
    paths.push_back(
        WriteRunScan(folder, k, "synthetic scan of a three-speed run", header, 130, 0.01, s.time));
  }
  return paths;
}

// The same run as the rotor really ran it: the headers record the set
// speeds 10,000, 14,000 and 20,000 rpm, while the rotor ran 0.03, 0.07 and
// 0.05 % below them (9997.5, 13,989.9 and 19,990.1 rpm, as the real scans'
// w^2t growth over each phase gives), at rest until 452 s, and their w^2t
// integrates the real speed.
inline const std::vector<CourseStep> kRealCourse = {
    {0, 0, 280}, {452, 9997.5, 280}, {86008, 13989.9, 280}, {132297, 19990.1, 280}};

// Its 44 scans over 168,000 s, times in whole seconds: 21 at 10,000 rpm,
// 12 at 14,000 rpm and 11 at 20,000 rpm.
inline std::vector<RunScan> RealRunScans() {
  std::vector<RunScan> scans;
  for (int k = 0; k < 21; ++k) scans.push_back({3501.0 + 4000.0 * k, 10000});
  for (int k = 0; k < 12; ++k) scans.push_back({87000.0 + 4000.0 * k, 14000});
  for (int k = 0; k < 11; ++k) scans.push_back({133500.0 + 3450.0 * k, 20000});
  return scans;
}

// One sedimenting species in the real run's cell: its s (seconds) and D
// (cm^2/s), a loading of 1 between the meniscus and the bottom.
struct RunSpecies {
  double S, D;
  double Meniscus = 5.95, Bottom = 7.2;
};

// The real run's radii: points + 1 from 5.9 cm, step apart.
inline constexpr int kRealRunPoints = 30;
inline constexpr double kRealRunStep = 0.04;

// Writes the real run's scans 00001.RA2 ... into folder (those at 10,000 rpm
// alone, or all 44), each of a few radial points so that a c(s) of them is
// cheap, and returns their paths. With a species, each scan holds its
// concentration as the rotor ran the real course (the reference Lamm
// solver, which follows the course, on a grid far finer than a fit's);
// else a plain boundary.
inline std::vector<std::string> WriteRealSpeedRun(const std::filesystem::path& folder,
                                                  bool threeSpeeds,
                                                  const RunSpecies* species = nullptr) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  const std::vector<RunScan> scans = RealRunScans();
  std::vector<std::vector<double>> signal;
  if (species != nullptr) {
    reference_lamm::Cell cell;
    cell.Meniscus = species->Meniscus;
    cell.Bottom = species->Bottom;
    reference_lamm::Course course;
    for (const CourseStep& step : kRealCourse) course.push_back({step.start, step.rpm, step.rate});
    std::vector<double> times, radii;
    for (const RunScan& scan : scans) times.push_back(scan.time);
    for (int i = 0; i <= kRealRunPoints; ++i) radii.push_back(5.9 + kRealRunStep * i);
    // Boundaries spread over tenths of a cm: 200 intervals, extrapolated
    // with 400, and steps to 1e-5 of the loading stay within 1e-5 of the
    // converged solution, beyond the headers' five digits.
    reference_lamm::Numerics numerics;
    numerics.Intervals = 200;
    numerics.StepError = 1e-5;
    signal = reference_lamm::Signal(cell, {{species->S, species->D, 1.0}}, times, radii, numerics,
                                    course);
  }
  for (std::size_t k = 0; k < scans.size(); ++k) {
    const RunScan& s = scans[k];
    if (!threeSpeeds && s.rpm != 10000) continue;
    char header[120];
    std::snprintf(header, sizeof header, "R 2 20.0 %.0f %07.0f %s 280 32", s.rpm, s.time,
                  InstrumentNumber(Omega2tOn(kRealCourse, s.time)).c_str());
    paths.push_back(WriteRunScan(folder, k, "synthetic scan of a three-speed run at real speeds",
                                 header, kRealRunPoints, kRealRunStep, s.time,
                                 signal.empty() ? nullptr : &signal[k]));
  }
  return paths;
}

}  // namespace speed_course_run
