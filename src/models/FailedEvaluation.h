#pragma once
// The value of an evaluation without a model, which every search, every
// check of an end and every record of evaluated points tells apart.

// What an objective returns for a point it has no model of: the model could
// not be computed there (its simulation was refused or failed) or the fit
// was stopped. Such a point ranks below every point that has a model, so a
// search moves away from it and never ends there; whatever the model arrays
// still hold from an earlier evaluation is not its model.
inline constexpr float FailedEvaluationValue = 1e10f;
inline bool EvaluationFailed(float value) {
  return !(value < FailedEvaluationValue);
}
