/*
 * Carries settings that belong to single models from global records into the parameter dialog's
 * form and back, branching on the model kind. BeforeDialog fills the form; after OK, AfterDialog
 * reads it and puts borrowed entries back before the generic read-back runs, and AfterReadBack
 * then corrects the parameter slots and asks follow-up questions. GridSettingsAccepted and Finish
 * close the sequence. The same entry number means different things for different models, so the
 * case in BeforeDialog and its counterpart in the later methods must agree on every number, unit
 * and inversion. Results land in shared global records, not in the object, which keeps just the
 * saved entries and a few flags.
 */
#include "models/ModelSpecificEntries.h"

#include <cmath>
#include <cstdlib>

#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "state/DistributionSettingsRecords.h"
#include "state/SolventConditions.h"
#include "models/ParameterPacking.h"
#include "models/ParametersCommand.h"
#include "models/ParamsBox.h"
#include "models/TempParameterFile.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/SpeciesEngineParameters.h"
#include "numerics/Hydrodynamics.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

double model_entries::Number(const platform::FormState& t, int id) {
  // atof reports no error: text that does not begin with a number reads as 0, and anything after
  // the number is ignored, so "12.5 S" gives 12.5.
  return std::atof(t.Text(id).c_str());
}

int model_entries::Tick(const platform::FormState& t, int id) {
  // Folds any non-zero check state into 1, so the result can be stored as a flag or compared
  // directly.
  return t.Checked(id) != 0 ? 1 : 0;
}

float model_entries::Prompt(const char* caption, const char* label, float value) {
  // Starts at the old value, so a prompt that writes nothing returns it unchanged.
  float entered = value;
  InputFloat(entered, value, true, label, caption);
  return entered;
}

float model_entries::PromptLogConstant(const char* caption, const char* label, float value) {
  const float entered = Prompt(caption, label, value);
  // The label doubles as the lookup key for the range. A label without a range gives a null
  // pointer, and the entry is then accepted unchecked.
  const LogConstantRange* range = LogConstantRangeOf(label);
  if (range == nullptr || range->Holds(entered)) return entered;
  // Refused in the dialog's words; the value stays what it was.
  std::string name = label;
  // Prompt labels may end in a colon, which would read badly in the middle of the message
  // sentence.
  if (!name.empty() && name.back() == ':') name.pop_back();
  PlayErrorSound();
  platform::Current().ShowMessageBox({nullptr, "Invalid Entry: " + name + " takes " + range->rule,
                                      "Input Error", platform::BoxIcon::Error,
                                      platform::BoxButtons::Ok});
  return value;
}

namespace {

using model_entries::Number;
using model_entries::Prompt;
using model_entries::Tick;
using platform::FormState;

void Tell(platform::WindowHandle window, const char* text, const char* caption,
          platform::BoxIcon icon = platform::BoxIcon::Warning) {
  platform::Current().ShowMessageBox({window, text, caption, icon, platform::BoxButtons::Ok});
}

// The Stokes-Einstein relation between a Stokes radius (m) and D (cm^2/s)
// in the run's solvent at the run's temperature, the conditions under which
// the flotation model deconvolutes; the relation serves both directions.
double StokesEinstein(double x) {
  // The product of radius and D is constant at a given temperature and viscosity, so the function
  // is its own inverse: applied to a radius it gives D, applied to that D it gives the radius
  // back. The subtraction turns kelvin into degrees Celsius.
  return DFromStokesRadius(static_cast<float>(x), SolventConditions.BufferTemperature - 273.15f);
}

}  // namespace

void ModelEntries::Borrow(FormState& t, int id, std::string text) {
  // Saves on the first borrow alone; a second borrow of the same entry would otherwise save the
  // model's own text as the original, and Restore would bring back the wrong one.
  if (!savedTexts_.count(id)) savedTexts_[id] = t.Text(id);
  t.texts[id] = std::move(text);
}

void ModelEntries::BorrowTick(FormState& t, int id, int on) {
  // Same first-borrow rule as for texts, kept in a separate map because an entry number can hold a
  // text or a tick.
  if (!savedTicks_.count(id)) savedTicks_[id] = t.Checked(id);
  t.checked[id] = on;
}

void ModelEntries::Restore(FormState& t) {
  for (const auto& [id, text] : savedTexts_) t.texts[id] = text;
  for (const auto& [id, on] : savedTicks_) t.checked[id] = on;
}

void ModelEntries::Cancelled(FormState& t) {
  // The settings records have not been touched at this point, so putting the form back is enough.
  // Entries that BeforeDialog wrote directly, without borrowing, keep what they show.
  Restore(t);
}

// Entries are filled in two ways. Borrow and BorrowTick are for values AfterDialog takes itself
// and then hides from the generic read-back; direct writes to texts or checked stay in the form,
// so the generic read-back sees what the user left there.
void ModelEntries::BeforeDialog(FormState& t) {
  DistributionSettingsRecord& d = DistributionSettings;
  const ModelParametersRecord& m = ModelParameters;
  switch (kind_) {
    case ModelKind::MonomerDimer:
      // AfterDialog tests the same switch before reading 425 and 428; otherwise these entries
      // would be taken although they were not filled here.
      if (FitControl.MassInsteadOfD) {
        BorrowTick(t, 425, SpeciesEngineParameters.AssociationNonidealityOn);
        Borrow(t, 428, FieldText("%.5f", SpeciesEngineParameters.LogKs));
      }
      return;
    case ModelKind::HinderedSingleSpecies:
    case ModelKind::NonidealMultipleSpecies:
    case ModelKind::NonidealCS:
    case ModelKind::HinderedCS:
      BeforeNonidealDialog(t);
      return;
    case ModelKind::ExtrapolateLsGStar: {
      const ExtrapolationSwitches x = KeptExtrapolationSwitches;
      // The tick shows the opposite of the stored flag: ticked means noSlide is false. AfterDialog
      // inverts it again.
      BorrowTick(t, 416, !x.noSlide);
      BorrowTick(t, 442, x.fitBoundaryFractions);
      BorrowTick(t, 445, x.resultAsDGds);
      return;
    }
    case ModelKind::NonidealSingleSpecies:
      // Written without borrowing, because AfterReadBack reads entry 410 after the borrowed
      // entries have been restored.
      t.checked[410] = SpeciesEngineParameters.Repulsive;
      t.checked[411] = SpeciesEngineParameters.TabulatedSD;
      t.checked[424] = SpeciesEngineParameters.CsClModel;
      return;
    case ModelKind::CSFf0:
    case ModelKind::CSFf0OneDiscrete: {
      Borrow(t, 419, FieldText("%.5f", d.Ff0RegularizationWeight));
      // True when no plot is chosen. It is shown in entry 445 for the model without a discrete
      // species; the other one uses 445 for the fit flag of the mass.
      const bool none = !(d.Ff0PlotSM || d.Ff0PlotSR || d.Ff0PlotSD || d.Ff0PlotMFf0);
      BorrowTick(t, 442, d.Ff0PlotSM);
      BorrowTick(t, 446, d.Ff0PlotSR);
      t.checked[429] = d.Ff0PlotSD;
      t.checked[430] = d.Ff0PlotMFf0;
      if (kind_ == ModelKind::CSFf0OneDiscrete) {
        Borrow(t, 443, FieldText("%.1f", d.DiscreteSpeciesMass));
        Borrow(t, 427, FieldText("%.3f", d.DiscreteSpeciesS));
        BorrowTick(t, 445, d.DiscreteSpeciesMassFitted);
        BorrowTick(t, 411, d.DiscreteSpeciesSFitted);
      } else {
        BorrowTick(t, 445, none);
      }
      return;
    }
    case ModelKind::CSFlotation: {
      const FlotationSettingsRecord& f = d.FlotationSettings;
      // Clears the entry just for the time the dialog is open. This model does not read it back,
      // and Restore returns the original tick.
      BorrowTick(t, 411, 0);
      // FlotationDeconvolutionSize holds a radius in m or a D in cm^2/s, depending on
      // FlotationDeconvolutionR. Both are shown, the missing one computed from the stored one.
      const double radius = f.FlotationDeconvolutionR
                                ? f.FlotationDeconvolutionSize
                                : StokesEinstein(f.FlotationDeconvolutionSize);
      const double diffusion = f.FlotationDeconvolutionR
                                   ? StokesEinstein(f.FlotationDeconvolutionSize)
                                   : f.FlotationDeconvolutionSize;
      // Shown in nm, so a stored 5e-9 m appears as 5.000; D is shown in units of 1e-7 cm^2/s in
      // the next entry. AfterDialog applies the inverse factors.
      Borrow(t, 413, FieldText("%.3f", radius * 1e9));
      Borrow(t, 438, FieldText("%.3f", diffusion * 1e7));
      BorrowTick(t, 449, f.FlotationDeconvolutionR);
      BorrowTick(t, 450, !f.FlotationDeconvolutionR);
      Borrow(t, 439, std::to_string(f.FlotationGridN));
      Borrow(t, 414, FieldText("%.1f", f.FlotationMinS));
      Borrow(t, 428, FieldText("%.1f", f.FlotationMaxS));
      // Inverted: ticked means that FlotationOnly is off.
      BorrowTick(t, 402, !f.FlotationOnly);
      return;
    }
    case ModelKind::CSBimodalFf0OneDiscrete:
      BorrowTick(t, 418, d.DiscreteSpeciesSFitted);
      BorrowTick(t, 445, d.DiscreteSpeciesMassFitted);
      Borrow(t, 443, FieldText("%.1f", d.DiscreteSpeciesMass));
      Borrow(t, 438, FieldText("%.3f", d.DiscreteSpeciesS));
      return;
    case ModelKind::HybridCSLsGStar:
      t.texts[405] = FieldText("%.0f", m.Concentration[1]);
      t.texts[406] = FieldText("%.0f", m.MassOrD[1]);
      t.texts[407] = FieldText("%.0f", m.SedCoefficient[1]);
      BorrowTick(t, 411, d.HybridIncludesDiscrete);
      Borrow(t, 413, FieldText("%.1f", d.HybridSThreshold));
      BorrowTick(t, 418, d.DiscreteSpeciesSFitted);
      BorrowTick(t, 445, d.DiscreteSpeciesMassFitted);
      Borrow(t, 443, FieldText("%.1f", d.DiscreteSpeciesMass));
      Borrow(t, 438, FieldText("%.3f", d.DiscreteSpeciesS));
      return;
    case ModelKind::FMScalingLaw:
    case ModelKind::CSGeneralScalingLaw:
      t.checked[416] = d.ScalingKsFitted;
      t.texts[428] = FieldText("%.3f", d.GeneralScalingLaw.ScalingExponent);
      t.checked[425] = d.ScalingExponentFitted;
      t.texts[419] = FieldText("%.3e", d.GeneralScalingLaw.ScalingKs);
      // The general scaling law model shares the other entries but leaves this one alone.
      if (kind_ == ModelKind::FMScalingLaw) t.checked[409] = d.ScalingNoDeconvolution;
      return;
    case ModelKind::DlsID:
    case ModelKind::DlsIRh:
    case ModelKind::DlsIRhTimeCourse:
      BorrowTick(t, 447, d.DlsLinearDensity);
      BorrowTick(t, 448, !d.DlsLinearDensity);
      BorrowTick(t, 449, d.DlsGridLogRh);
      BorrowTick(t, 450, d.DlsGridLinear);
      BorrowTick(t, 451, d.DlsGridLogD);
      return;
    default:
      break;
  }
  // Reached just by kinds that have no case of their own above. The two tests need opposite states
  // of MassInsteadOfD, so at most one of them applies.
  if (IsZoneModel(kind_) && FitControl.MassInsteadOfD)
    BorrowTick(t, 446, ModelSelection.InvertBand);
  if (IsDiscreteSpeciesModel(kind_) && !FitControl.MassInsteadOfD)
    BorrowTick(t, 450, m.FirstComponentNonideal);
}

// Must run before the generic read-back and read every borrowed entry before the Restore at the
// end, which overwrites what the user typed there.
void ModelEntries::AfterDialog(FormState& t) {
  DistributionSettingsRecord& d = DistributionSettings;
  ModelParametersRecord& m = ModelParameters;
  switch (kind_) {
    case ModelKind::MonomerDimer:
      if (FitControl.MassInsteadOfD) {
        SpeciesEngineParameters.AssociationNonidealityOn = Tick(t, 425);
        // With the switch off, the typed logarithm is ignored and the earlier LogKs survives.
        if (SpeciesEngineParameters.AssociationNonidealityOn)
          SpeciesEngineParameters.LogKs = static_cast<float>(Number(t, 428));
      }
      break;
    case ModelKind::HinderedSingleSpecies:
    case ModelKind::NonidealMultipleSpecies:
    case ModelKind::NonidealCS:
    case ModelKind::HinderedCS:
      AfterNonidealDialog(t);
      break;
    case ModelKind::ExtrapolateLsGStar: {
      ExtrapolationSwitches x;
      x.noSlide = Tick(t, 416) == 0;
      x.fitBoundaryFractions = Tick(t, 442) != 0;
      x.resultAsDGds = Tick(t, 445) != 0;
      KeptExtrapolationSwitches = x;
      break;
    }
    case ModelKind::NonidealSingleSpecies:
      SpeciesEngineParameters.TabulatedSD = Tick(t, 411);
      SpeciesEngineParameters.CsClModel = Tick(t, 424);
      break;
    case ModelKind::CSFf0:
    case ModelKind::CSFf0OneDiscrete: {
      d.Ff0RegularizationWeight = static_cast<float>(Number(t, 419));
      // Kept to compare with the final choice below, since a changed plot choice needs the
      // two-dimensional plot rebuilt.
      const bool before[] = {d.Ff0PlotSM, d.Ff0PlotSR, d.Ff0PlotSD, d.Ff0PlotMFf0};
      d.Ff0PlotSM = Tick(t, 442);
      d.Ff0PlotSR = Tick(t, 446);
      d.Ff0PlotSD = Tick(t, 429);
      d.Ff0PlotMFf0 = Tick(t, 430);
      if (kind_ == ModelKind::CSFf0OneDiscrete) {
        d.DiscreteSpeciesMass = static_cast<float>(Number(t, 443));
        d.DiscreteSpeciesS = static_cast<float>(Number(t, 427));
        d.DiscreteSpeciesMassFitted = Tick(t, 445);
        d.DiscreteSpeciesSFitted = Tick(t, 411);
        // Mass and s of the discrete species are held twice, in the settings record and in extra
        // parameter slots 1 and 2; both copies are written together so that they agree.
        m.ExtraParameter[1] = d.DiscreteSpeciesMass;
        m.ExtraParameter[2] = d.DiscreteSpeciesS;
        m.ExtraParameterFitted[1] = d.DiscreteSpeciesMassFitted;
        m.ExtraParameterFitted[2] = d.DiscreteSpeciesSFitted;
      } else if (Tick(t, 445)) {
        // The "none" tick wins over any plot ticks still set beside it.
        d.Ff0PlotSM = d.Ff0PlotSR = d.Ff0PlotSD = d.Ff0PlotMFf0 = false;
      }
      const bool after[] = {d.Ff0PlotSM, d.Ff0PlotSR, d.Ff0PlotSD, d.Ff0PlotMFf0};
      // Compares the choice after the "none" tick was applied; GridSettingsAccepted acts on the
      // result later.
      plotChoiceChanged_ = !std::equal(std::begin(before), std::end(before), std::begin(after));
      break;
    }
    case ModelKind::CSFlotation: {
      FlotationSettingsRecord& f = d.FlotationSettings;
      f.FlotationOnly = !Tick(t, 402);
      if (f.FlotationOnly) {
        // Fitting the frictional ratio is switched off in the record and in the form. Entry 416 is
        // not borrowed, so Restore leaves it off and the generic read-back cannot switch the fit
        // on again.
        d.FrictionalRatioFitted = 0;
        t.checked[416] = 0;
      }
      f.FlotationDeconvolutionR = Tick(t, 449);
      // Just the entry matching the chosen tick is read. With 449 ticked, "5" in entry 413 becomes
      // 5e-9 m and the D in 438 is ignored.
      f.FlotationDeconvolutionSize = f.FlotationDeconvolutionR
                                         ? static_cast<float>(Number(t, 413) * 1e-9)
                                         : static_cast<float>(Number(t, 438) * 1e-7);
      // The cast cuts off decimals: "60.9" gives 60.
      f.FlotationGridN = static_cast<int>(Number(t, 439));
      f.FlotationMinS = static_cast<float>(Number(t, 414));
      f.FlotationMaxS = static_cast<float>(Number(t, 428));
      // Limits typed in reverse are accepted: 50 and 5 become 5 to 50.
      if (f.FlotationMinS > f.FlotationMaxS) std::swap(f.FlotationMinS, f.FlotationMaxS);
      break;
    }
    case ModelKind::CSBimodalFf0OneDiscrete:
      // The s value and its flag sit in entries 438 and 418 here, not in 427 and 411 as for the
      // c(s,ff0) model with a discrete species.
      d.DiscreteSpeciesSFitted = m.ExtraParameterFitted[2] = Tick(t, 418);
      d.DiscreteSpeciesMassFitted = m.ExtraParameterFitted[1] = Tick(t, 445);
      d.DiscreteSpeciesMass = m.ExtraParameter[1] = static_cast<float>(Number(t, 443));
      d.DiscreteSpeciesS = m.ExtraParameter[2] = static_cast<float>(Number(t, 438));
      break;
    case ModelKind::HybridCSLsGStar:
      d.HybridSThreshold = Number(t, 413);
      d.HybridIncludesDiscrete = Tick(t, 411);
      d.DiscreteSpeciesSFitted = Tick(t, 418);
      d.DiscreteSpeciesMassFitted = Tick(t, 445);
      d.DiscreteSpeciesMass = static_cast<float>(Number(t, 443));
      d.DiscreteSpeciesS = static_cast<float>(Number(t, 438));
      // Without the discrete species nothing of it may be fitted; its mass and s are kept for the
      // next time it is included.
      if (!d.HybridIncludesDiscrete) d.DiscreteSpeciesSFitted = d.DiscreteSpeciesMassFitted = 0;
      break;
    case ModelKind::DlsID:
    case ModelKind::DlsIRh:
    case ModelKind::DlsIRhTimeCourse:
      d.DlsLinearDensity = Tick(t, 447);
      d.DlsGridLinear = Tick(t, 450);
      d.DlsGridLogD = Tick(t, 451);
      // The two log grids differ only by sign and offset: they move together.
      d.DlsGridLogRh = d.DlsGridLogD;
      break;
    default:
      if (IsZoneModel(kind_) && FitControl.MassInsteadOfD) ModelSelection.InvertBand = Tick(t, 446);
      if (IsDiscreteSpeciesModel(kind_) && !FitControl.MassInsteadOfD)
        m.FirstComponentNonideal = Tick(t, 450);
      break;
  }
  // Comes last, after all reads, so that the generic read-back finds its own values in the
  // borrowed entries.
  Restore(t);
}

void ModelEntries::AfterReadBack(const FormState& t) {
  DistributionSettingsRecord& d = DistributionSettings;
  ModelParametersRecord& m = ModelParameters;
  SpeciesEngineParametersRecord& e = SpeciesEngineParameters;
  switch (kind_) {
    case ModelKind::NonidealSingleSpecies:
    case ModelKind::NonidealMultipleSpecies:
      e.Repulsive = Tick(t, 410);
      // Overrides whatever the generic read-back put into this fit flag.
      m.MassOrDFitted[2] = 0;
      break;
    case ModelKind::HinderedSingleSpecies:
    case ModelKind::NonidealCS:
    case ModelKind::HinderedCS:
      AfterNonidealReadBack(t);
      break;
    case ModelKind::HybridCSLsGStar:
      // Its own fit flags of the discrete species, not the generic ones.
      m.SedCoefficientFitted[2] = d.DiscreteSpeciesSFitted;
      // For this model, slot 2 of Concentration carries the mass of the discrete species rather
      // than a concentration.
      m.ConcentrationFitted[2] = d.DiscreteSpeciesMassFitted;
      m.Concentration[2] = d.DiscreteSpeciesMass;
      m.SedCoefficient[2] = d.DiscreteSpeciesS;
      break;
    case ModelKind::FMScalingLaw:
    case ModelKind::CSGeneralScalingLaw:
      // The scaling law entries were not borrowed, so their values arrive through slot 3 of the
      // generic parameters and are copied into the settings from there.
      d.GeneralScalingLaw.ScalingExponent = m.ExtraParameter[3];
      d.ScalingExponentFitted = m.ExtraParameterFitted[3];
      d.GeneralScalingLaw.ScalingKs = m.Concentration[3];
      d.ScalingKsFitted = m.ConcentrationFitted[3];
      if (kind_ == ModelKind::FMScalingLaw) {
        // "calibrate": new Ks and bs from calibration data, which then stay
        // fixed; a failed calibration shows the dialog again.
        if (d.ScalingExponentFitted) {
          if (ParametersCommandLinks.CalibrateCMPowerLaw(window_)) {
            d.ScalingKsFitted = d.ScalingExponentFitted = 0;
            m.ConcentrationFitted[3] = m.ExtraParameterFitted[3] = 0;
          } else {
            Tell(window_, "calibration of scaling law failed", "Parameter Error");
            calibrationFailed_ = true;
          }
        }
        d.ScalingNoDeconvolution = m.ConcentrationFitted[2];
        // A successful calibration has already cleared both flags, so this applies to fits that
        // are still requested.
        if (d.ScalingNoDeconvolution && (d.ScalingKsFitted || d.ScalingExponentFitted)) {
          Tell(window_,
               "fitting for ks and bs impossible without diffusion deconvolution, switching "
               "this off.",
               "ATTENTION");
          d.ScalingKsFitted = d.ScalingExponentFitted = 0;
          m.ConcentrationFitted[3] = m.ExtraParameterFitted[3] = 0;
        }
        // Tested after the switch-off above, so the note does not appear for a fit that was just
        // cancelled.
        if (d.ScalingKsFitted)
          Tell(window_, "note: fitting ks will make prior calibration invalid", "ATTENTION");
      }
      break;
    default:
      break;
  }
  // FirstComponentNonideal was taken from entry 450 in AfterDialog. The constants have no entries
  // here and are asked for one by one, each offering its current value.
  if (IsDiscreteSpeciesModel(kind_) && !FitControl.MassInsteadOfD && m.FirstComponentNonideal) {
    const char* caption = "NONIDEAL COMPONENT 1";
    e.LogKs = model_entries::PromptLogConstant(caption, FirstSpeciesLogKsPrompt, e.LogKs);
    e.LogKsFitted = AskYesNo(window_, "fit ks?", caption);
    e.LogKd = model_entries::PromptLogConstant(caption, FirstSpeciesLogKdPrompt, e.LogKd);
    e.LogKdFitted = AskYesNo(window_, "fit kd?", caption);
    ScanDataSet.SignalPerConcentration = Prompt(
        caption, "Signal per mg/ml:", static_cast<float>(ScanDataSet.SignalPerConcentration));
    e.Repulsive = true;
    // Copies the answers into the spare parameter slots, so it has to follow the prompts.
    m.SpareParameter[1] = e.LogKs;
    m.SpareParameterFitted[1] = e.LogKsFitted;
    m.SpareParameter[2] = e.LogKd;
    m.SpareParameterFitted[2] = e.LogKdFitted;
  }
}

bool ModelEntries::GridSettingsAccepted() {
  if (plotChoiceChanged_) {
    ParametersCommandLinks.RebuildTwoDimensionalPlot();
    // Cleared so that showing the dialog again without a new plot choice does not rebuild the plot
    // a second time.
    plotChoiceChanged_ = false;
  }
  // The grid check stands first so that its messages and corrections also happen when the
  // calibration failed; with the operands swapped, a failed calibration would skip it.
  return bCofSff0(window_) && !calibrationFailed_;
}

void ModelEntries::Finish() {
  if ((kind_ == ModelKind::NonidealCS || kind_ == ModelKind::HinderedCS) &&
      CorrectionOptions.Ctot.UseExternalCtot)
    ParametersCommandLinks.LoadCtotDataFiles(window_);
}

// Works on the globally selected model and stops at the first problem, so one call reports one
// problem. A logarithmic grid starting at 0 is switched to linear and returns false; the next call
// then gets past both grid tests.
bool bCofSff0(platform::WindowHandle window) {
  DistributionSettingsRecord& d = DistributionSettings;
  const ModelKind kind = ModelSelection.Kind;
  if (!IsContinuousModel(kind)) return true;
  // Zero has no logarithm, so this lower limit is refused for flotation too, unlike the negative
  // limits tested next.
  if (d.LogarithmicGrid && d.Smin == 0.0f) {
    Tell(window,
         "smin = 0 is incompatible with log spacing of grid\n - switching off - please confirm",
         "");
    d.LogarithmicGrid = false;
    ModelParameters.MassOrDFitted[4] = 0;  // the grid switch travels as this flag
    // The flag was changed after the parameters were read back, so the vector is packed again to
    // carry the corrected grid switch.
    PackParameterVector();
    return false;
  }
  if (d.LogarithmicGrid && (d.Smin < 0.0f || d.Smax < 0.0f) && kind != ModelKind::CSFlotation) {
    Tell(window,
         "smin < 0 and smax < 0 is incompatible with log spacing of grid\n - switching off - "
         "please confirm",
         "");
    d.LogarithmicGrid = false;
    ModelParameters.MassOrDFitted[4] = 0;  // the grid switch travels as this flag
    PackParameterVector();
    return false;
  }
  if (kind == ModelKind::CSFf0 || kind == ModelKind::CSFf0OneDiscrete) {
    // Equal limits are refused as well: 1.2 to 1.2 leaves no range. Written as a negated
    // comparison, it also catches a value that is not a number. Unlike the grid switch, the limits
    // are left as entered for the user to change.
    if (!(d.Ff0Max > d.Ff0Min)) {
      ErrorBox("Error in bCofSff0: ff0max must be larger than ff0min");
      return false;
    }
    if (!(d.Ff0GridCount > 1.0f)) {
      ErrorBox("Error in bCofSff0: ff0resolution must be integer > 1");
      return false;
    }
  }
  return true;
}
