// The program-wide records of src/distributions, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "distributions/ContiFit.h"
#include "distributions/ContiGrid.h"
#include "distributions/ContiNonid.h"
#include "distributions/CtotMovie.h"
#include "distributions/DistributionArrays.h"
#include "distributions/DistributionNormalEquations.h"
#include "distributions/DistributionTimeCourse.h"
#include "distributions/MonteCarlo.h"
#include "distributions/MsTable.h"
#include "distributions/PriorDialog.h"
#include "distributions/PriorProfile.h"
#include "distributions/RunContiSed.h"
#include "distributions/StoredDistribution.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace watch {

// Must stand before the first Watch of this record, since FieldCount reads the value when the
// templates are instantiated.
template <>
struct CArrayOvercount<ContiFitStateRecord> {
  // Brace counting sees each element of ItemAt as a field. An array of 5 would count as 5 where
  // TieFields needs 1, so 4 are taken off; the extent follows the header if the length changes.
  static constexpr std::size_t value = std::extent_v<decltype(ContiFitStateRecord::ItemAt)> - 1;
};

// The c(s) kernel's storage, by its shape: which kernel it holds is what a
// test could leave for the next. What can be put back is its absence.
template <>
class KeptCopy<DistributionKernelArray> final : public KeptRecord {
 public:
  // The shape is read once, here, so the object must be made before the test whose changes it is
  // to show.
  KeptCopy(std::string recordName, DistributionKernelArray& live)
      : KeptRecord(std::move(recordName)), live_(live), kept_(Shape(live)) {}
  // Needs no Changed() check first: Compare adds nothing for a count that is equal.
  void AddChanges(std::vector<std::string>& out) const override {
    ChangeLines lines(name);
    // These names must keep the order of Shape's array, as both are read with the same index.
    static const char* const asked[] = {"GridCount()", "ScanCount()", "RadiusCount()"};
    const auto now = Shape(live_);
    // For a record named R, kept counts {100, 50, 400} against {100, 60, 400} give the single line
    // "R.ScanCount(): was 50, now 60".
    for (std::size_t i = 0; i < now.size(); ++i)
      Compare(name + "." + asked[i], kept_[i], now[i], lines);
    lines.AppendTo(out);
  }
  // Only the three counts are compared, so new values in a kernel of the same shape are no change
  // here.
  bool Changed() const override { return Shape(live_) != kept_; }
  void PutBack() const override {
    // A grid count of 0 in the snapshot stands for no kernel. If there was one, the live kernel is
    // left as it is, because its contents were not kept.
    if (kept_[0] == 0 && live_.Exists()) live_.Release();
  }

 private:
  // Static, so the constructor can call it while kept_ is still being initialised.
  static std::array<int, 3> Shape(const DistributionKernelArray& kernel) {
    return {kernel.GridCount(), kernel.ScanCount(), kernel.RadiusCount()};
  }
  DistributionKernelArray& live_;
  const std::array<int, 3> kept_;
};

}  // namespace watch

namespace {

// The last braces hold a name with the reason its contents need no watching, in place of a Watch
// call.
LayerRecords DistributionsRecords() {
  return {"distributions",
          {Watch("ContiFitState", ContiFitState),
           Watch("DistributionGrid", DistributionGrid),
           Watch("GridBuildMemory", GridBuildMemory),
           Watch("GridServices", GridServices),
           Watch("LastUnregularizedChi2", LastUnregularizedChi2),
           Watch("pCContiNonidSim", pCContiNonidSim),
           Watch("pCtotMovie", pCtotMovie),
           Watch("CtotOverlayShown", CtotOverlayShown),
           Watch("CtotMovieLinks", CtotMovieLinks),
           Watch("DistKernel", DistKernel),
           Watch("NormalEquations", NormalEquations),
           Watch("NoiseElimination", NoiseElimination),
           Watch("TimeCourse", TimeCourse),
           Watch("TimeCourseLinks", TimeCourseLinks),
           Watch("MonteCarlo", MonteCarlo),
           Watch("MonteCarloDisplayLinks", MonteCarloDisplayLinks),
           Watch("MsTable", MsTable),
           Watch("PriorBoxTransfer", PriorBoxTransfer),
           Watch("PriorDialogLinks", PriorDialogLinks),
           Watch("PriorGridValues", PriorGridValues),
           Watch("ContiKernelServices", ContiKernelServices),
           Watch("StoredDistributionServices", StoredDistributionServices)},
          {{"ContiArraysHold",
            "what a distribution fit's arrays hold, set by each of its evaluations and by "
            "its final one before the fit's store reads it: what a test left is never read"}}};
}

const bool distributionsRegistered = RegisterLayerRecords(&DistributionsRecords);

}  // namespace
}  // namespace testsupport
