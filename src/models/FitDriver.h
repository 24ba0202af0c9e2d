#pragma once
// The fit of the discrete-species models: the checks that a fit is possible,
// the choice of optimiser, the one float vector of floating items that every
// optimiser works on, and the simplex cycles (Nelder-Mead runs from freshly
// spread simplexes until neither the rmsd nor any floating value moves by
// more than FitControl.FitCycleTolerance between two runs). The annealing and
// Levenberg-Marquardt fits of discrete models are entered from here and use
// the same vector; the fits of distribution models share the preconditions
// and the spreading of a fresh simplex. What every fit's end is, the fits
// ask the judge of models/FitEndJudge.h, and act on its ruling.
//
// The floating items come in a fixed order, the same in every pack and
// unpack: first the floating settings of the corrections (items 1-20 below),
// then every slot of ParameterVector whose fit flag is set, in slot order.
//
//   1 vbar          2 excitation cone   3 Wiener skew      4 kbleach
//   5 Alim          6 drift             7 convolution      8 radial mag
//   9 nonlin coeff  10-13 JO s, D, amplitude, log10 Ks   14 buffer signal
//   15 buffer D/Mb  16 buffer s  17 meniscus diff (s-r)  18 conc. ratio (s/r)
//   19 reference D/Mb  20 reference s

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "models/FitDriverSettings.h"
#include "models/FitEndJudge.h"
#include "models/FitObjective.h"
#include "models/NelderMead.h"
#include "models/UndeterminedValues.h"
#include "numerics/OneBasedArrays.h"
#include "state/ParameterVector.h"
#include "platform/Platform.h"
#include "state/Links.h"

// What the fits need of the main window's display, installed by the window's
// start; once the window is gone they draw nothing.
struct FitDisplayLinksRecord {
  // The fit status lines of the current model.
  std::function<void(platform::WindowHandle)> FitResultText = links::Unwired;
  // The final fit drawn over the data.
  std::function<void(platform::WindowHandle)> DrawFinalFit = links::Unwired;
  // The evaluation counters of a running fit: one or two text lines drawn
  // into the window (the second may be empty).
  std::function<void(platform::WindowHandle, const std::string&, const std::string&)>
      ShowEvaluationProgress = links::Unwired;
};

extern FitDisplayLinksRecord FitDisplayLinks;
void ResetFitDisplayLinks();

// The fit status lines through FitDisplayLinks (nothing without a window),
// as a running search shows them (FitResultLinesRecord::SearchUnderWay);
// ShowFitEndStatus where the model arrays hold the fit's end, evaluated once
// more, which the block may then describe in full.
void ShowFitStatus(platform::WindowHandle window);
void ShowFitEndStatus(platform::WindowHandle window);

// Scans loaded, meniscus and bottom set (not for DLS data), a model that
// has a form for the data (ModelHasNoEquilibriumForm); fit limits of 0 or
// outside the cell are moved to meniscus and bottom with a message.
bool FitPreconditions(platform::WindowHandle window);

// The limits of a species' values that a search whose trial points may
// leave them (annealing) keeps them in. The largest s (S) of anything that
// stays in solution for a scan: a gold sphere of 1 um in water sediments
// at 1e7 S; its molar mass, 6e12 Da, lies below the largest mass (Da). The
// fastest diffusion in a liquid (hydrogen in water, 4.5e-5 cm^2/s) lies
// below the largest D (1e-7 cm^2/s, the unit of the slots).
inline constexpr float LargestSpeciesS = 1e7f;
inline constexpr float LargestSpeciesMass = 1e13f;
inline constexpr float LargestSpeciesD = 1000.0f;
struct ValueRange {
  float lo = 0.0f, hi = 0.0f;
};
// The s of a species of the loaded velocity scans that the fitted radii
// can see, twice over: one sedimenting faster has left them by the
// earliest scan (its boundary starting at the innermost meniscus the fit
// may take), one floating faster has left them from the outermost bottom
// the fit may take; beyond, every s gives the same model, and a search
// there walked on without end (s -7e18). At most LargestSpeciesS, which
// is the range in a cell other than the sector.
ValueRange SeenSpeciesSRange();

// The values that the cycle test compares: every floating item and every slot.
struct FitSnapshot {
  std::vector<int> items;     // item of each position (see FloatingItemNumbers)
  std::vector<float> values;  // its value
  std::array<float, ParameterCount + 1> slots{};
};
FitSnapshot TakeFitSnapshot();

// The end test of the simplex cycles: the rmsd and every value changed by at
// most tolerance relative to the old value (the magnitude of the old value,
// so negative log10 constants and flotation s are judged like positive
// ones); an old value of 0 asks the new magnitude to be at most tolerance
// (Wiener skew 1e-5, buffer s and meniscus difference 0.1 tolerance).
bool CycleConverged(const FitSnapshot& before, const FitSnapshot& now, float previousRmsd,
                    float rmsd, float tolerance);
// The values whose change fails that test, by name ("D1", "concentration
// 1", "baseline", "meniscus", a setting's name).
std::vector<std::string> MovedValues(const FitSnapshot& before, const FitSnapshot& now,
                                     float tolerance);

// The floated values of the discrete fit in force as the judgement sees
// them, as PackFloating orders them: meniscus, bottom and the logarithm of
// a constant against their ranges, the baseline against the span of the
// signal, the s, M or D and loading of a species of a discrete species
// model with their species, every other value against itself.
std::vector<JudgedValue> DiscreteJudgedValues();

// The discrete fit with the optimiser FitDriverSettings.OptimizerKind
// selects; false when the preconditions refuse.
bool FitDriver(platform::WindowHandle window);
// Simulated annealing, then the final pass chosen in FitControl; false when
// the preconditions or a schedule of fewer than two temperatures are refused.
bool AnnealFit(platform::WindowHandle window);
// Levenberg-Marquardt; false after an interruption or a refusal.
bool MLOptimize(platform::WindowHandle window);
// After a Run of a discrete model simulated by the solver objects: the
// numerical error of the model measured (models/ModelErrorMeasure.h), and
// the model simulated again on a discretisation fine enough where it
// comes near a third of the noise.
void MeasureSimulatedModel(platform::WindowHandle window);
// The values a discrete fit floats, as the optimisers pack them (from [1]),
// every value left as it stands: what a fit's end is known by
// (EndDiscretization).
std::vector<float> DiscreteFloatedValues();
// The Run of a discrete model: simulated, then, where `measure`, measured
// as MeasureSimulatedModel does. A Run of the very end the last fit
// reached solves on the discretisation that end was reached with
// (OnTheEndsDiscretization, models/ModelErrorMeasure.h), the user's
// settings back afterwards; any other on the settings. False as
// SimulateModel, or when stopped.
bool RunDiscreteModel(platform::WindowHandle window, bool measure);
