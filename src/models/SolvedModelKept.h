#pragma once
// The model the objective solved last (models/FitObjective.h), kept with
// every input its solve read, so that a search evaluating that very point
// again takes it as standing, and a road that solves elsewhere can put it
// back.

#include <memory>

// Tells the objective that the arrays hold the model just solved from the
// records as they stand (SimulateModel on the road that solves nothing
// beside them): a search that evaluates that very point next (a fit after a
// Run of its start) takes it as standing instead of solving it again. A
// point the search comes back to after others is solved again: copies of
// the models between, kept for such returns, saved one solve in 46 of a
// fit and cost more than that in keeping them, and held a large share of
// the fit's memory.
void NoteModelSolved();

// Whether the arrays hold the model of the point just written into the
// model, solved from the inputs the records hold now.
bool ModelStandsAtThePoint();

// Notes what an evaluation that solved its point left: where the solve
// gave the point's whole model (`solved`), that model is the one last
// solved (unless the solve noted it itself); where it failed or was cut
// short, no model stands to be taken again.
void NoteEvaluationSolved(bool solved);

// Keeps the model the arrays hold while it lives, and puts it back as it
// ends, where that model stands at the very values, inputs, settings and
// data it was solved for (as SimplexSim judges a model that stands). A road
// that solves the model elsewhere (a finer probe of its error, points along
// lines through an end) only to leave it standing where it was puts this
// copy back instead of solving the point once more: every solution of one
// point on one discretisation gives the same model, so the copy is, bit for
// bit, what that solve would leave: each scan's model, the species' signals
// and amplitudes, the systematic noise, the parameters with the loadings
// solved with them, the floating settings, the solver's settings and the
// run state a solve leaves in them and in the run record, the rmsd and its
// point count, the radial grid of that meniscus and bottom, and the
// objective's knowledge that the arrays hold this model. Where no model
// stood, nothing is kept (Kept() is false) and the caller solves the point
// as before. The fit's counters are the caller's.
class SolvedModelKept {
 public:
  SolvedModelKept();
  ~SolvedModelKept();
  SolvedModelKept(const SolvedModelKept&) = delete;
  SolvedModelKept& operator=(const SolvedModelKept&) = delete;
  // Whether a model was kept, to be put back.
  bool Kept() const { return kept_ != nullptr; }
  // Puts the kept model back now (at most once; the end of the keeper then
  // puts back nothing). False where nothing was kept.
  bool PutBack();

  struct State;

 private:
  std::unique_ptr<State> kept_;
};
