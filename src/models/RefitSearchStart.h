#pragma once

// The analysis a search made of many refits starts from (the error
// projections, the rmsd maps). Every refit moves the slots, floats the
// corrections' settings beside the vector and saves its trial as the
// analysis that the next load of the data offers back; the search takes
// this record first so that it can give all of it back however it ends.
// The refits are no fit of the model: while the record lives they have an
// outcome of their own (SearchOutsideAFit, models/NelderMead.h), so that a
// refit's failed points and its optimiser's words on its end never read as
// the last fit's, whose note is as that fit left it when the search ends.
// It holds the stops of the whole search (ComputationStopHold), as a fit
// does: a key pressed during a refit or between two is the user's stop,
// and a failure that stops a refit (a question answered No, a grid
// refused) is told from it, instead of reading as a key nobody pressed.

#include <array>
#include <cstddef>

#include "models/FitDriver.h"
#include "models/FloatingItems.h"
#include "models/NelderMead.h"
#include "platform/Platform.h"
#include "state/ComputationAbort.h"
#include "state/ParameterVector.h"

class RefitSearchStart {
 public:
  RefitSearchStart();
  // The stop that ended the search is spent with it: none is left standing
  // for the command after it (a request to end the program still stands).
  ~RefitSearchStart();
  RefitSearchStart(const RefitSearchStart&) = delete;
  RefitSearchStart& operator=(const RefitSearchStart&) = delete;
  // The values of every slot and floated setting, unpacked into the
  // records; the fit flags stay as the search set them.
  void RestoreValues() const;
  // Values, floated settings and fit flags, and the saved analysis
  // rewritten from them.
  void GiveBack(platform::WindowHandle window) const;
  float SlotValue(int slot) const { return values_[static_cast<std::size_t>(slot)]; }

 private:
  // First, so that it ends last: the giving back is still the search's.
  const ComputationStopHold stops_;
  std::array<float, ParameterCount + 1> values_;
  std::array<int, ParameterCount + 1> flags_;
  FloatingSettingValues settings_;
  const SearchOutsideAFit own_;
};
