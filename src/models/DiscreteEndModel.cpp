#include "models/DiscreteEndModel.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "data/DataSetLinks.h"
#include "models/FitOutcomeChecks.h"
#include "models/FloatingItems.h"
#include "models/LevenbergMarquardt.h"
#include "models/ParameterPacking.h"
#include "state/FitControl.h"
#include "state/ModelSelection.h"

LoadingsFloatBeside::LoadingsFloatBeside()
    : active_(Apply()),
      linear_(ModelParameters.LinearConcentrations),
      fitted_(ModelParameters.ConcentrationFitted),
      loadings_(ModelParameters.Concentration),
      vector_(ParameterVector),
      vectorFitted_(ParameterFitted) {
  if (!active_) return;
  ModelParametersRecord& mp = ModelParameters;
  for (std::size_t i = 1; i < mp.ComponentOn.size(); ++i)
    if (mp.ComponentOn[i] && !SpeciesEndsWithoutLoading(static_cast<int>(i)))
      mp.ConcentrationFitted[i] = 1;
  mp.LinearConcentrations = false;
  PackParameterVector();
}

LoadingsFloatBeside::~LoadingsFloatBeside() {
  if (!active_) return;
  ModelParametersRecord& mp = ModelParameters;
  mp.LinearConcentrations = linear_;
  mp.ConcentrationFitted = fitted_;
  mp.Concentration = loadings_;
  ParameterVector = vector_;
  ParameterFitted = vectorFitted_;
}

bool LoadingsFloatBeside::Apply() {
  return ModelParameters.LinearConcentrations && !DlsDataMode &&
         IsDiscreteSpeciesModel(ModelSelection.Kind);
}

// A discrete fit's search as its end checks see it.
SearchEndProblem DiscreteEndProblem(const FitObjective& objective) {
  SearchEndProblem problem;
  problem.objective = objective;
  problem.setDerivativeSteps = [] { SetDiscreteDerivativeSteps(FloatingItemNumbers()); };
  problem.noise = EndCheckNoise();
  return problem;
}

namespace {

// The one CurvatureAtEnd kept last.
KeptCurvature LastEndCurvature;

// WideGaussNewtonModel of a discrete fit, its curvature kept as the
// search's end curvature.
double CurvatureAtEnd(platform::WindowHandle window, const FitObjective& objective, int n,
                      const std::vector<float>& end, double& chisq) {
  const double gain = WideGaussNewtonModel(window, DiscreteEndProblem(objective), n, end, chisq);
  const double points = std::max(MarquardtWork.MarquardtPointCount, 1.0);
  LastEndCurvature = {};
  if (!FitControl.FitAbort && chisq > 0.0) {
    KeepSearchEndCurvature(MarquardtWork.alpha, n, chisq / points, end);
    LastEndCurvature = {MarquardtWork.alpha, n, chisq / points, end};
  }
  return gain;
}

}  // namespace

const KeptCurvature& LastDiscreteEndCurvature() {
  return LastEndCurvature;
}

EndGaussNewtonModel DiscreteEndModelAt(platform::WindowHandle window,
                                       const std::function<FitObjective()>& objective, int n,
                                       const std::vector<float>& end, bool wayDownExpected) {
  EndGaussNewtonModel model;
  const auto variance = [&] {
    return EndCheckVariance(DiscreteEndProblem(objective()), model.chisq, model.points);
  };
  const auto take = [&](int count, const std::vector<float>& point) {
    model.gain = CurvatureAtEnd(window, objective(), count, point, model.chisq);
    model.points = std::max(MarquardtWork.MarquardtPointCount, 1.0);
    model.endRmsd = MarquardtWork.CurvaturePointValue;
    model.flat = !FitControl.FitAbort && model.chisq > 0.0 &&
                 FlatAlongAValue(count, model.chisq, model.points, variance());
  };
  const auto predictsAGain = [&] {
    return !FitControl.FitAbort && model.chisq > 0.0 && model.gain / variance() > EndTriedGain;
  };
  // The model on the fit's own values, with the trials of its steps.
  const auto ownValues = [&] {
    take(n, end);
    if (!FitControl.FitAbort) model.trials = EndCheckTrials(n, end, variance());
    FreeMarquardtArrays();
  };
  // Where a way down is expected (the last step gained), the model on the
  // fit's own values comes first: a point it still finds a way down from
  // is no end, and needs no model for the judgement of an end. Only where
  // it predicts none is the end modelled as below.
  if (wayDownExpected) {
    ownValues();
    if (FitControl.FitAbort || predictsAGain()) return model;
    model.trials.clear();
  }
  bool settled = false;
  {
    const std::vector<int> items = FloatingItemNumbers(), slots = FloatingSlotNumbers();
    const LoadingsFloatBeside loadings;
    if (loadings.Active()) {
      const int m = PackFloating(0, nullptr);
      std::vector<float> point(static_cast<std::size_t>(m) + 1, 0.0f);
      PackFloating(m, point.data());
      // The fit's own values as the search left them.
      const std::vector<int> beside = FloatingItemNumbers(), besideSlots = FloatingSlotNumbers();
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
          const auto k = static_cast<std::size_t>(i - 1), l = static_cast<std::size_t>(j - 1);
          if (beside[l] == items[k] && besideSlots[l] == slots[k])
            point[static_cast<std::size_t>(j)] = end[static_cast<std::size_t>(i)];
        }
      take(m, point);
      FreeMarquardtArrays();
      settled = !predictsAGain();
    } else if (wayDownExpected) {
      // The model already taken is the one below.
      settled = true;
    }
  }
  if (settled) return model;
  ownValues();
  return model;
}
