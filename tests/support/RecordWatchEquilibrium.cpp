// The program-wide records of src/equilibrium, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "equilibrium/EqBuoyantMass.h"
#include "equilibrium/EqTestSeries.h"
#include "equilibrium/MStarTransform.h"
#include "equilibrium/SpeedCourseOptimizer.h"
#include "equilibrium/TimeToEqParameters.h"
#include "data/CRotorSpeedProfile.h"
#include "equilibrium/ApproachToEqSim.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace watch {

// Its constructors are declared where the speed course it holds is known.
template <>
struct PublicFieldCount<TimeToEqParametersRecord> {
  static constexpr std::size_t value = 67;
};

}  // namespace watch

namespace {

LayerRecords EquilibriumRecords() {
  return {"equilibrium",
          {Watch("EqBuoyantState", EqBuoyantState), Watch("EqTestSeries", EqTestSeries),
           Watch("MStarData", MStarData), Watch("MStarSettings", MStarSettings),
           Watch("SpeedPlanningLinks", SpeedPlanningLinks),
           Watch("SpeedOptimizationState", SpeedOptimizationState),
           Watch("TimeToEqParameters", TimeToEqParameters)},
          {}};
}

const bool equilibriumRegistered = RegisterLayerRecords(&EquilibriumRecords);

}  // namespace
}  // namespace testsupport
