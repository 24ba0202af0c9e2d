// The program-wide records of src/models, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "models/FitDriver.h"
#include "models/FitResultDisplay.h"
#include "models/GlobalArrayRoads.h"
#include "models/GlobalLammState.h"
#include "models/LammNumericsDialog.h"
#include "models/LevenbergMarquardt.h"
#include "models/MovingGridEngine.h"
#include "models/ParameterPacking.h"
#include "models/ParametersCommand.h"
#include "models/ParamsBox.h"
#include "models/SimulationArrays.h"
#include "models/SimulationRoads.h"
#include "models/TempParameterFile.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace {

// Builds the layer's name, its list of watched records and an empty third member afresh on each
// call, and hands the function to the registry from a namespace-scope initialiser, so no test has
// to call anything here.
LayerRecords ModelsRecords() {
  // The quoted name and the identifier beside it are matched by hand: a misspelt identifier stops
  // the build, a misspelt string does not. A new entry also needs the header that declares its
  // identifier.
  return {"models",
          {Watch("FitDriverSettings", FitDriverSettings),
           Watch("FitDisplayLinks", FitDisplayLinks),
           Watch("FitResultLines", FitResultLines),
           Watch("ExtrapolationStatusSuppressed", ExtrapolationStatusSuppressed),
           Watch("GlobalArrayRoadState", GlobalArrayRoadState),
           Watch("GlobalLammRun", GlobalLammRun),
           Watch("GlobalLammArrays", GlobalLammArrays),
           Watch("MovingGridState", MovingGridState),
           Watch("SpeciesSignals", SpeciesSignals),
           Watch("LammPBoxTransfer", LammPBoxTransfer),
           Watch("MarquardtWork", MarquardtWork),
           Watch("MovingGridEngine", MovingGridEngine),
           Watch("MovingGridCoefficientSource", MovingGridCoefficientSource),
           Watch("TakeLogSpacingFromSettings", TakeLogSpacingFromSettings),
           Watch("ParametersConfirmed", ParametersConfirmed),
           Watch("ParameterDialogOpen", ParameterDialogOpen),
           Watch("ParametersCommandLinks", ParametersCommandLinks),
           Watch("ParamsBoxTransfer", ParamsBoxTransfer),
           Watch("TruncationOffForSpecies", TruncationOffForSpecies),
           Watch("SimulationRoads", SimulationRoads),
           Watch("CorrectionOptions", CorrectionOptions),
           Watch("ReloadInProgress", ReloadInProgress),
           Watch("TempParameterFileLinks", TempParameterFileLinks)},
          {}};
}

// The bool exists for its initialiser, which runs the registration during static initialisation.
// Order against other source files is unspecified, so nothing here may rely on another layer being
// registered first. The function's address is passed, so this line does not itself build the list.
const bool modelsRegistered = RegisterLayerRecords(&ModelsRecords);

}  // namespace
}  // namespace testsupport
