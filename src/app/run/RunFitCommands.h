#pragma once
// "&Run" computes the current model once for the loaded data, "&Fit" runs
// its fit. Both are thin dispatchers: the model selection decides which
// engine does the work; around it they check the data, ask about fit limits
// that would hinder the fit, keep the busy state and repaint afterwards. The
// data loader, the batch run and the serial fits use the same entries.

#include <string>

class TXLAWindow;
class CommandTable;

struct RunFitStateRecord {
  float MaxGradientAllowed = 500.0f;  // signal units per cm
  // Run measures the numerical error of its Lamm model (and a discrete
  // model is simulated again on a finer discretisation where it must be);
  // off while a batch run's fit follows, which measures its own.
  bool MeasureModelError = true;
};

extern RunFitStateRecord RunFitState;

// The commands of Run, Fit and the Run with Faxen's approximation.
inline constexpr int kRunCommand = 213;
inline constexpr int kFitCommand = 215;
inline constexpr int kSimulateFaxenCommand = 530;

// What the last box of a Run, Fit, map or projection that a failure ended
// says of it: it points back at the failure's own message, the cause to be
// named.
inline constexpr const char* kEndedByTheFailureSaid = "was ended by the failure said before it";

void RunModelCommand(TXLAWindow& window);
// "Simulate Non-Interacting Species with Faxen Approximation": one Run in
// which the discrete species follow Faxen's closed-form boundary.
void CmSimulateFaxen(TXLAWindow& window);
void CmFit(TXLAWindow& window);
// "Fit M And s": switches slots 1-4 between molar masses and diffusion
// coefficients; only the slots of the current kind that hold M or D of a
// species are converted (models/ParameterPacking.h), every other value
// stays as it is.
void CmFitMAndS(TXLAWindow& window);
// The same switch for a model command that has just selected its kind and
// needs the other form.
void SwitchFitMAndSEnteringModel(TXLAWindow& window);
// The message of a rising signal steeper than MaxGradientAllowed over four
// successive intervals between fitted points of a scan ("max gradient
// exceeded: ..." naming the gradient, the radius and the scan); empty when
// there is none.
std::string StrongGradientInTheFittedRadii();
// True when the computation may go on; false after reporting such a rise.
bool CheckStrongGradients(TXLAWindow& window);

void RegisterRunFitCommands(CommandTable& table);
// Points the data layer's run hooks (RunModel, InvokeRunModel: the run after
// a load) at this window's Run.
void InstallRunFitHooks(TXLAWindow& window);
