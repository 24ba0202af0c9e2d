#pragma once
// Lists of Lamm equations that share everything but s, D and the partial
// specific volume: one configured master solver describes grid and time
// numerics, rotor, scan times, solvent, optics and output radii; the list
// gives each equation's s[i] (S), D[i] (cm^2/s), vbar[i] (ml/g; null: the
// master's) and output rows outputs[i][scan][point]. All arrays are
// one-based, i = 1..count.
//
// The threaded runners solve the list on LammThreadCount worker threads (at
// least one), each taking its next equation from a shared counter (or, with
// LammListFixedShares, worker k the equations with i mod N + 1 = k), and give
// the same numbers as the sequential runner whatever the thread count and
// schedule. A
// failed equation stops its worker and the others before their next
// equation (through a flag of the list's own: the program-wide
// ComputationAbort is left to the user's stop, so that the caller tells the
// failure by the code returned); the runner reports each failed worker
// that did not say why itself in a box after all have exited, naming the
// equation's s and D and why (SolveFailureWords). Key presses are noticed between the
// starts and joins of the workers. Skipped equations leave their rows as
// they were. Every runner returns 0 or the code of a failed equation as
// Solve defines it, and never changes the master's set-up.

#include <cstdint>
#include <string>

class CLammIdeal;

// Why a solve failed, by the code CLammIdeal::Solve returned, in the words
// of the user's box.
std::string SolveFailureWords(std::int32_t code);

// Output rows that the list lends its workers instead of the caller's
// arrays: worker k writes each of its equations into rows of its own, and
// hands them over once the equation has ended. The runner calls
// PrepareWorkers on its own thread before any worker starts; RowsFor and
// EquationDone come from worker k alone for its k.
class LammListOutput {
 public:
  virtual ~LammListOutput() = default;
  // The list runs on workers 1..workerCount.
  virtual void PrepareWorkers(std::int32_t workerCount) = 0;
  // Zeroed whole rows [scan][point] for worker k's next equation.
  virtual float** RowsFor(std::int32_t worker) = 0;
  // Equation i of worker k has ended, solved or not: its rows hold what the
  // solver wrote.
  virtual void EquationDone(std::int32_t equation, std::int32_t worker) = 0;
};

std::int32_t CLRunMTList(CLammIdeal& master, std::int32_t count, const double* s, const double* D,
                         const double* vbar, float*** outputs, float* radii,
                         std::int32_t pointCount, float** scanRadii, std::int32_t* scanPointCounts);
// The same list writing into output rows lent by `output`.
std::int32_t CLRunMTListInto(CLammIdeal& master, std::int32_t count, const double* s,
                             const double* D, const double* vbar, LammListOutput& output,
                             float* radii, std::int32_t pointCount);
// One vbar for every equation.
std::int32_t CLRunMTListConst(CLammIdeal& master, std::int32_t count, const double* s,
                              const double* D, float vbar, float*** outputs, float* radii,
                              std::int32_t pointCount, float** scanRadii,
                              std::int32_t* scanPointCounts);
// Equation i starts from profiles[i][1..n] given at profileRadii[1..n].
std::int32_t CLRunMTListInitialProfiles(CLammIdeal& master, std::int32_t count, const double* s,
                                        const double* D, const double* vbar, float*** outputs,
                                        float* radii, std::int32_t pointCount, float** scanRadii,
                                        std::int32_t* scanPointCounts, std::int32_t n,
                                        const float* profileRadii, float** profiles);
std::int32_t CLRunMTListInitialProfilesConst(CLammIdeal& master, std::int32_t count,
                                             const double* s, const double* D, float vbar,
                                             float*** outputs, float* radii,
                                             std::int32_t pointCount, float** scanRadii,
                                             std::int32_t* scanPointCounts, std::int32_t n,
                                             const float* profileRadii, float** profiles);

// The same list solved on the calling thread, equation after equation; the
// copies poll the keyboard themselves.
std::int32_t RunLammListSequential(CLammIdeal& master, std::int32_t count, const double* s,
                                   const double* D, const double* vbar, float*** outputs,
                                   float* radii, std::int32_t pointCount, float** scanRadii,
                                   std::int32_t* scanPointCounts);
std::int32_t RunLammListSequentialConst(CLammIdeal& master, std::int32_t count, const double* s,
                                        const double* D, float vbar, float*** outputs, float* radii,
                                        std::int32_t pointCount, float** scanRadii,
                                        std::int32_t* scanPointCounts);
