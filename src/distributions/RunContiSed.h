#pragma once
// One evaluation of a continuous distribution model for the loaded scans:
// grid, conversion of every grid point into a species (s, D, M), kernel of
// Lamm solutions, normal equations with the systematic noise eliminated,
// regularisation scaled to a confidence level, non-negative amplitudes, and
// the stored distribution with its best-fit signal. The Run command, every
// evaluation of a distribution fit, the base fit of a Monte Carlo analysis
// and synthetic-data generation all go through it, with different run-control
// flags (DistributionRunFlags).
//
// Runs on the user-interface thread; the Lamm equations of the kernel and the
// normal equations run in worker threads that it starts and joins.

#include <functional>
#include <vector>

#include "state/LammSolverSettings.h"
#include "state/ModelSelection.h"
#include "platform/Platform.h"

// How a run ended.
enum class ContiRunOutcome {
  Stored,       // solved and, outside a search, stored
  Solved,       // solved inside a search (nothing stored)
  Simulated,    // model signal computed from the distribution in DistValues
  Interrupted,  // a key press stopped the kernel or the normal equations
  Refused,      // a message said why the model or data cannot be run
  Silent,       // nothing to do (no scans) or the work arrays are missing
};

// Kernel routines of models that other engines compute: light-scattering
// correlation functions, equilibrium exponentials, the non-ideal c(s)
// species. A model whose kernel routine is not installed is refused with a
// message before anything is computed.
struct ContiKernelServicesRecord {
  // Fills kernel column CurrentGridIndex for all scans.
  std::function<void(double D)> DlsKernel;
  std::function<void(double D)> DlsKernelColumn;
  std::function<void(double buoyantMass)> EqExponentialKernel;
  // Fills all kernel columns of the non-ideal c(s) model; false, its
  // message shown, when no kernel could be computed.
  std::function<bool(platform::WindowHandle, int n, const double* s, const double* D,
                     const double* vbar)>
      RunNonidcofsSedList;
  // Applies or removes the nonlinear-detection transform of the signals
  // (true: work on the transformed data; false: the user's view).
  std::function<void(bool)> ApplyNonlinearDetection;
  // With nonlinear detection on: brings the model just computed into both
  // forms and gives the rmsd of the data as measured (true); false when
  // detection is off, and the fit keeps its own rmsd.
  std::function<bool(float& rmsd)> NonlinearDetectionRmsd;
  // Light-scattering data: whether scan 1 holds the field autocorrelation
  // g(1); and every scan turned from g(2) - 1 into g(1), the data plots
  // rebuilt.
  std::function<bool()> DataAreFieldAcf;
  std::function<void(platform::WindowHandle)> ConvertToFieldAcf;
};

extern ContiKernelServicesRecord ContiKernelServices;

// Computes one distribution of the current continuous model.
ContiRunOutcome RunContiSed(platform::WindowHandle window);

// The ls-g*(s) models, alone, with one discrete species or as the upper part
// of the hybrid with c(s), describe a sedimentation boundary by steps in s:
// they have no form for sedimentation-equilibrium scans. On such scans a Run
// of one says so (DistributionEquilibriumFormMissing) and shows what it
// ran; a fit would say the same at every evaluation and is refused before
// its first (ContiFitPreconditions, distributions/ContiFit.h).
bool DistributionHasNoEquilibriumForm(ModelKind kind);
inline constexpr const char* DistributionEquilibriumFormMissing = "not implemented for sed eq data";

// The refusals of a Run that no value of the model changes: a model the
// loaded scans' times or kind do not serve, or whose kernel this version
// lacks (ContiKernelAvailable). False after the Run's own message; every
// evaluation of a fit would end at it, and the fit is refused before its
// first (ContiFitPreconditions).
bool ContiModelServesData(ModelKind kind);

// The species of one grid point.
struct GridPointSpecies {
  double s = 0.0;  // S
  double D = 0.0;  // cm^2/s
  float M = 0.0f;  // g/mol (buoyant for the invariant-D c(M) model)
  // A D of 0 where the model needs diffusion, or a species the model's
  // settings give no value to; message shown.
  bool Refused = false;
};

// Converts grid point i of the model into its species at temperature t
// (degrees Celsius) and writes the grid vectors back as the model defines
// (DistSGrid, DistMGrid, or the s x f/f0 arrays). Every point takes its s,
// D and M from its own grid values and the model's settings alone.
GridPointSpecies ConvertGridPoint(int i, ModelKind kind, float t);

// Whether the run can compute a kernel for the model on the loaded data;
// otherwise shows why not and returns false.
bool ContiKernelAvailable(ModelKind kind);

// The kernel of the model is made of Lamm solutions of the ideal solver
// whose discretisation follows LammSolverSettings (no light scattering,
// equilibrium, electrophoresis, s x f/f0 grid, non-ideal c(s) or buffer
// column): the kernels whose numerical error a fit measures.
bool ContiKernelFollowsLammSettings(ModelKind kind);
// Whether the kernel holds columns of boundaries without diffusion (the
// ls-g*(s) models, a hybrid's grid above its threshold, every grid point
// whose settings give it no D), closed-form steps whose chi-square jumps
// wherever a boundary crosses a radius of the data.
bool ContiKernelHasSteps(ModelKind kind);
// Whether the kernel is such steps throughout (the ls-g*(s) models): it
// solves no Lamm equation at all.
bool ContiKernelClosedForm(ModelKind kind);

// The share of the model's signal whose columns a measurement of the
// kernel's error leaves out: their error changes the estimate by about
// this fraction of the error at most (where their columns err no more, for
// their signal, than those solved).
inline constexpr double KernelProbeOmittedShare = 0.01;

// The columns of the stored amplitudes (NormalEquations.DistSolution)
// that carry the model: every non-zero one but the smallest contributions
// (amplitude times the column's rms over the fitted radii of all scans)
// that together stay within `omittedShare` of their sum; ascending.
std::vector<int> ColumnsCarryingTheModel(int n, double omittedShare);

// The rms difference over the fitted radii of the common grid between the
// signal of the stored amplitudes on the kernel as it stands and on the
// kernel of the same grid solved at `finer`, of the columns that carry the
// model (ColumnsCarryingTheModel; 0: all with an amplitude); DistKernel
// stays as it is. Negative when it cannot be computed (a kernel of
// another kind, none left, a solve stopped or failed).
double KernelModelDifference(platform::WindowHandle window, const LammSolverSettingsRecord& finer,
                             double omittedShare = KernelProbeOmittedShare);
