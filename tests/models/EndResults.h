#pragma once
// What a fit leaves standing at its end, as the user, the result files and
// the report read it: the distribution (for a distribution model), every
// scan's model and residuals, the systematic noise and the rmsd. Taken
// after a fit and after a Run at the fit's end values, the two are compared:
// whatever a fit evaluates after its end, the results are the end's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/CommonRadialGrid.h"
#include "data/DataSetServices.h"
#include "data/ScanDataSet.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/DistributionResultRecords.h"
#include "state/FitControl.h"
#include "state/FitOutcome.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"

struct EndResults {
  std::vector<float> distribution, models, residuals, ti, ri;
  // The rmsd of the models over the fitted points; a fit's also as it
  // reports it.
  float rmsd = 0.0f, reported = 0.0f, baseline = 0.0f;
};

namespace end_results {

inline void Append(std::vector<float>& to, const OneBasedArray<float>& from) {
  for (int k = 1; k <= from.hi(); ++k) to.push_back(from[k]);
}

// The largest difference of a and b against the largest magnitude in a;
// a length that differs is a difference of 1.
inline double RelativeDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 1.0;
  double most = 0.0, difference = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    most = std::max(most, std::fabs(static_cast<double>(a[i])));
    difference = std::max(difference, std::fabs(static_cast<double>(a[i]) - b[i]));
  }
  return most > 0.0 ? difference / most : difference;
}

}  // namespace end_results

// The results standing now. Residuals are read only where the road keeps
// them (a discrete fit's; a distribution's are made by the plots).
inline EndResults TakeEndResults(bool distribution, bool residuals) {
  EndResults r;
  const ScanDataSetRecord& d = ScanDataSet;
  if (distribution) {
    const std::vector<float>& v = DistributionResult.DistValues;
    if (!v.empty()) r.distribution.assign(v.begin() + 1, v.end());
  }
  for (int j = 1; j <= d.NFILES; ++j) {
    end_results::Append(r.models, d.ScanModel[j]);
    if (residuals) end_results::Append(r.residuals, d.ScanResiduals[j]);
  }
  end_results::Append(r.ti, CommonRadialGrid.TINoise);
  end_results::Append(r.ri, CommonRadialGrid.RINoise);
  // ScanRmsd keeps what it computes as the current rmsd: read that first.
  r.reported = FitControl.CurrentRmsd;
  r.rmsd = ScanRmsd();
  r.baseline = ModelParameters.Baseline;
  return r;
}

// Every result zeroed, so that a Run after it shows only what it made.
inline void ClearEndResults() {
  ScanDataSetRecord& d = ScanDataSet;
  std::fill(DistributionResult.DistValues.begin(), DistributionResult.DistValues.end(), 0.0f);
  for (int j = 1; j <= d.NFILES; ++j)
    for (int k = 1; k <= d.ScanModel[j].hi(); ++k) d.ScanModel[j][k] = d.ScanResiduals[j][k] = 0.0f;
  for (int k = 1; k <= CommonRadialGrid.TINoise.hi(); ++k) CommonRadialGrid.TINoise[k] = 0.0f;
  for (int k = 1; k <= CommonRadialGrid.RINoise.hi(); ++k) CommonRadialGrid.RINoise[k] = 0.0f;
  FitControl.CurrentRmsd = 0.0f;
}

// The fit's results are the Run's, within the rounding of two solves of
// one point (the distribution to 1e-4 of its peak, the models and noise to
// 1e-5 of their largest value, the rmsd to 1e-5 of itself); the rmsd the
// fit reports is that of its models.
inline void ExpectSameEndResults(const EndResults& fit, const EndResults& run) {
  using end_results::RelativeDifference;
  EXPECT_FALSE(run.models.empty());
  if (!run.distribution.empty()) {
    EXPECT_LT(RelativeDifference(run.distribution, fit.distribution), 1e-4)
        << "the distribution the fit left is not its end's (peak " <<
        [&] {
          float peak = 0.0f;
          for (float v : fit.distribution) peak = std::max(peak, std::fabs(v));
          return peak;
        }()
        << ")";
  }
  EXPECT_LT(RelativeDifference(run.models, fit.models), 1e-5) << "the scans' models";
  EXPECT_LT(RelativeDifference(run.residuals, fit.residuals), 1e-5) << "the residuals";
  EXPECT_LT(RelativeDifference(run.ti, fit.ti), 1e-5) << "the time-invariant noise";
  EXPECT_LT(RelativeDifference(run.ri, fit.ri), 1e-5) << "the radial-invariant noise";
  EXPECT_NEAR(fit.rmsd, run.rmsd, 1e-5 * run.rmsd) << "the rmsd of the models";
  EXPECT_NEAR(fit.reported, run.rmsd, 1e-5 * run.rmsd) << "the rmsd the fit reports";
  EXPECT_NEAR(fit.baseline, run.baseline, 1e-5 * std::max(1.0f, std::fabs(run.baseline)));
}

// What a process started afresh holds before it reads the analysis a fit
// saved: no end of a fit of its own, no results, and the floated values
// elsewhere (a hundredth off), so that only the file can give them back.
// Reads `path` as the program reads the analysis saved beside the data;
// false where it could not. The menu's check marks are the window's.
inline bool ReadSavedAnalysisAfresh(const std::string& path) {
  EndDiscretization = EndDiscretizationRecord{};
  ClearEndResults();
  for (int k = 1; k <= ParameterCount; ++k)
    if (ParameterFitted[k]) ParameterVector[k] *= 1.01f;
  UnpackParameterVector();
  TempParameterFileLinks.CheckMenuItem = [](platform::WindowHandle, int, bool) {};
  return ReloadParameters(nullptr, path) == 1;
}

// What a process that did not read the analysis a fit saved holds when it
// is given the end's values from elsewhere (a batch run from the fit's
// report): no end of its own and no results; the analysis saved beside
// the scans at `path` then tells the end by its key alone. True where it
// kept an end.
inline bool GivenTheEndsValuesBesideItsSavedAnalysis(const std::string& path) {
  EndDiscretization = EndDiscretizationRecord{};
  ClearEndResults();
  return KeepEndOfSavedAnalysis(path);
}
