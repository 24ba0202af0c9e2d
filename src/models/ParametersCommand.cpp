/*
 * Runs the parameter dialog: the model records are turned into ticks and texts keyed by entry
 * number, shown, and read back. CmParameters unpacks ParameterVector into ModelParameters,
 * FillParamsBoxTransfer writes the fields, the form edits a copy of them, and
 * ReadParamsBoxTransfer stores the accepted entries. Fill and read are mirror images and ask the
 * same questions about the model kind, so an entry that changes meaning must change in both. The
 * entries reach the vector only with PackParameterVector, after the fit modes have been derived
 * from them. ModelEntries is called between these steps for what belongs to single kinds.
 */
#include "models/ParametersCommand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "state/ModelSelection.h"
#include "data/ComponentGridSignals.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "state/DistributionSettingsRecords.h"
#include "models/ModelSpecificEntries.h"
#include "models/ParameterPacking.h"
#include "models/ParamsBox.h"
#include "models/SimulateModel.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "state/SpeciesEngineParameters.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

// Set true when the command starts on the dialog and back to false on Cancel; ending an EqTest
// leaves it untouched.
bool ParametersConfirmed = false;
bool ParameterDialogOpen = false;
ParametersCommandLinksRecord ParametersCommandLinks;

namespace {

// A fitted meniscus or bottom that lies outside its own range of variation,
// or on the wrong side of the fit limits.
bool FittedPositionOutsideLimits() {
  // A fit limit of 0 or below counts as not set and is not compared. Equality with a set limit
  // already counts as outside: with FitLeftLim 6.1 a fitted meniscus of 6.1 is reported, one of
  // 6.0 only if it leaves MINMENISCUS to MAXMENISCUS. Positions that are not fitted never count.
  const FitControlRecord& f = FitControl;
  const ModelParametersRecord& m = ModelParameters;
  const ScanDataSetRecord& d = ScanDataSet;
  const bool meniscus =
      m.MeniscusFitted && (m.Meniscus < f.MINMENISCUS || m.Meniscus > f.MAXMENISCUS ||
                           (d.FitLeftLim > 0.0f && m.Meniscus >= d.FitLeftLim));
  const bool bottom = m.BottomFitted && (m.Bottom < f.MINBOTTOM || m.Bottom > f.MAXBOTTOM ||
                                         (d.FitRightLim > 0.0f && m.Bottom <= d.FitRightLim));
  return meniscus || bottom;
}

using platform::FormState;

bool IsScalingLawModel(ModelKind k) {
  return k == ModelKind::CSGeneralScalingLaw || k == ModelKind::FMScalingLaw;
}

// Models whose entry 440 is the signal per mg/ml instead of the step limit.
bool ShowsSignalPerConcentration(ModelKind k) {
  // Asked by both the fill and the read, so that the entry is stored as the quantity it was shown
  // as. Where this is false, ReadParamsBoxTransfer leaves the entry alone.
  return IsNonidealSpeciesKind(k) || k == ModelKind::NonidealCS || k == ModelKind::HinderedCS ||
         SpeciesEngineParameters.AssociationNonidealityOn;
}

bool Electrophoresis() {
  return CurrentGeometry() == LammGeometry::LinearForceElectrophoresis;
}

using model_entries::Number;
using model_entries::Tick;

float NumberF(const FormState& t, int id) {
  return static_cast<float>(Number(t, id));
}

// The run temperature: the mean of the scans' temperatures (20 degrees
// Celsius without scans or with light-scattering data).
double RunTemperature() {
  // The test for no files also keeps the division below from dividing by zero. Scans at 19.8 and
  // 20.6 give 20.2.
  const ScanDataSetRecord& d = ScanDataSet;
  if (d.NFILES < 1 || DlsDataMode) return 20.0;
  double sum = 0.0;
  for (int i = 1; i <= d.NFILES; ++i) sum += d.ScanHeaders[i].Temperature;
  return sum / d.NFILES;
}

// Brings VBAR20 in line with a changed VBAR for continuous models. Equal values need nothing;
// within half a degree of 20 the value is copied silently, so 20.4 copies, while 21.0 asks first.
// Answering No leaves VBAR20 as it was.
void AskVbar20AtRunTemperature(platform::WindowHandle window) {
  const ModelKind k = ModelSelection.Kind;
  if (!IsContinuousModel(k)) return;
  // For these continuous kinds VBAR20 is neither copied nor asked about.
  switch (k) {
    case ModelKind::LsGStar:
    case ModelKind::ElectrophoresisLsGStar:
    case ModelKind::ZoneLsGStar:
    case ModelKind::ExtrapolateLsGStar:
    case ModelKind::CSFixFf0FloatingVbar:
    case ModelKind::CSGeneralScalingLaw:
    case ModelKind::FMScalingLaw:
      return;
    default:
      break;
  }
  SolventConditionsRecord& s = SolventConditions;
  if (s.VBAR20 == s.VBAR) return;
  double t = RunTemperature();
  if (std::fabs(t - 20.0) <= 0.5) {
    s.VBAR20 = s.VBAR;
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "set VBAR20 equal to VBAR(%.2fC)?", t);
  if (platform::Current().ShowMessageBox({window, text, "SETTING VBAR PARAMETERS",
                                          platform::BoxIcon::Question,
                                          platform::BoxButtons::YesNo}) == platform::BoxAnswer::Yes)
    s.VBAR20 = s.VBAR;
}

}  // namespace

// Gives a value as text in the wanted format if that loses nothing, else in the shortest form that
// reads back as the same float. For example 0.00001234 in "%.5f" would become 0.00001, so the
// digits are raised until "1.234e-05" matches. Opening the dialog therefore does not cut small
// values down to the format's decimals.
std::string FieldText(const char* format, double value) {
  constexpr std::size_t kFieldCharacters = 14;
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  const float shown = static_cast<float>(std::atof(text));
  const float exact = static_cast<float>(value);
  // Values made by sums or read from files carry float noise in their last
  // bits: the field's own digits are shown when they lie within a few units
  // of that last bit, so the user reads "7.1500", not "7.1499996".
  constexpr float kNoise = 4.0f * std::numeric_limits<float>::epsilon();
  // The tolerance is relative, about 4.8e-7 of the value, which is some 3.4e-6 at 7.15. For a
  // value of 0 it is 0, and the equality test decides.
  const bool withinNoise = std::fabs(shown - exact) <= kNoise * std::fabs(exact);
  if (std::string(text).size() <= kFieldCharacters && (shown == exact || withinNoise)) return text;
  // The shortest "%g" form that gives the same float back.
  for (int digits = 1; digits <= 9; ++digits) {
    // Nine significant digits identify any float, so a finite value finds its match within the
    // loop. A NaN equals nothing and simply leaves with the last text.
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (static_cast<float>(std::atof(text)) == static_cast<float>(value)) break;
  }
  return text;
}

// Expects ModelParameters to be unpacked already. The common layout is written first and the
// special kinds then overwrite single entries, so the later assignments must stay below the loop.
void FillParamsBoxTransfer(FormState& t) {
  const ModelParametersRecord& m = ModelParameters;
  const ModelKind kind = ModelSelection.Kind;
  const bool massForm = FitControl.MassInsteadOfD;
  const bool csGroup = UsesStandardCSKernel(kind);
  const bool buffer = BufferColumnShown(kind);
  const bool zone = IsZoneModel(kind);
  // Whole numbers are only the preferred form for a mass: 50000 shows as "50000", but 50000.4
  // fails the comparison in FieldText and shows as "50000.4".
  const char* massFormat =
      (!massForm || IsAssociationKind(kind) || IsContinuousModel(kind)) ? "%.5f" : "%.0f";
  for (int k = 1; k <= 4; ++k) {
    t.checked[ComponentOnId(k)] = m.ComponentOn[k] != 0;
    t.checked[ConcentrationFitId(k)] = m.ConcentrationFitted[k] != 0;
    t.checked[MassOrDFitId(k)] = m.MassOrDFitted[k] != 0;
    t.checked[SedCoefficientFitId(k)] = m.SedCoefficientFitted[k] != 0;
    t.texts[ConcentrationId(k)] = FieldText("%.5f", m.Concentration[k]);
    t.texts[MassOrDId(k)] = FieldText(massFormat, m.MassOrD[k]);
    t.texts[SedId(k)] = FieldText("%.5f", m.SedCoefficient[k]);
  }
  // In zone models the fourth s entry and its tick stand for LamellaWidth, replacing what the loop
  // wrote there.
  if (zone) t.checked[SedCoefficientFitId(4)] = m.LamellaWidthFitted != 0;
  if (csGroup) {
    // One value picks the format of both entries, so they show alike: 25 appears as "25.0", 1500
    // as "1500".
    const char* rangeFormat = m.SedCoefficient[1] > 1000.0f ? "%.0f" : "%.1f";
    t.texts[ConcentrationId(1)] = FieldText("%.0f", m.Concentration[1]);
    t.texts[MassOrDId(1)] = FieldText(rangeFormat, m.MassOrD[1]);
    t.texts[SedId(1)] = FieldText(rangeFormat, m.SedCoefficient[1]);
  }
  // The grid counts of the distributions (the resolution, and the f/f0
  // resolution of the two-dimensional models) are whole numbers: shown as
  // such, not as "100.00000".
  const auto wholeNumber = [](float v) { return std::floor(v) == v && std::fabs(v) < 1e9f; };
  if (IsContinuousModel(kind) && wholeNumber(m.Concentration[1]))
    t.texts[ConcentrationId(1)] = FieldText("%.0f", m.Concentration[1]);
  if ((kind == ModelKind::CSFf0 || kind == ModelKind::CSFf0OneDiscrete) &&
      wholeNumber(m.SedCoefficient[4]))
    t.texts[SedId(4)] = FieldText("%.0f", m.SedCoefficient[4]);
  if (zone) t.texts[SedId(4)] = FieldText("%.5f", m.LamellaWidth);
  // These texts are no numbers. ReadParamsBoxTransfer makes the same BufferColumnShown test and
  // leaves Concentration[4] and MassOrD[4] untouched, otherwise the word would be parsed into
  // them.
  if (buffer) t.texts[426] = t.texts[427] = t.texts[428] = "buffer";
  // The baseline shows as fitted when it is fitted itself or systematic noise is on. Only while TI
  // or RI noise is fitted does an earlier unticking by the user win over that.
  const bool noiseFloatsBaseline = FitControl.TINoiseFitted || m.RINoiseFitted;
  const bool baselineFloats = m.BaselineFitted != 0 || m.SystematicNoiseOn;
  t.checked[kBaselineFit] =
      baselineFloats && !(noiseFloatsBaseline && m.BaselineFitUnticked) ? 1 : 0;
  t.texts[kBaseline] = FieldText("%.5f", m.Baseline);
  t.checked[kMeniscusFit] = m.MeniscusFitted != 0;
  t.texts[kMeniscus] = FieldText("%.4f", m.Meniscus);
  t.checked[kBottomFit] = m.BottomFitted != 0;
  t.texts[kBottom] =
      FieldText("%.4f", Electrophoresis() ? m.ElectrophoresisColumnLength : m.Bottom);
  t.checked[kTINoiseFit] = FitControl.TINoiseFitted;
  t.checked[kRINoiseFit] = m.RINoiseFitted;
  const LammSolverSettingsRecord& s = LammSolverSettings;
  // Held as a fraction, shown in percent: 0.001 appears as "0.100".
  t.texts[kToleranceEntry] = FieldText("%.3f", 100.0 * FitControl.FitCycleTolerance);
  t.texts[kGridSizeEntry] = FieldText("%.0f", s.DefaultLammGridSize);
  t.texts[kStepEntry] =
      FieldText("%.4f", ShowsSignalPerConcentration(kind) ? ScanDataSet.SignalPerConcentration
                                                          : s.MaxChangePerStep);
  t.checked[kClaverieSimulations] = s.FixedGrid;
  t.checked[kAutoMethod] = s.AutomaticAlgorithm;
  t.checked[kMoveHat] = s.MovingFrame;
  t.texts[kModelEntry] = FieldText("%.2f", s.AutoSGridValue);
  t.checked[kAutoSHat] = s.AutoSGrid;
  t.checked[kFixedDt] = s.FixedTimeStep;
  // Each switch drives a pair of opposite buttons, 447/448 for the first up to 453/454 for the
  // fourth. Only the odd one of a pair is read back.
  for (int k = 1; k <= 4; ++k) {
    t.checked[445 + 2 * k] = m.LocalGlobalSwitches[k];
    t.checked[446 + 2 * k] = !m.LocalGlobalSwitches[k];
  }
}

// Changes the records but not ParameterVector, which holds the former values until the caller
// packs. Unpacking before that would discard the entries.
void ReadParamsBoxTransfer(const FormState& t) {
  ModelParametersRecord& m = ModelParameters;
  const ModelKind kind = ModelSelection.Kind;
  const bool buffer = BufferColumnShown(kind);
  for (int k = 1; k <= 4; ++k) m.ComponentOn[k] = Tick(t, ComponentOnId(k));
  if (!buffer) m.Concentration[4] = NumberF(t, 426);
  for (int k = 1; k <= 3; ++k) m.Concentration[k] = NumberF(t, ConcentrationId(k));
  for (int k = 1; k <= 3; ++k) m.MassOrD[k] = NumberF(t, MassOrDId(k));
  // The non-ideal c(s) models show log10 kd in entry 427.
  if (!buffer && kind != ModelKind::NonidealCS && kind != ModelKind::HinderedCS)
    m.MassOrD[4] = NumberF(t, 427);
  for (int k = 1; k <= 3; ++k) m.SedCoefficient[k] = NumberF(t, SedId(k));
  // Entry 428 has one owner per kind: the lamella width, ExtraParameter[3], or the s of component
  // 4. In the first two cases SedCoefficient[4] keeps its value.
  if (IsZoneModel(kind))
    m.LamellaWidth = NumberF(t, 428);
  else if (IsScalingLawModel(kind))
    m.ExtraParameter[3] = NumberF(t, 428);
  else if (!buffer)
    m.SedCoefficient[4] = NumberF(t, 428);
  m.Baseline = NumberF(t, kBaseline);
  // Kept to notice a moved meniscus or bottom, which marks the data as changed. The flag is only
  // raised here, never cleared.
  const float meniscus = m.Meniscus, bottom = m.Bottom;
  m.Meniscus = NumberF(t, kMeniscus);
  if (Electrophoresis()) {
    m.ElectrophoresisColumnLength = NumberF(t, kBottom);
    // The entry holds a length, so the meniscus must have been read first: 6.0 with a length of
    // 1.2 puts the bottom at 7.2.
    m.Bottom = m.Meniscus + m.ElectrophoresisColumnLength;
  } else {
    m.Bottom = NumberF(t, kBottom);
  }
  if (m.Meniscus != meniscus || m.Bottom != bottom) ScanDataSet.DataChanged = true;
  if (ShowsSignalPerConcentration(kind)) ScanDataSet.SignalPerConcentration = Number(t, kStepEntry);
  for (int k = 1; k <= 4; ++k) {
    m.ConcentrationFitted[k] = Tick(t, ConcentrationFitId(k));
    m.MassOrDFitted[k] = Tick(t, MassOrDFitId(k));
    if (IsZoneModel(kind) && k == 4)
      m.LamellaWidthFitted = Tick(t, SedCoefficientFitId(4));
    else
      m.SedCoefficientFitted[k] = Tick(t, SedCoefficientFitId(k));
  }
  if (IsScalingLawModel(kind)) m.ExtraParameterFitted[3] = Tick(t, 425);
  m.BaselineFitted = Tick(t, kBaselineFit);
  // Remembered apart from BaselineFitted, because the next fill would otherwise tick the box again
  // whenever SystematicNoiseOn is set.
  m.BaselineFitUnticked = m.BaselineFitted == 0;
  m.MeniscusFitted = Tick(t, kMeniscusFit);
  m.BottomFitted = Tick(t, kBottomFit);
  FitControl.TINoiseFitted = Tick(t, kTINoiseFit) != 0;
  m.RINoiseFitted = Tick(t, kRINoiseFit) != 0;
  m.LocalGlobalSwitches[1] = Tick(t, 447) != 0;
  m.LocalGlobalSwitches[2] = Tick(t, 449) != 0;
  // For the two non-ideal c(s) kinds the third switch keeps its value.
  if (kind != ModelKind::NonidealCS && kind != ModelKind::HinderedCS)
    m.LocalGlobalSwitches[3] = Tick(t, 451) != 0;
  m.LocalGlobalSwitches[4] = Tick(t, 453) != 0;
}

// Returns false only on Cancel; true means the entries were taken over, or that a running EqTest
// was ended instead of opening the dialog. The loop repeats the whole dialog when the grid
// settings are not accepted.
bool CmParameters(platform::WindowHandle window) {
  for (;;) {
    if (ParametersCommandLinks.EqTestActive()) {
      ParametersCommandLinks.ResetEqTest();
      return true;
    }
    ParametersConfirmed = true;
    MaybePlayInfoSound();
    // What the command changes before it shows the dialog (the vector
    // unpacked, the loadings of a linear solve flagged, intensity data held
    // to a constant loading) is for the dialog's fields: Cancel leaves
    // every value and flag as it was before.
    const ModelParametersRecord keptParameters = ModelParameters;
    const auto keptVector = ParameterVector;
    const auto keptFitted = ParameterFitted;
    ModelParametersRecord& m = ModelParameters;
    if (ScanReaderOptions.IntensityData) {
      m.InitialConcentrationConstant = true;
      m.InitialConcentrationExperimental = false;
    }
    // Must come before the fill: the vector is what a fit works on, so its values have to reach
    // ModelParameters to be shown.
    UnpackParameterVector();
    if (m.LinearConcentrations)
      for (int k = 1; k <= 4; ++k)
        if (m.ComponentOn[k]) m.ConcentrationFitted[k] = 1;

    FormState& t = ParamsBoxTransfer;
    FillParamsBoxTransfer(t);
    const ModelKind kind = ModelSelection.Kind;
    ModelEntries entries(window, kind);
    entries.BeforeDialog(t);
    ParamsBoxLayoutInfo layout = ParamsBoxLayout(kind, FitControl.MassInsteadOfD);
    // A kind without a form skips the dialog and goes on as if accepted, with the transfer as it
    // was filled.
    if (layout.resource != 0) {
      platform::FormRequest request;
      request.owner = window;
      request.caption = layout.title;
      request.items = std::move(layout.items);
      request.state = t;
      // Built from request.items, since layout.items has been moved from by now.
      request.check = ParamsBoxCheckFor(request.items);
      ParameterDialogOpen = true;
      const bool ok = platform::ShowForm(request);
      ParameterDialogOpen = false;
      if (!ok) {
        ParametersConfirmed = false;
        // Called before the kept records are put back, so the restored values have the last word.
        entries.Cancelled(t);
        ModelParameters = keptParameters;
        ParameterVector = keptVector;
        ParameterFitted = keptFitted;
        return false;
      }
      t = request.state;
    }
    ParameterDialogOpen = false;
    // The two calls enclose the common read: at AfterDialog ModelParameters still holds the values
    // from before the dialog, at AfterReadBack it holds the new ones.
    entries.AfterDialog(t);
    ReadParamsBoxTransfer(t);
    entries.AfterReadBack(t);

    LammSolverSettingsRecord& s = LammSolverSettings;
    if (IsContinuousModel(kind)) {
      // Continuous kinds do not keep the user's choice here: ElectrophoresisCV gets the moving
      // frame, the others the fixed grid, and the two flags are always opposite.
      const bool movingHat = kind == ModelKind::ElectrophoresisCV;
      s.MovingFrame = movingHat;
      s.FixedGrid = !movingHat;
    }
    // The box comes once for a newly fitted meniscus or bottom, and again
    // whenever a fitted position was typed outside its range or beyond the
    // fit limits: a fit started there cannot move it back inside.
    if ((m.MeniscusFitted || m.BottomFitted) &&
        (!m.MeniscusRangeConfirmed || FittedPositionOutsideLimits())) {
      // The limits box takes the parameters from the vector first; packed
      // now, the vector holds the entries just read back instead of the
      // state before the dialog, which would undo them.
      PackParameterVector();
      ParametersCommandLinks.EditMeniscusBottomLimits(window, false);
      m.MeniscusRangeConfirmed = true;
    }
    // Has to happen before DeriveFitModeFlags, which would otherwise derive the modes with TI
    // noise still on.
    if (ScanDataSet.EquilibriumDataMode && FitControl.TINoiseFitted) {
      FitControl.TINoiseFitted = false;
      platform::Current().ShowMessageBox(
          {window, "switching off TI noise - not implemented for sed eq data", "",
           platform::BoxIcon::Warning, platform::BoxButtons::Ok});
    }
    // Derive first, then pack, so that the vector receives the derived flags and masses.
    DeriveFitModeFlags();
    PackParameterVector();
    // Follows the packing because that copies the vbar slot of a continuous model into
    // SolventConditions; asked earlier, the comparison would use the former VBAR.
    AskVbar20AtRunTemperature(window);
    AllocComponentGridArrays();
    // The entries are already packed at this point, so the unpacking at the top of the loop brings
    // them back for correction instead of the older values.
    if (!entries.GridSettingsAccepted()) continue;  // the dialog again, corrected
    entries.Finish();
    return true;
  }
}
