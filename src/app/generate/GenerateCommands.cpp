#include "app/generate/GenerateCommands.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <vector>

#include "app/support/CommandTable.h"
#include "app/run/RunFitCommands.h"
#include "app/datacmds/SaveDialogs.h"
#include "app/support/LoadingSupport.h"
#include "app/support/OptionBoxes.h"
#include "state/LoadOptions.h"
#include "state/ModelSelection.h"
#include "state/SyntheticSeries.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/FilePathParts.h"
#include "data/ScanDataSet.h"
#include "data/ScanOutputSupport.h"
#include "data/SiblingExport.h"
#include "data/SyntheticData.h"
#include "state/SolventConditions.h"
#include "state/DisplayState.h"
#include "models/GlobalLammState.h"
#include "models/ParameterPacking.h"
#include "models/ParametersCommand.h"
#include "state/ComputationAbort.h"
#include "state/FitControl.h"
#include "state/ModelParameters.h"
#include "state/DistributionSettingsRecords.h"
#include "state/ParameterVector.h"
#include "state/SpeciesEngineParameters.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

namespace {

const char* const kGenerateCaption = "GENERATE DATA";
constexpr float kGeneratedBottom = 7.2f;
constexpr float kDefaultMeniscus = 6.2f;
// Optical path of the cell, cm: extinction per cm times this is the signal
// per molar concentration.
constexpr float kOpticalPath = 1.2f;
// Density of water at 20 degrees Celsius, which the sibling program expects
// for a simulated run.
constexpr float kWaterDensity = 0.99823f;
constexpr int kTotalLoadingSlot = 11;
constexpr int kFirstConstantSlot = 3;
constexpr int kSecondConstantSlot = 7;
constexpr int kTraceSlot = 10;
constexpr int kMeniscusSlot = 13;
constexpr int kMassAndSMenuItem = 217;

bool AskGenerateValue(TXLAWindow& window, float& value, float start, const std::string& prompt) {
  return InputPositiveFloatIn(window.Handle(), value, start, true, prompt.c_str(),
                              kGenerateCaption);
}

bool AskSigned(TXLAWindow& window, float& value, float start, const std::string& prompt) {
  return InputFloatIn(window.Handle(), value, start, true, prompt.c_str(), kGenerateCaption);
}

// A count box, then one box per member, each text formatted with the
// member's number; false on any cancel.
bool AskList(TXLAWindow& window, const char* countText, const char* memberText, float start,
             std::vector<float>& values) {
  float count = 2.0f;
  if (!AskGenerateValue(window, count, 2.0f, countText)) return false;
  const int n = static_cast<int>(std::floor(std::min(count, 1000.0f)));
  values.clear();
  for (int k = 1; k <= n; ++k) {
    char text[160];
    std::snprintf(text, sizeof text, memberText, k);
    float v = start;
    if (!AskGenerateValue(window, v, start, text)) return false;
    values.push_back(v);
  }
  return true;
}

void SetMeniscusAndBottom(float meniscus) {
  UnpackParameterVector();
  ModelParameters.Meniscus = meniscus;
  ModelParameters.Bottom = kGeneratedBottom;
  PackParameterVector();
  DefaultMeniscusBottomLimits();
}

// log10 of an association constant (1/M) in signal units: K / eps'^(n-1)
// times the stoichiometric factor. Summed as logarithms: the octamer's
// eps'^7 passes float range from an extinction of 2.7e5 (the constant was
// then -inf).
float SignalConstant(float factor, float k, float epsilon, int power) {
  return static_cast<float>(std::log10(static_cast<double>(factor) * k) -
                            power * std::log10(static_cast<double>(epsilon)));
}

// A value that the model takes as a logarithm (an association constant, or
// the extinction coefficient that converts it to signal units): zero or a
// negative value has none, so the question is asked again, offering what it
// offered first; false on Cancel.
bool AskLogarithmicValue(TXLAWindow& window, float& value, float start, const std::string& prompt) {
  for (;;) {
    if (!AskSigned(window, value, start, prompt)) return false;
    if (value > 0.0f) return true;
    ShowOkBox(window, prompt + " must be greater than 0", kGenerateCaption);
  }
}

// The total loading and the association constants of the self-associating
// models, from an extinction coefficient and molar concentrations.
bool AskAssociation(TXLAWindow& window, ModelKind kind) {
  float extinction = 100000.0f, micromolar = 1.0f;
  if (!AskLogarithmicValue(window, extinction, 100000.0f, "extinction coefficient [M^-1cm^-1]"))
    return false;
  const float epsilon = extinction * kOpticalPath;
  if (!AskSigned(window, micromolar, 1.0f, "total molar concentration [uM]")) return false;
  const float total = epsilon * micromolar * 1e-6f;
  ParameterVector[kTotalLoadingSlot] = total;
  SyntheticTotalLoading = total;
  float k1 = 500000.0f, k2 = 0.0f;
  switch (kind) {
    case ModelKind::MonomerDimer:
      if (!AskLogarithmicValue(window, k1, 500000.0f, "Ka12 [1/M]")) return false;
      ParameterVector[kFirstConstantSlot] = SignalConstant(2.0f, k1, epsilon, 1);
      break;
    case ModelKind::MonomerTrimer:
      if (!AskLogarithmicValue(window, k1, 500000.0f, "Ka13 [1/M]")) return false;
      ParameterVector[kFirstConstantSlot] = SignalConstant(3.0f, k1, epsilon, 2);
      break;
    case ModelKind::SelfAssociation124:
      if (!AskLogarithmicValue(window, k1, 500000.0f, "Ka12 [1/M]")) return false;
      ParameterVector[kFirstConstantSlot] = SignalConstant(1.0f, k1, epsilon, 1);
      if (!AskLogarithmicValue(window, k2, k1, "Ka14 [1/M]")) return false;
      ParameterVector[kSecondConstantSlot] = SignalConstant(4.0f, k2, epsilon, 3);
      break;
    case ModelKind::SelfAssociation148:
      if (!AskLogarithmicValue(window, k1, 500000.0f, "Ka14 [1/M]")) return false;
      ParameterVector[kFirstConstantSlot] = SignalConstant(4.0f, k1, epsilon, 3);
      if (!AskLogarithmicValue(window, k2, k1, "Ka18 [1/M]")) return false;
      ParameterVector[kSecondConstantSlot] = SignalConstant(8.0f, k2, epsilon, 7);
      break;
    default:
      break;
  }
  return true;
}

// The parameters dialog for the velocity scans about to be generated,
// whatever data are loaded now: OK or Cancel.
bool ParametersOfGeneratedScans(TXLAWindow& window) {
  ParametersForGeneratedScans = true;
  const bool ok = CmParameters(window.Handle());
  ParametersForGeneratedScans = false;
  return ok;
}

// The loadings of the species are what is simulated: while concentrations
// are solved as linear parameters, the simulation would scale each species
// to the (not yet existing) data and write noise alone.
class GivenLoadings {
 public:
  GivenLoadings() : kept_(ModelParameters.LinearConcentrations) {
    ModelParameters.LinearConcentrations = false;
  }
  ~GivenLoadings() { ModelParameters.LinearConcentrations = kept_; }
  GivenLoadings(const GivenLoadings&) = delete;
  GivenLoadings& operator=(const GivenLoadings&) = delete;

 private:
  bool kept_;
};

// What a single generation changes before its parameters dialog: the M or
// D form, the slots and the records packed from them, the meniscus and
// bottom with their ranges, the solvent a conversion without data assumed,
// and the loading of an association model. Given back when the command
// ends before it generates anything.
class AnalysisBeforeGeneration {
 public:
  explicit AnalysisBeforeGeneration(TXLAWindow& window)
      : window_(window),
        values_(ParameterVector),
        flags_(ParameterFitted),
        parameters_(ModelParameters),
        species_(SpeciesEngineParameters),
        distribution_(DistributionSettings),
        solvent_(SolventConditions),
        fit_(FitControl),
        totalLoading_(SyntheticTotalLoading) {}
  ~AnalysisBeforeGeneration() {
    if (kept_) return;
    ParameterVector = values_;
    ParameterFitted = flags_;
    ModelParameters = parameters_;
    SpeciesEngineParameters = species_;
    DistributionSettings = distribution_;
    SolventConditions = solvent_;
    FitControl = fit_;
    SyntheticTotalLoading = totalLoading_;
    window_.CheckMenuItem(kMassAndSMenuItem, FitControl.MassInsteadOfD);
  }
  AnalysisBeforeGeneration(const AnalysisBeforeGeneration&) = delete;
  AnalysisBeforeGeneration& operator=(const AnalysisBeforeGeneration&) = delete;
  void Keep() { kept_ = true; }

 private:
  TXLAWindow& window_;
  std::array<float, ParameterCount + 1> values_;
  std::array<int, ParameterCount + 1> flags_;
  ModelParametersRecord parameters_;
  SpeciesEngineParametersRecord species_;
  DistributionSettingsRecord distribution_;
  SolventConditionsRecord solvent_;
  FitControlRecord fit_;
  float totalLoading_;
  bool kept_ = false;
};

bool VelocityMeniscus(float meniscus) {
  return !DlsDataMode && meniscus > 0.0f && meniscus < kGeneratedBottom;
}

bool SelfAssociating(ModelKind k) {
  return k == ModelKind::MonomerDimer || k == ModelKind::MonomerTrimer ||
         k == ModelKind::SelfAssociation124 || k == ModelKind::SelfAssociation148;
}

void TouchFile(const std::string& path) {
  platform::WriteFileReplacing(path, "");
}

// The folder of set n, with its trailing separator; empty when it cannot be
// made.
std::string MakeSetFolder(const PathParts& pattern, int n) {
  const std::string folder = FolderOf(pattern) + "/" + std::to_string(n) + "/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

std::string InfoText(const char* format, double v) {
  char text[80];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

void WriteSetDescription(const std::string& folder, int count, float tracePercent, float dr,
                         float rpm, float noise, float meniscus) {
  platform::WriteFileReplacing(folder + "info_" + std::to_string(count) + ".txt",
                               SeriesInfoText(tracePercent, dr, rpm, noise, meniscus));
  TouchFile(folder + InfoText("tracepercent=%.3f", tracePercent) + ".info");
  TouchFile(folder + InfoText("dr=%.4f_cm", dr) + ".info");
  TouchFile(folder + InfoText("omega=%.0f_rpm", rpm) + ".info");
  TouchFile(folder + InfoText("noise=%.3f", noise) + ".info");
  TouchFile(folder + InfoText("meniscus=%.3f", meniscus) + ".info");
}

struct SeriesSettings {
  std::vector<float> dr, rpm, noise, menisci, traces;
  float acceleration = -1.0f, interval = 300.0f, scans = 0.0f;
  int offset = 0;
};

// The number of the first set's folder is offset + 1; the numbers stay
// within what a folder name of digits and an int hold.
constexpr int kMostSetFolderOffset = 100000000;

bool AskSeries(TXLAWindow& window, SeriesSettings& s) {
  if (!AskList(window, "# radial increments?", "%d - density of points dr (cm)", 0.001f, s.dr))
    return false;
  if (!AskList(window, "# rotor speeds?", "%d - rotor speed (rpm)?", 50000.0f, s.rpm)) return false;
  if (AskYesNoBox(window, "simulate with rotor acceleration phase?", kGenerateCaption) &&
      !AskGenerateValue(window, s.acceleration, 200.0f, "acceleration (rpm/sec)"))
    s.acceleration = -1.0f;
  if (!AskGenerateValue(window, s.interval, 300.0f, "time interval of scans (sec)")) return false;
  if (!AskSigned(window, s.scans, 0.0f, "number of simulated scans (0 for auto)")) return false;
  if (!AskList(window, "# noise levels?", "%d - noise level?", 0.01f, s.noise)) return false;
  if (!AskList(window, "# menisci?", "%d - meniscus (cm)?", 6.2f, s.menisci)) return false;
  if (!AskList(window, "# trace concentrations?", "%d - 2nd species concentration (%%)?", 1.0f,
               s.traces))
    return false;
  for (float& t : s.traces) t *= 0.01f;
  return InputWholeIn(window.Handle(), s.offset, 0, -kMostSetFolderOffset, kMostSetFolderOffset,
                      "directory # offset", kGenerateCaption);
}

// With an automatic scan count, every meniscus must lie before the right
// fit limit and the first species must sediment.
bool AutomaticCountPossible(TXLAWindow& window, const SeriesSettings& s) {
  if (s.scans >= 1.0f) return true;
  const float s1 = ModelParameters.SedCoefficient[1];
  for (float rpm : s.rpm)
    for (float m : s.menisci)
      if (AutomaticScanCount(rpm, s1, m, ScanDataSet.FitRightLim, s.interval) < 1) {
        ShowOkBox(window,
                  "cannot choose the number of scans automatically: the first species needs a "
                  "positive s and the right fit limit must lie beyond every meniscus - please "
                  "enter the number of scans",
                  kGenerateCaption, platform::BoxIcon::Error);
        return false;
      }
  return true;
}

void GenerateSet(TXLAWindow& window, const PathParts& pattern, const std::string& folder, int n,
                 float dr, float rpm, float noise, const SeriesSettings& s, float meniscus) {
  SyntheticDataRequest q;
  q.radialStep = dr;
  q.rpm = rpm;
  q.acceleration = s.acceleration;
  q.noise = noise;
  q.interval = s.interval;
  q.firstTime = s.acceleration > 0.0f ? rpm / s.acceleration + 10.0f : 0.0f;
  // Held within what an int takes; beyond the bound the generation refuses it.
  q.scanCount = s.scans >= 1.0f ? static_cast<int>(std::floor(std::min(
                                      s.scans, static_cast<float>(MostGeneratedScans + 1))))
                                : AutomaticScanCount(rpm, ModelParameters.SedCoefficient[1],
                                                     meniscus, ScanDataSet.FitRightLim, s.interval);
  q.path = folder + pattern.Name + pattern.Extension;
  loading::WaitCursor wait(window);
  bool generated = false;
  {
    GivenLoadings loadings;
    ComputationAbort = false;
    generated = GenerateSyntheticData(window.Handle(), q);
  }
  // A set whose model could not be simulated has no scans to describe.
  if (!generated && ScanDataSet.NFILES == 0) return;
  auto& solvent = SolventConditions;
  const float density = solvent.BufferDensity;
  solvent.BufferDensity = kWaterDensity;
  ExportSiblingXp(window.Handle(), folder + "xp" + std::to_string(n) + ".xp");
  solvent.BufferDensity = density;
}

}  // namespace

int AutomaticScanCount(float rpm, float s1, float meniscus, float rightLimit, float interval) {
  if (!(s1 > 0.0f) || !(meniscus > 0.0f) || !(rightLimit > meniscus) || !(interval > 0.0f) ||
      !(rpm > 0.0f))
    return -1;
  const double omega = rpm * 2.0 * std::numbers::pi / 60.0;
  const double k = omega * omega * 1e-13 * s1;
  // Held within what an int takes: beyond the bound the generation refuses it.
  const double count = std::floor(std::log(rightLimit / meniscus) / k / interval);
  return static_cast<int>(std::min(count, MostGeneratedScans + 1.0));
}

std::string SeriesInfoText(float tracePercent, float dr, float rpm, float noise, float meniscus) {
  char text[400];
  std::snprintf(
      text, sizeof text, "%f (percent ctrace)\n%f (dr)\n%f (omega)\n%f (noise)\n%f (meniscus)\n",
      static_cast<double>(tracePercent), static_cast<double>(dr), static_cast<double>(rpm),
      static_cast<double>(noise), static_cast<double>(meniscus));
  return text;
}

void CmSingle(TXLAWindow& window) {
  const ModelKind kind = ModelSelection.Kind;
  if (IsVanHoldeWeischetFamily(kind)) {
    ShowOkBox(window, "no simulation for van Holde-Weischet boundaries implemented",
              kGenerateCaption);
    return;
  }
  const bool massAndS = IsContinuousModel(kind) ||
                        AskYesNoBox(window, "Fit with M and s instead D and s?", kGenerateCaption);
  SyntheticDataRequest q;
  {
    DialogBusyScope busy(window);
    if (!AskGenerateValue(window, q.radialStep, 0.001f, "density of points dr (cm)")) return;
    if (!AskGenerateValue(window, q.rpm, 50000.0f, "rotor speed (rpm)")) return;
    q.acceleration = -1.0f;
    if (AskYesNoBox(window, "simulate with rotor acceleration phase?", kGenerateCaption) &&
        !AskGenerateValue(window, q.acceleration, 200.0f, "acceleration (rpm/sec)"))
      q.acceleration = -1.0f;
    if (!AskGenerateValue(window, q.interval, 300.0f, "time interval of scans (sec)")) return;
    float scans = 50.0f;
    if (!AskGenerateValue(window, scans, 50.0f, "number of simulated scans")) return;
    q.scanCount =
        static_cast<int>(std::floor(std::min(scans, static_cast<float>(MostGeneratedScans + 1))));
    if (!AskGenerateValue(window, q.noise, 0.01f, "std of noise (OD)")) return;
  }
  // The form, the cell and the loadings are set up for the parameters
  // dialog; cancelled there or at the file name, they are given back.
  AnalysisBeforeGeneration before(window);
  if (massAndS != FitControl.MassInsteadOfD) CmFitMAndS(window);
  UnpackParameterVector();
  // The scans are velocity scans: the meniscus offered is the last velocity
  // set's, or a fresh one where the loaded data's is no position in the
  // cell (the lag axis of correlation functions, none at all).
  if (!VelocityMeniscus(ModelParameters.Meniscus)) ModelParameters.Meniscus = kDefaultMeniscus;
  ModelParameters.Bottom = kGeneratedBottom;
  PackParameterVector();
  DefaultMeniscusBottomLimits();
  if (SelfAssociating(kind)) {
    DialogBusyScope busy(window);
    if (!AskAssociation(window, kind)) return;
  }
  if (!ParametersOfGeneratedScans(window)) return;
  // Refused before the file name is asked, so that nothing set up for the
  // generation stays.
  std::string problem = SyntheticCellProblem();
  if (problem.empty() && q.radialStep > 0.0f) problem = SyntheticSizeProblem(q);
  if (!problem.empty()) {
    ShowOkBox(window, problem + "; nothing was generated", kGenerateCaption,
              platform::BoxIcon::Error);
    return;
  }
  std::string path = InDataFolder("0000x.RA0");
  if (!ChooseSavePath(window, path, "save generated data as")) return;
  // Only a generation that goes ahead keeps what was set up for it: the
  // parameters confirmed in the dialog are then those of the new scans.
  before.Keep();
  q.path = path;
  q.firstTime = 0.0f;
  loading::WaitCursor wait(window);
  GivenLoadings loadings;
  // A single generation is a run: the simulation shows its progress and
  // repaints when it has finished.
  const bool live = SpeciesSignals.LiveRunDisplay;
  SpeciesSignals.LiveRunDisplay = true;
  // A key pressed in an earlier computation is no stop of this one.
  ComputationAbort = false;
  GenerateSyntheticData(window.Handle(), q);
  SpeciesSignals.LiveRunDisplay = live;
  // The window now shows the generated scans; its caption names them as a
  // load names the loaded ones (settings that generate nothing leave the
  // scans, and the caption, as they were).
  const ScanDataSetRecord& d = ScanDataSet;
  if (d.NFILES > 0 && d.ScanHeaders[1].Description == "synthetic")
    SetMainWindowCaption(window.Handle(), "SEDIMENTATION ANALYSIS -> " + OutputFolderOf(path) +
                                              ScanDataSet.ScanFilePaths[1] + "...");
}

void CmSeries(TXLAWindow& window) {
  const ModelKind kind = ModelSelection.Kind;
  if (!IsDiscreteSpeciesModel(kind) || IsVanHoldeWeischetFamily(kind) || IsContinuousModel(kind))
    return;
  if (!ParametersOfGeneratedScans(window)) return;
  std::string path = InDataFolder("0000x.RA0");
  if (!ChooseSavePath(window, path, "save generated data as")) return;
  const PathParts pattern = SplitPath(WithForwardSlashes(path));
  SeriesSettings s;
  {
    DialogBusyScope busy(window);
    if (!AskSeries(window, s)) return;
  }
  if (!AutomaticCountPossible(window, s)) return;
  const int offset = s.offset;
  int count = 0;
  SeriesGenerationRunning = true;
  for (float dr : s.dr)
    for (float rpm : s.rpm)
      for (float noise : s.noise)
        for (float meniscus : s.menisci) {
          ModelParameters.Meniscus = meniscus;
          ParameterVector[kMeniscusSlot] = meniscus;
          for (float trace : s.traces) {
            ++count;
            const int n = offset + count;
            const std::string folder = MakeSetFolder(pattern, n);
            if (folder.empty()) {
              ShowOkBox(window, "could not create new directory", "");
              break;  // on with the next meniscus
            }
            ModelParameters.Concentration[2] = trace;
            ParameterVector[kTraceSlot] = trace;
            WriteSetDescription(folder, count, trace * 100.0f, dr, rpm, noise, meniscus);
            if (DrawingAllowed) platform::Current().DrawWindowText(window.Handle(), 10, 50, folder);
            // The left fit limit first: the meniscus range is kept short of
            // it, and the limit left from earlier data would put the range
            // below this set's meniscus (in the xp file as well).
            ScanDataSet.FitLeftLim = meniscus + 0.01f;
            SetMeniscusAndBottom(meniscus);
            GenerateSet(window, pattern, folder, n, dr, rpm, noise, s, meniscus);
          }
        }
  SeriesGenerationRunning = false;
  RepaintMainWindow(window.Handle());
}

void RegisterGenerateCommands(CommandTable& table) {
  AddCatalogued(table, 214, &CmSingle);
  AddCatalogued(table, 647, &CmSeries);
}
