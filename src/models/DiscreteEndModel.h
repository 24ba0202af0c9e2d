#pragma once
// The Gauss-Newton model of a discrete fit's end as the judge of the end
// takes it (JudgeSearchEnd): the loadings the fit solves as linear
// parameters floated beside its values where they are, so that the
// curvature the judgement of what the data leave open reads holds them.

#include <functional>
#include <vector>

#include "models/FitEndJudge.h"
#include "models/NelderMead.h"
#include "platform/Platform.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"

// While it lives, the loadings a discrete fit solves as linear parameters
// float beside the other values as the optimisers' own: the curvature then
// holds them, and what the data leave open of a loading is judged as of an
// s or M. Solved anew at every point, a loading the data cannot tell from
// zero or from twice itself shows in no curvature of the others, and a
// species of which only the loading is loose would be given as a result.
// A species the fit took out of the model keeps its loading of none: its
// values change nothing, and it is told of as such. The flags and the
// parameter vector are as they were afterwards.
class LoadingsFloatBeside {
 public:
  LoadingsFloatBeside();
  ~LoadingsFloatBeside();
  LoadingsFloatBeside(const LoadingsFloatBeside&) = delete;
  LoadingsFloatBeside& operator=(const LoadingsFloatBeside&) = delete;
  bool Active() const { return active_; }
  // Whether the fit solves loadings that float beside its values.
  static bool Apply();

 private:
  bool active_, linear_;
  decltype(ModelParametersRecord::ConcentrationFitted) fitted_;
  decltype(ModelParametersRecord::Concentration) loadings_;
  decltype(ParameterVector) vector_;
  decltype(ParameterFitted) vectorFitted_;
};

// A discrete fit's search as its end checks see it.
SearchEndProblem DiscreteEndProblem(const FitObjective& objective);

// The Gauss-Newton model of chi-square at the end end[1..n] of a discrete
// search (its curvature kept for the judgement of what the data leave open,
// LastDiscreteEndCurvature), the model standing there. Where the fit solves the
// loadings as linear parameters, the model is first taken with them
// floated beside the other values (LoadingsFloatBeside) at the loadings
// solved for the end: the curvature then holds them as that judgement
// needs them, and at an end it confirms as a minimum the judgement takes
// no curvature of its own. At their solved values the loadings' gradient is
// zero, so a minimum of the one model is one of the other. Where it
// predicts a gain, the way down is sought on the fit's own values, the
// loadings solved again at each point, as the search goes: far from a
// minimum the loadings' change along a step is no longer linear, and a
// step taken with them held went where the solver refused every trial.
// The model is left at the last difference point; the work arrays are
// freed.
// objective makes the fit's objective as the values float at the call.
EndGaussNewtonModel DiscreteEndModelAt(platform::WindowHandle window,
                                       const std::function<FitObjective()>& objective, int n,
                                       const std::vector<float>& end, bool wayDownExpected = false);
// The curvature DiscreteEndModelAt kept last (its point empty for none).
const KeptCurvature& LastDiscreteEndCurvature();
