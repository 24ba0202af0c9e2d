#include "models/ParameterReport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "data/DataSetServices.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "models/FitOutcomeChecks.h"
#include "models/FitResultDisplay.h"
#include "models/ParameterPacking.h"
#include "state/DistributionSettingsRecords.h"
#include "state/ModelSelection.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "platform/ReplacingFile.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

namespace {

// A distribution model: its grid and the settings of its model lines, as
// the result block shows them; its species slots hold the grid, no
// discrete components.
std::string DistributionSection() {
  const DistributionSettingsRecord& d = DistributionSettings;
  std::string r = FormatText("\n\ndistribution from %.3f to %.3f with %.0f grid points\n",
                             static_cast<double>(d.Smin), static_cast<double>(d.Smax),
                             std::floor(static_cast<double>(d.Resolution)));
  for (const std::string& line : FitResultModelLines()) {
    std::string trimmed = line;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    if (!trimmed.empty()) r += trimmed + "\n";
  }
  return r;
}

}  // namespace

std::string ParameterReportText(bool forClipboard) {
  UnpackParameterVector();
  const ModelParametersRecord& m = ModelParameters;
  const ModelKind kind = ModelSelection.Kind;
  const bool distribution = IsContinuousModel(kind) || IsVanHoldeWeischetFamily(kind);
  std::string r;
  if (distribution) r += DistributionSection();
  for (int k = 1; k <= NCOMP && !distribution; ++k) {
    if (m.ComponentOn[k] == 0) continue;
    // A species without loading changes nothing in the model: values that
    // floated with it are no result of the fit.
    const char* floated =
        SpeciesEndsWithoutLoading(k) ? "(floated, not determined: no loading)" : "(floated)";
    r += "\n\ncomponent " + std::to_string(k) + " included:\n";
    r += FitControl.MassInsteadOfD ? FormatText("M\t=\t%f g/Mol", m.MassOrD[k])
                                   : FormatText("D\t=\t%.3f *10^-7 cm^2/sec", m.MassOrD[k]);
    r += std::string("\t") + (m.MassOrDFitted[k] ? floated : "(fixed)") + "\n";
    r += FormatText("s\t=\t%.3f S", m.SedCoefficient[k]);
    r += std::string("\t\t\t") + (m.SedCoefficientFitted[k] ? floated : "(fixed)");
    if (!forClipboard) r += "\n";
  }
  if (!distribution) {
    r += "\n\nconcentrations = ";
    for (int slot = 9; slot <= 12; ++slot)
      if (m.ComponentOn[slot - 8] != 0) r += FormatText("%.3f | ", ParameterVector[slot]);
    r += "(first is total, next are fractions)";
  }
  r += FormatText("\n\nmeniscus at \t%1.4f cm", m.Meniscus);
  r += m.MeniscusFitted ? "\t\t(floated)\n" : "\t\t(fixed)\n";
  r += FormatText("bottom at \t%1.4f cm", m.Bottom);
  r += m.BottomFitted ? "\t\t(floated)\n" : "\t\t(fixed)\n\n";
  r += FormatText("baseline at \t%1.5f OD", m.Baseline);
  if (m.BaselineFitted || m.SystematicNoiseOn)
    r += "\t\t(floated)\n";
  else
    r += forClipboard ? "\t\t(fitxed)\n" : "\t\t(fixed)\n";
  if (FitControl.TINoiseFitted)
    r +=
        forClipboard ? "\t\ttime independent baseline fitted\n" : "\t\t(time independently fitted)";
  r += FormatText("\nfitted from %1.4f", ScanDataSet.FitLeftLim);
  r += FormatText(" to %1.4f cm\n", ScanDataSet.FitRightLim);
  r += m.InitialConcentrationExperimental ? "with experimental initial distribution"
                                          : "with constant initial distribution";
  r += FormatText("\nsimulation start time %f sec", m.TimeOffset);
  r += m.TimeOffsetFitted ? "\t\t(floated)\n" : "\t\t(fixed)\n";
  // The rmsd is that of a completed Run or Fit of this model on these data;
  // after a load or a change of model the arrays hold none of theirs.
  if (!ResultOfModelInForce()) return r + "\n" + NoResultInForceLine + "\n";
  // Of the model curves as the result left them, as the result text has it.
  ScanRmsd();
  const double rmsd = FitControl.CurrentRmsd, n = FitControl.FitPointCount;
  char line[160];
  std::snprintf(line, sizeof line, "\nrmsd=%f (n=%.0f,SSR=%f)\n", rmsd, n, n * rmsd * rmsd);
  r += line;
  return r;
}

std::string ParameterFilePath(const std::string& path) {
  std::filesystem::path p(path);
  std::string extension = DataFileLocation.Extension;
  // Built by appending: GCC 12, optimising, takes an insertion at the front
  // for an overflow and fails a Release build on it.
  if (!extension.empty() && extension.front() != '.')
    extension = std::string(".").append(extension);
  p.replace_extension(extension);
  return p.string();
}

std::string SaveParameterFile(platform::WindowHandle window, const std::string& path) {
  const std::string target = ParameterFilePath(path);
  // A file there, readable or not, would be replaced.
  if (platform::PresenceOfFile(target).Present()) {
    PlayInfoSound();
    if (platform::Current().ShowMessageBox(
            {window, "file " + target + " already exists!\nOverwrite?", "ERROR",
             platform::BoxIcon::Question, platform::BoxButtons::YesNo}) !=
        platform::BoxAnswer::Yes) {
      platform::Current().ShowMessageBox({window, "parameters not saved", "ERROR",
                                          platform::BoxIcon::Information,
                                          platform::BoxButtons::Ok});
      return {};
    }
  }
  const std::string text = ParameterReportText(false);
  std::string why;
  if (!platform::WriteFileReplacing(target, text, false, &why)) {
    ErrorBox("could not write " + target + " (" + why + ")");
    return {};
  }
  return target;
}

bool CopyParametersText(platform::WindowHandle) {
  return platform::Current().SetClipboardText(ParameterReportText(true));
}
