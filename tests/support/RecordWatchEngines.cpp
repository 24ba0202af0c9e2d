// The program-wide records of src/engines, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "engines/BufferSedDialog.h"
#include "engines/ConcentrationDependentEngine.h"
#include "engines/CosoluteSolver.h"
#include "engines/GlobalLammMatrices.h"
#include "engines/GlobalLammSolver.h"
#include "engines/InhomogeneousSolvent.h"
#include "engines/InhomogeneousSolventDialog.h"
#include "engines/LocalSedimentation.h"
#include "engines/MovingHatEngine.h"
#include "engines/ReactingABEngine.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace watch {

// Both specialisations here must come before EnginesRecords, whose Watch calls instantiate the
// field count that uses them.
template <>
struct CArrayOvercount<MovingHatEngineRecord> {
  // Takes off all but one of the elements of EndWeights, so that the array counts as the single
  // field it is.
  static constexpr std::size_t value =
      std::extent_v<decltype(MovingHatEngineRecord::EndWeights)> - 1;
};
template <>
struct CArrayOvercount<AssociationParametersRecord> {
  // Each array is over-counted on its own, so the two excesses add up. With lengths 4 and 6, the
  // braces would count 10 for two fields; 3 + 5 = 8 come off and leave 2. A further C array in the
  // record would need its own term.
  static constexpr std::size_t value =
      std::extent_v<decltype(AssociationParametersRecord::OligomerS)> - 1 +
      std::extent_v<decltype(AssociationParametersRecord::OligomerD)> - 1;
};

}  // namespace watch

namespace {

// The empty last braces mean that no record of this layer is listed with a reason for leaving it
// out.
LayerRecords EnginesRecords() {
  return {"engines",
          {Watch("BufferSedTransfer", BufferSedTransfer),
           Watch("ConcentrationDependentEngine", ConcentrationDependentEngine),
           Watch("CosoluteState", CosoluteState), Watch("GlobalLammEngine", GlobalLammEngine),
           Watch("ExternalLoadingCell", ExternalLoadingCell),
           Watch("GlobalLammEngineUsed", GlobalLammEngineUsed),
           Watch("InhomogeneousSolventSettings", InhomogeneousSolventSettings),
           Watch("InhomogeneousSolventWork", InhomogeneousSolventWork),
           Watch("DensgradTransfer", DensgradTransfer),
           Watch("AssociationParameters", AssociationParameters),
           Watch("AssociationTable", AssociationTable), Watch("MovingHatEngine", MovingHatEngine),
           Watch("ReactingSystemParameters", ReactingSystemParameters),
           Watch("ReactingEngine", ReactingEngine)},
          {}};
}

// Registration happens as a side effect of this initialiser, so the constant is needed though
// nothing here reads it.
const bool enginesRegistered = RegisterLayerRecords(&EnginesRecords);

}  // namespace
}  // namespace testsupport
