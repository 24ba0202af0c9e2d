#pragma once
// The model-parameter dialog: one set of 55 controls (ids 401-455) serves
// the dialogs of every model. Each model shows the controls it uses, with
// its own labels (ParamsBoxLayout); all controls exchange their entries
// with one transfer record that lives for the whole run, so entries a model
// neither fills nor reads keep what they held. Numbers travel as texts of
// at most 14 characters.

#include <array>
#include <string>
#include <vector>

#include "state/ModelSelection.h"
#include "state/ParameterVector.h"
#include "platform/FormDialog.h"

// The transfer record of the dialog, kept between calls.
extern platform::FormState ParamsBoxTransfer;

// Initial values: check boxes of every component on, concentration and s
// fitted; the constant initial distribution; TI noise and the Claverie
// simulations ticked; every edit empty.
void InitParamsBoxTransfer(platform::FormState& transfer);

// Control ids of component k (1..4): on, concentration fitted, M or D
// fitted, s fitted, and the three edits concentration, M or D, s.
inline int ComponentOnId(int k) {
  return 401 + 7 * (k - 1);
}
inline int ConcentrationFitId(int k) {
  return 402 + 7 * (k - 1);
}
inline int MassOrDFitId(int k) {
  return 403 + 7 * (k - 1);
}
inline int SedCoefficientFitId(int k) {
  return 404 + 7 * (k - 1);
}
inline int ConcentrationId(int k) {
  return 405 + 7 * (k - 1);
}
inline int MassOrDId(int k) {
  return 406 + 7 * (k - 1);
}
inline int SedId(int k) {
  return 407 + 7 * (k - 1);
}

enum ParamsBoxControl : int {
  kExperimentalInitial = 429,
  kConstantInitial = 430,
  kTINoiseFit = 431,
  kBaselineFit = 432,
  kBaseline = 433,
  kMeniscusFit = 434,
  kMeniscus = 435,
  kBottomFit = 436,
  kBottom = 437,
  kToleranceEntry = 438,
  kGridSizeEntry = 439,
  kStepEntry = 440,
  kClaverieSimulations = 441,
  kAutoMethod = 442,
  kModelEntry = 443,
  kMoveHat = 444,
  kAutoSHat = 445,
  kFixedDt = 446,
  kRINoiseFit = 455,
};

// The dialog of a model: its resource number (0: the model shows none),
// its title and its controls.
struct ParamsBoxLayoutInfo {
  int resource = 0;
  std::string title;
  std::vector<platform::FormItem> items;
};
ParamsBoxLayoutInfo ParamsBoxLayout(ModelKind kind, bool massForm);

// Whether column 4 holds the word "buffer" (a discrete species model with
// the buffer-mismatch option).
bool BufferColumnShown(ModelKind kind);

// An entry whose number is a count: the run makes that many grid points,
// f/f0 values, fractions or scans, and sizes its arrays and loops by it.
struct ParamsBoxCount {
  int id = 0;
  const char* what = "";  // "the f/f0 resolution", as a refusal names it
  const char* unit = "";  // "grid points"
  int fewest = 0;
  int most = 0;
  // The grid file replaces the entry while "grid from file" (417) is ticked.
  bool gridFileReplaces = false;
  // What a number from `fewest` to below 1 means, for the refusal of one
  // below (0 asks for the model's own default, or keeps the count in force).
  const char* belowOne = "";
};
// The counts of a model's dialog; the check refuses each outside its range.
std::vector<ParamsBoxCount> ParamsBoxCounts(ModelKind kind);

// An entry that holds the decimal logarithm of a constant is labelled
// "log10(...)": an association constant K (Ka, K1, K2; in the units of the
// signal) or a non-ideality coefficient k (ks, kd; in ml/g). Its power is
// taken in double (the solvers: infinite beyond 308, the trimer's K cubed
// beyond 102) and in float (the moving-grid engine: infinite beyond 38),
// and the Run then computed nonsense or no number. Each range holds every
// constant a sample can have: K up to 1e30 (tight binding reaches about
// 1e15 per mole, far less per unit of signal), k up to 1e10 ml/g (the most
// asymmetric particles reach about 1e4; beyond about 1e12 the solvers'
// matrices are singular), and both down to 1e-100: no association or
// non-ideality at all, which every solver computes (the trimer's K below
// 1e-308 is no longer a normal double, and its Run failed from -310). Lower
// ends of -30 refused constants the program writes itself: Generate's 1-4-8
// octamer constant K / eps'^7 reaches -31 with an extinction of 2e5, and
// lower with a larger one. A fit moves the logarithm by about a hundredth
// of itself (-300 became -303 in one), far from -310 at -100.
struct LogConstantRange {
  double least = 0.0;
  double most = 0.0;
  const char* rule = "";  // "a number from -100 to 30 (...)", as a refusal names it
  bool Holds(double value) const { return value >= least && value <= most; }
};
// The range of the entry so labelled; nullptr for any other label.
const LogConstantRange* LogConstantRangeOf(const std::string& label);
// The association constants' range, for a road that names lg(K) otherwise.
extern const LogConstantRange AssociationConstantRange;

// The decimal logarithm of the signal depletion's ks, which the program
// keeps of the ks-value typed (a ks up to 1e-8 is kept as 1e-8, and the
// entry takes none beyond a float's 3.4e38): the saved analysis's value is
// held to what the entry can give (1e9 made the ks shown infinite).
extern const LogConstantRange DepletionLogKsRange;

// The questions for the non-ideality of the first species of a discrete
// model in the D form, which keeps its log10 ks and kd in slots 20 and 21.
extern const char* const FirstSpeciesLogKsPrompt;
extern const char* const FirstSpeciesLogKdPrompt;

// The slot of the parameter vector that a model's entry holding the
// logarithm of a constant is read into: the component columns' slots (405
// to 428), the non-ideal and hindered c(s)'s own entries 443 and 427 in
// slots 20 and 21; 0 where the model keeps the constant outside the vector
// (the monomer-dimer's non-ideality, entry 428) or the entry is another.
int LogConstantEntrySlot(ModelKind kind, int id);

// The logarithm of a constant that the current model keeps in a slot, with
// the label of the entry or question it is typed in (range nullptr: the
// slot holds none). A fit holds the slot within the range the entry takes:
// beyond it the power overflowed or vanished as it did for a typed value.
struct SlotLogConstant {
  const LogConstantRange* range = nullptr;
  std::string label;
};
SlotLogConstant SlotLogConstantOf(int slot);
// The same for every slot at once (elements 1 to ParameterCount), for a road
// that holds every floating slot of a point: one reading of the dialog.
std::array<SlotLogConstant, ParameterCount + 1> SlotLogConstants();

// The dialog's refusal of OK: DLS data with s and D of one component both
// floated, a non-positive invariant D, and entries that are not numbers of
// their sign ("Invalid Entry", caption "Input Error", with the error sound).
platform::FormRefusal ParamsBoxCheck(const platform::FormState& state);
// The check of one model's dialog: a confidence level of the regularisation
// in one of its meanings (RegularizationLevelWithoutMeaning), ParamsBoxCheck,
// then every count of the model within its range (and an s x f/f0 grid's
// product within its bound), every logarithm of a constant within its
// range, then, where the dialog shows a distribution grid, a lower grid
// limit below the upper one.
platform::FormCheck ParamsBoxCheckFor(std::vector<platform::FormItem> items);
