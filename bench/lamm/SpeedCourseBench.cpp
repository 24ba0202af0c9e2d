// Cost of a Lamm solution of the standard experiment (bench/lamm/
// StandardExperiment.h) that follows a rotor speed course: three steps (up to
// 40,000 rpm, 50,000 from 3000 s, 45,000 from 9000 s), and a long course of
// 60,000 steps (up to 50,000 rpm, then a change between 50,000 and 49,990
// rpm every 0.25 s from 200 s on), such as a course written from a logged
// rotor speed. The time steps end at every step's start, so the long course
// takes some 60,000 of them; what each costs beyond the solution itself is
// finding the step in force.
//
// The counters give the solver's steps and a hash of every value of the
// solution (its two 32-bit halves, exact in a counter): a change in how the
// course is followed that changes a single bit of the result shows there.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "StandardExperiment.h"
#include "lamm/CLammIdeal.h"

namespace {

using namespace standard_experiment;

struct Course {
  std::vector<float> starts{0.0f}, rpms{0.0f}, accelerations{0.0f};  // one-based
  void Add(float start, float rpm, float acceleration) {
    starts.push_back(start);
    rpms.push_back(rpm);
    accelerations.push_back(acceleration);
  }
  int Steps() const { return static_cast<int>(starts.size()) - 1; }
};

Course CourseOfSteps(int steps) {
  Course c;
  if (steps == 3) {
    c.Add(0.0f, 40000.0f, 300.0f);
    c.Add(3000.0f, 50000.0f, 300.0f);
    c.Add(9000.0f, 45000.0f, 300.0f);
    return c;
  }
  c.Add(0.0f, 50000.0f, 300.0f);
  for (int k = 2; k <= steps; ++k)
    c.Add(200.0f + 0.25f * static_cast<float>(k - 2), k % 2 == 0 ? 49990.0f : 50000.0f, 300.0f);
  return c;
}

// FNV-1a over the bytes of every value of the solution.
std::uint64_t HashOfSolution(const Experiment& e) {
  std::uint64_t hash = 14695981039346656037ull;
  for (int k = 1; k <= kScans; ++k)
    for (int i = 1; i <= e.points; ++i) {
      unsigned char bytes[sizeof(float)];
      std::memcpy(bytes, &e.output[k][i], sizeof bytes);
      for (const unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
    }
  return hash;
}

void BM_SolveFollowingASpeedCourse(benchmark::State& state) {
  const Course course = CourseOfSteps(static_cast<int>(state.range(0)));
  Experiment e;
  CLammIdeal l;
  e.Configure(l, kSmallProtein, Numerics{});
  l.LoadSpeedSchedule(course.Steps(), course.starts.data(), course.rpms.data(),
                      course.accelerations.data(), 0);
  SolveEachIteration(state, l);
  const std::uint64_t hash = HashOfSolution(e);
  state.counters["hashHigh"] = static_cast<double>(hash >> 32);
  state.counters["hashLow"] = static_cast<double>(hash & 0xffffffffull);
}

BENCHMARK(BM_SolveFollowingASpeedCourse)
    ->Arg(3)
    ->Arg(60000)
    ->ArgName("courseSteps")
    ->Unit(benchmark::kMillisecond);

}  // namespace
