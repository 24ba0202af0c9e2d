#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "models/NelderMead.h"
#include "platform/Platform.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/HeldMessageBoxes.h"

float FitObjective::operator()(float* point) const {
  // Every call is an evaluation of a search: of the optimiser, of its end
  // check, or of the fit's best point once more (a Run or a single
  // simulation never comes here, and shows its messages at once). An
  // evaluation inside another one is the outer one's.
  if (MessageBoxesHeld()) return evaluate_(point);
  float value = 0.0f;
  int held = 0;
  std::string words, caption, text;
  {
    const MessageBoxHold hold;
    value = evaluate_(point);
    held = hold.Held();
    words = hold.FirstHeld();
    caption = hold.FirstCaption();
    text = hold.FirstText();
  }
  if (held == 0 && !EvaluationFailed(value) && std::isfinite(value)) return value;
  // The points evaluated after a stop have no model by the stop's will.
  const bool stopped = FitControl.FitAbort || ComputationAbort;
  if (held == 0 && stopped) return value;
  NoteFailedEvaluation(held > 0 ? words : std::string("no model could be computed there"));
  // A refusal that stops the whole computation (a grid no array may have)
  // ends the fit: no failure to repeat, its message is the user's to read
  // at once, whatever search this evaluation serves.
  if (held > 0 && stopped && !ComputationAbort.StopRequested())
    platform::Current().ShowMessageBox({nullptr, text, caption, platform::BoxIcon::Warning,
                                        platform::BoxButtons::Ok, platform::BoxTells::Explanation});
  return FailedEvaluationValue;
}

std::string FailedEvaluationsWarning(int count, const std::string& message) {
  return std::to_string(count) + (count == 1 ? " evaluation" : " evaluations") +
         " failed (first: " + message + "): the fit took " +
         (count == 1 ? "that point" : "those points") + " as having no model";
}

void NoteFailedEvaluation(const std::string& message) {
  FitOutcomeRecord& o = FitOutcome;
  std::vector<std::string>& w = o.Warnings;
  const auto said =
      o.FailedEvaluations > 0
          ? std::find(w.begin(), w.end(),
                      FailedEvaluationsWarning(o.FailedEvaluations, o.FirstFailedEvaluation))
          : w.end();
  if (o.FailedEvaluations++ == 0) o.FirstFailedEvaluation = message;
  const std::string warning =
      FailedEvaluationsWarning(o.FailedEvaluations, o.FirstFailedEvaluation);
  if (said != w.end())
    *said = warning;
  else
    w.push_back(warning);
}

FailedEvaluationsOfTheFit::FailedEvaluationsOfTheFit()
    : count_(FitOutcome.FailedEvaluations), first_(FitOutcome.FirstFailedEvaluation) {}

void FailedEvaluationsOfTheFit::AddToTheOutcome() const {
  if (count_ == 0) return;
  FitOutcomeRecord& o = FitOutcome;
  std::vector<std::string>& w = o.Warnings;
  if (o.FailedEvaluations > 0) {
    const auto said = std::find(
        w.begin(), w.end(), FailedEvaluationsWarning(o.FailedEvaluations, o.FirstFailedEvaluation));
    if (said != w.end()) w.erase(said);
  }
  o.FailedEvaluations += count_;
  o.FirstFailedEvaluation = first_;
  w.push_back(FailedEvaluationsWarning(o.FailedEvaluations, o.FirstFailedEvaluation));
}

SearchOutsideAFit::SearchOutsideAFit() : fit_(std::move(FitOutcome)) {
  FitOutcome = FitOutcomeRecord{};
  FitOutcome.OfASearchOutsideAFit = true;
}

SearchOutsideAFit::~SearchOutsideAFit() {
  FitOutcome = std::move(fit_);
}
