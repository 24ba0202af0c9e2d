/*
 * Turns the loaded scans and the current analysis into text files for a sibling program: an xp
 * file for the experiment, a parameter file and a configuration file that names both. Both xp
 * writers fill an XpContent, one from the loaded data with prompts, the other from its caller's
 * values, and XpLines turns either into text. The parameter and configuration files are built
 * straight from the shared settings records. Text is gathered in Lines and goes to disk in one
 * call at the end; when that fails, the user is told and the caller gets false.
 */
#include "data/SiblingExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "state/ModelSelection.h"
#include "state/ProgramFlags.h"
#include "state/SiblingPeakList.h"
#include "state/SyntheticSeries.h"
#include "data/DataSetLinks.h"
#include "data/FilePathParts.h"
#include "data/LoadMessages.h"
#include "data/ScanDataSet.h"
#include "data/ScanOutputSupport.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitControl.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "numerics/Hydrodynamics.h"
#include "numerics/PhysicalConstants.h"
#include "platform/ReplacingFile.h"
#include "ui/Boxes.h"
#include "ui/Sounds.h"

namespace {

// Lines of a file in the making; written only once complete, so that a file
// that cannot be created is not left half written.
class Lines {
 public:
  // Takes the text as it stands, so a percent sign in it stays a percent sign. Fixed lines are
  // wrapped in std::string to land here: a bare literal would pick the format overload below.
  void Add(const std::string& line) { text_ += line; }
  // Each argument must suit its conversion in the format; a std::string is passed through c_str().
  template <typename... Args>
  void Add(const char* format, Args... args) {
    text_ += FormatText(format, args...);
  }
  bool WriteTo(const std::string& path) const { return platform::WriteFileReplacing(path, text_); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Everything the xp file says; the two kinds of xp file fill it differently.
struct XpContent {
  // A whole line with its newline, unlike the title, which XpLines completes.
  std::string experimentLine;
  std::string title;
  bool withTitle = true;  // the equilibrium sort writes line 2 without one
  // Written as given: ExportSiblingXp sees to the slash at its end, WriteEquilibriumXp leaves that
  // to its caller.
  std::string folder;
  std::vector<std::string> files;
  double density = 1.0, viscosityLine = 0.001002, vbar = 0.73, vbar20 = 0.73;
  double meniscus = 0.0, bottom = 0.0;
  double maxMeniscus = 0.0, minMeniscus = 0.0, maxBottom = 0.0, minBottom = 0.0;
  double fitLeft = 0.0, fitRight = 0.0, experimentalNoise = 0.01;
  int tiNoise = 0, riNoise = 0, autoBaseline = 0, varyBottom = 0, varyMeniscus = 0;
  int meniscusWarned = 0;
  double baseline = 0.0, extinctionA = 1.0, extinctionB = 1.0, extinctionC = 1.0;
  int centerpiece = 2;
  int fileCount = 0;
  // Kept as a whole line because the two kinds of file word it differently, though both begin with
  // 0.
  const char* lineAfterCount = "0 (no ppMultiLocalConcentrations)\n";
  double pathlength = 1.2;
  int rotorType = 4;
  int extraConcentrationSets = 1;  // numbered sets of ppMultiLocalExtraConcs
  // When set, XpLines stops after the temperature line.
  bool equilibriumSortEnding = false;
};

// Ends the line that XpLines begins with the rotor number, closing its parenthesis. Types other
// than 8 and 4, such as the 0 set for DLS and electrophoresis, become NOROTOR.
const char* RotorName(int type) {
  if (type == 8) return " EIGHTHOLE)\n";
  if (type == 4) return " FOURHOLE)\n";
  return " NOROTOR)\n";
}

// Writes the values in a fixed order, each with its label behind it. What has no field in
// XpContent, such as the weight of 1 or the hydration of 0.3, is a constant here and the same in
// both kinds of file.
Lines XpLines(const XpContent& c) {
  Lines l;
  l.Add(c.experimentLine);
  if (c.withTitle)
    l.Add("%s (exported xp file from TALUVO)\n", c.title.c_str());
  else
    l.Add(std::string("(exported xp file from TALUVO)\n"));
  // Folder and files share one line. Folder /data/ with files a.ra1 and b.ra1 gives "/data/" "
  // a.ra1 b.ra1", with a blank before each name. The line is joined as plain text, so that a
  // percent sign in a path is not read as a format.
  std::string list = "\"" + c.folder + "\" \"";
  for (const auto& f : c.files) list += " " + f;
  l.Add(list + "\"\n");
  l.Add("%f (fBufferDensity)\n", c.density);
  l.Add("%f (fBufferViscosity)\n", c.viscosityLine);
  l.Add("%f (VBAR)\n", c.vbar);
  l.Add("%f (Meniscus)\n", c.meniscus);
  l.Add("%f (Bottom)\n", c.bottom);
  l.Add("%f (MAXMENISCUS)\n", c.maxMeniscus);
  l.Add("%f (MINMENISCUS)\n", c.minMeniscus);
  l.Add("%f (MAXBOTTOM)\n", c.maxBottom);
  l.Add("%f (MINBOTTOM)\n", c.minBottom);
  l.Add("%f (FitLeftLim)\n", c.fitLeft);
  l.Add("%f (FitRightLim)\n", c.fitRight);
  l.Add("%f (WeightExperiment)\n", 1.0);
  l.Add("%f (ExperimentalNoise)\n", c.experimentalNoise);
  l.Add("%d (blocalFitTimeIndepNoise)\n", c.tiNoise);
  l.Add("%d (blocalFitRINoise)\n", c.riNoise);
  l.Add("%d (blocalAutoVaryBaseline)\n", c.autoBaseline);
  l.Add("%d (blocalVaryBottom)\n", c.varyBottom);
  l.Add("%d (blocalVaryMeniscus)\n", c.varyMeniscus);
  l.Add("%d (blocalVaryMeniscusWarned)\n", c.meniscusWarned);
  l.Add("%f (xBaseline)\n", c.baseline);
  l.Add(std::string("1.00000 (xConcentrationFactor)\n"));
  l.Add("%f (xExtinctionCoeffA)\n", c.extinctionA);
  l.Add("%d (bVaryExtinctionCoeffA)\n", 0);
  l.Add("%f (xExtinctionCoeffB)\n", c.extinctionB);
  l.Add("%d (bVaryExtinctionCoeffB)\n", 0);
  l.Add("%d (Centerpiece)\n", c.centerpiece);
  for (int k = 1; k <= 4; ++k) l.Add("1.000000e-6 (pLocalConcentrations[%d])\n", k);
  l.Add("%d (NFILES)\n", c.fileCount);
  l.Add(std::string(c.lineAfterCount));
  l.Add("%f (global VBAR20)\n", c.vbar20);
  l.Add("%f (global HYDRATION)\n", 0.3);
  l.Add("%f (pathlength)\n", c.pathlength);
  l.Add("%d (rotor type: ", c.rotorType);
  l.Add(std::string(RotorName(c.rotorType)));
  l.Add("%d (correct for rotor stretch in TI noise)\n", 0);
  l.Add("%d (correct for rotor stretch in mass balance)\n", 0);
  l.Add("%d (sets of extra parameters follow)\n", 3);
  for (int k = 1; k <= 3; ++k) l.Add("0.000000e+00 (pLocalExtraConcs[%d])\n", k);
  // Three lines for each set: four scans in equilibrium mode give twelve, from [1][1] to [4][3].
  // The count comes from the caller, which must keep it in step with the number of files.
  for (int j = 1; j <= c.extraConcentrationSets; ++j)
    for (int k = 1; k <= 3; ++k) l.Add("0.000000e+00 (ppMultiLocalExtraConcs[%d][%d])\n", j, k);
  l.Add("%d (bContainsNoBackdiffusion)\n", 0);
  l.Add("%d (bSwIsothermAInvisible)\n", 0);
  l.Add("%f (xExtinctionCoeffC)\n", c.extinctionC);
  // All of these are written as a whole 0, the quantities among them as well as the switches.
  for (const char* label :
       {"bVaryExtinctionCoeffC", "bPartialBoundaryFit", "PBFsmin", "PBFsmax", "bITCLocalIncompA",
        "bITCLocalIncompB", "bITCLocalIncompC", "FitITCLocalIncompA", "FitITCLocalIncompB",
        "FitITCLocalIncompC", "ITCLocalIncompA", "ITCLocalIncompB", "ITCLocalIncompC",
        "FitITCBaselineSlope", "ITCBaselineSlope", "ITCLocalMaxIncomp"})
    l.Add("%d (%s)\n", 0, label);
  // The file of the equilibrium sort ends here, with a temperature label of its own; the other
  // kind goes on with the lines below.
  if (c.equilibriumSortEnding) {
    l.Add(std::string("-1 (Temperature)\n"));
    return l;
  }
  l.Add(std::string("-1 (Temperature C)\n"));
  l.Add("%f (ITCcellvolume)\n", 0.0);
  l.Add(std::string("0 (# spectral changes)\n"));
  l.Add("%d (bDataIsOriginal)\n", 1);
  l.Add("%d (SpecDataModel)\n", 0);
  l.Add("%d (bNormalizeSpectroscopyData)\n", 0);
  l.Add("%d (bUseMonteCarloNoise)\n", 0);
  l.Add("%d (bUseMonteCarloResiduals)\n", 1);
  l.Add("%f (MonteCarloNoise)\n", 0.0);
  l.Add("%d (bMultiplyWeightSqrtNxN1)\n", 0);
  l.Add("%d (normal conditions warned)\n", 0);
  l.Add("%d (bWithHDExchange)\n", 0);
  l.Add("%f (HDExchangeDmolfract)\n", 0.0);
  l.Add("%d (bConcCorrectionLocalAllowed)\n", 0);
  l.Add("%d (nNumberExcludedIsothermDataPoints)\n", 0);
  l.Add("%f (fBufferIonizationEnthalpy)\n", 1.2);
  l.Add("%f (fBufferIonizationHeatCapacity)\n", 0.0);
  l.Add("%f (fpH)\n", 7.5);
  l.Add("%f (fCosolventConc)\n", 0.0);
  l.Add(std::string("0.000000 (deltaHapplocal)\n"));
  l.Add("%d (VarydeltaHapplocal)\n", 0);
  l.Add("%d (bITCUnmixedNeck)\n", 1);
  return l;
}

// A value offered for editing under the export's caption, unless nothing may
// be asked; a cancelled entry keeps the offered value.
float Offered(platform::WindowHandle window, float value, const char* prompt) {
  // No box may open while redraws are suppressed or a series is being generated; the offered
  // values then go into the file unasked.
  if (RedrawSuppressed || SeriesGenerationRunning) return value;
  float entered = value;
  if (InputFloatIn(window, entered, value, true, prompt, "make QUORVEL xp file")) return entered;
  return value;
}

// Only for these models does ExportSiblingXp ask for an extinction coefficient; for the others
// extinctionA stays at 1.
bool IsSelfAssociationModel(ModelKind k) {
  return k == ModelKind::MonomerDimer || k == ModelKind::MonomerTrimer ||
         k == ModelKind::SelfAssociation148 || k == ModelKind::SelfAssociation124;
}

// Looks at the model selected now. ParameterLines gives the discrete species a slot only when this
// is true.
bool HasOneDiscreteComponent() {
  const ModelKind k = ModelSelection.Kind;
  return k == ModelKind::CSWithOneDiscrete || k == ModelKind::CSFf0OneDiscrete ||
         k == ModelKind::CSBimodalFf0OneDiscrete || k == ModelKind::LsGStarOneDiscrete;
}

// The kind of experiment and the defaults that go with it.
void SetExperimentKind(XpContent& c) {
  const auto& d = ScanDataSet;
  // DLS is tested first and so wins if the electrophoresis flag is set too. Neither kind has a
  // rotor or centerpiece, hence the zeros, and ExportSiblingXp leaves their pathlength of 1 cm
  // unasked.
  if (DlsDataMode) {
    c.experimentLine = "1 (ExperimentType: DLS)\n";
    c.experimentalNoise = 0.0001;
    c.centerpiece = 0;
    c.pathlength = 1.0;
    c.rotorType = 0;
  } else if (ScanDataSet.ElectrophoresisData) {
    c.experimentLine = "2 (ExperimentType: ELECTROPHORESIS)\n";
    c.experimentalNoise = 0.01;
    c.centerpiece = 0;
    c.pathlength = 1.0;
    c.rotorType = 0;
  } else {
    // Without equilibrium mode the scans count as velocity data. With it the number of scans
    // decides: one scan gives type 3, several give type 4.
    c.experimentLine = !d.EquilibriumDataMode ? "0 (ExperimentType: SEDVELOCITY)\n"
                       : d.NFILES == 1        ? "3 (ExperimentType: SEDEQUILIBRIUM)\n"
                                              : "4 (ExperimentType: MULTISEDEQ)\n";
    c.experimentalNoise = d.EquilibriumDataMode ? 0.005 : 0.01;
    c.centerpiece = 2;
    // ExportSiblingXp offers 1.2 and 4 again in its prompts and overwrites these two fields with
    // the answers, so a changed default has to be changed there as well.
    c.pathlength = 1.2;
    c.rotorType = 4;
  }
}

// The values of the current analysis that both kinds of xp file share.
void SetAnalysisValues(XpContent& c) {
  const auto& m = ModelParameters;
  const auto& f = FitControl;
  c.meniscus = m.Meniscus;
  c.bottom = m.Bottom;
  c.maxMeniscus = f.MAXMENISCUS;
  c.minMeniscus = f.MINMENISCUS;
  c.maxBottom = f.MAXBOTTOM;
  c.minBottom = f.MINBOTTOM;
  c.fitLeft = ScanDataSet.FitLeftLim;
  c.fitRight = ScanDataSet.FitRightLim;
}

}  // namespace

// Keeps the leading run of allowed characters and stops at the first other one instead of skipping
// it: "Run 5 (20C)" becomes "Run 5 ", with its last blank. The length is tested before a character
// is added, so a title has at most 100. Fewer than two characters count as no title and give an
// empty string.
std::string SiblingTitleOf(const std::string& description) {
  std::string title;
  for (char ch : description) {
    // std::isalnum is undefined for negative values, which a plain char can have for bytes above
    // 127.
    const unsigned char u = static_cast<unsigned char>(ch);
    const bool allowed = std::isalnum(u) || ch == ' ' || ch == '\\' || ch == '#' || ch == '_' ||
                         ch == '/' || ch == ':' || ch == ',' || ch == '.';
    if (!allowed || title.size() >= 100) break;
    title += ch;
  }
  return title.size() < 2 ? std::string() : title;
}

// With no scan loaded it returns false without a message. Accepted entries for density, viscosity
// and partial-specific volume are stored in SolventConditions before the file is written, so they
// stay in force in the program even when the write fails.
bool ExportSiblingXp(platform::WindowHandle window, const std::string& path) {
  const auto& d = ScanDataSet;
  if (d.NFILES < 1) return false;
  auto& s = SolventConditions;
  auto& m = ModelParameters;
  XpContent c;
  SetExperimentKind(c);
  const bool dlsTitle = DlsDataMode && d.DlsRecords.size() >= 1;
  c.title = SiblingTitleOf(dlsTitle ? d.DlsRecords[1].DlsTitle : d.ScanHeaders[1].Description);
  std::string folder = DataFileLocation.DataFolder;
  // An empty folder stays empty; a slash alone would name the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  c.folder = folder;
  // Scans are counted from 1, so the loop runs up to and including NFILES.
  for (int i = 1; i <= d.NFILES; ++i) c.files.push_back(d.ScanFilePaths[i]);

  s.BufferDensity = Offered(window, s.BufferDensity, "buffer density (g/ml)");
  const float standard = PhysicalConstantsRecord::STANDARDVISCOSITY;
  const float viscosity =
      Offered(window, s.RELVISCOSITY * 10.0f * standard, "buffer viscosity (cPoise)");
  // Undoes the factor used for the offered value, so a prompt left alone gives back the same
  // relative viscosity, apart from float rounding.
  s.RELVISCOSITY = viscosity / (10.0f * standard);
  s.VBAR = Offered(window, s.VBAR, "partial-specific volume (ml/g)");
  // The stored product has to follow both of its factors, as either may just have been edited.
  s.VbarRho = s.VBAR * s.BufferDensity;
  c.density = s.BufferDensity;
  c.viscosityLine = 0.1 * static_cast<double>(viscosity);
  c.vbar = s.VBAR;
  c.vbar20 = s.VBAR20;
  SetAnalysisValues(c);
  c.tiNoise = FitControl.TINoiseFitted ? 1 : 0;
  c.riNoise = m.RINoiseFitted ? 1 : 0;
  c.autoBaseline = m.SystematicNoiseOn ? 1 : 0;
  // These two take the model's settings as they are, while the flags around them are reduced to 0
  // or 1.
  c.varyBottom = m.BottomFitted;
  c.varyMeniscus = m.MeniscusFitted;
  c.meniscusWarned = m.MeniscusRangeConfirmed ? 1 : 0;
  c.baseline = m.Baseline;
  if (IsSelfAssociationModel(ModelSelection.Kind))
    c.extinctionA = Offered(window, 1.0f, "molar extinction coefficient");
  // Every answer but exactly 6 counts as 2, so an entry of 3 is written as 2. The rotor type below
  // is treated alike, with 8 and 4.
  if (d.EquilibriumDataMode)
    c.centerpiece = Offered(window, 2.0f, "centerpiece (2 or 6)") == 6.0f ? 6 : 2;
  c.fileCount = d.NFILES;
  if (!DlsDataMode && !ScanDataSet.ElectrophoresisData) {
    c.pathlength = Offered(window, 1.2f, "optical pathlength (cm)");
    c.rotorType = Offered(window, 4.0f, "rotor type (4 or 8)") == 8.0f ? 8 : 4;
  }
  c.extraConcentrationSets = d.EquilibriumDataMode ? d.NFILES : 1;
  if (!XpLines(c).WriteTo(path)) {
    ReportCouldNotOpen(window, path);
    return false;
  }
  return true;
}

// Asks nothing and takes density, partial-specific volume and extinction coefficients from v.
// Meniscus, bottom and fit limits still come from the current analysis through SetAnalysisValues,
// so that analysis must fit the listed files at the time of the call.
bool WriteEquilibriumXp(const std::string& path, const std::string& folder,
                        const std::vector<std::string>& files, const EquilibriumXpValues& v) {
  const int n = static_cast<int>(files.size());
  XpContent c;
  c.experimentLine =
      n == 1 ? "3 (ExperimentType: SEDEQUILIBRIUM)\n" : "4 (ExperimentType: MULTISEDEQ)\n";
  c.withTitle = false;
  c.folder = folder;
  c.files = files;
  c.density = v.density;
  c.viscosityLine = 0.001002;
  c.vbar = c.vbar20 = v.vbar;
  SetAnalysisValues(c);
  // Has to come after SetAnalysisValues, which has just filled these four from the fit control;
  // set earlier, the zeros would be overwritten.
  c.maxMeniscus = c.minMeniscus = c.maxBottom = c.minBottom = 0.0;
  c.experimentalNoise = 0.005;
  // Interference data carry time- and radial-invariant noise, which needs
  // at least two scans to be told apart from the signal.
  const bool interference = n >= 2 && [&] {
    // Reached only with two or more files, because && stops before the lambda otherwise, so back()
    // has an element to return. The last file speaks for all of them. Index 2 is the p of an
    // extension such as ".ip1", and the length test keeps shorter ones from being read past their
    // end.
    const std::string ext = ExtensionOf(files.back());
    return ext.size() >= 3 && (ext[2] == 'p' || ext[2] == 'P');
  }();
  c.tiNoise = c.riNoise = interference ? 1 : 0;
  c.autoBaseline = 1;
  c.extinctionA = v.extinctionA;
  c.extinctionB = v.extinctionB;
  c.extinctionC = v.extinctionC;
  c.centerpiece = 2;
  c.fileCount = n;
  c.lineAfterCount = "0 (ppMultiLocalConcentrations)\n";
  c.pathlength = 1.2;
  c.rotorType = 8;
  c.extraConcentrationSets = n;
  c.equilibriumSortEnding = true;
  if (!XpLines(c).WriteTo(path)) {
    PlayErrorSound();
    // This function is given no window, so the box has no owner.
    platform::Current().ShowMessageBox({nullptr, FormatText("could not open %s", path.c_str()),
                                        "ERROR", platform::BoxIcon::Error,
                                        platform::BoxButtons::Ok});
    return false;
  }
  return true;
}

namespace {

// Component k of the parameter file exists.
bool ComponentExists(int k, bool oneDiscrete) {
  // With peaks written as discrete species, slots 1 to PeakCount exist, and one more if the model
  // has a discrete species of its own: three peaks and that species fill slots 1 to 4. Without
  // peaks only slot 1 can exist.
  const auto& p = SiblingPeakList;
  if (p.PeaksAsDiscrete) return k <= p.PeakCount || (k == p.PeakCount + 1 && oneDiscrete);
  return k == 1 && oneDiscrete;
}

// Describes the analysis as a hybrid of c(s) ranges and ten discrete slots. With PeaksAsDiscrete
// the first range gets resolution 0 and the peaks stand in its place as components; otherwise it
// carries the current distribution. Ranges 2 and 3 have resolution 0 in both cases.
Lines ParameterLines() {
  const auto& ds = DistributionSettings;
  const auto& p = SiblingPeakList;
  const bool peaks = p.PeaksAsDiscrete;
  const bool oneDiscrete = HasOneDiscreteComponent();
  const int peakCount = peaks ? std::min(p.PeakCount, SiblingPeakListRecord::MaxPeaks) : 0;
  // k is the index itself, so slot 1 reads element 1 and element 0 is not used. A list that is too
  // short gives 0 instead of a read past its end.
  const auto peakValue = [&](const std::vector<float>& values, int k) {
    return k < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(k)] : 0.0f;
  };
  Lines l;
  l.Add(std::string("1000 (hybrid discrete - c(s) model) \n"));
  // Must equal the number of lines that follow: 15 up to MCDbNormalize, 50 for five tables of ten
  // slots, and 15 from bMCDlinkM to the end. Adding or removing a line below means changing this
  // number.
  l.Add("%d (# of parameter follow)\n", 80);
  l.Add("%d (resolution c(s) #1)\n",
        peaks ? 0 : WholeHeldTo(ds.Resolution, 0, MostDistributionGridPoints));
  l.Add("%f (MCDsmin1)\n", static_cast<double>(ds.Smin));
  l.Add("%f (MCDsmax1)\n", static_cast<double>(ds.Smax));
  // The sense is reversed: 0 stands for the logarithmic grid, 1 for the linear one.
  l.Add(std::string(ds.LogarithmicGrid ? "0 (MCDlinlog1)\n" : "1 (MCDlinlog1)\n"));
  l.Add("%f (ff0 c(s) #1)\n", static_cast<double>(ds.StartingFrictionalRatio));
  // The frictional ratio is left fixed when peaks replace the distribution, even if the settings
  // have it fitted.
  l.Add(std::string(ds.FrictionalRatioFitted != 0 && !peaks ? "1 (MCDfitff01)\n"
                                                            : "0 (MCDfitff01)\n"));
  l.Add("%d (resolution c(s) #2)\n", 0);
  l.Add("%f (MCDsmin2)\n", static_cast<double>(ds.Smin));
  l.Add("%f (MCDsmax2)\n", static_cast<double>(ds.Smax));
  l.Add(std::string("1 (MCDlinlog2)\n"));
  l.Add("%f (ff0 c(s) #2)\n", 1.3);
  l.Add(std::string("0 (MCDfitff02)\n"));
  l.Add(std::string("1 (MCDWithTikhReg)\n"));
  l.Add("%f (MCDWPval)\n", static_cast<double>(ds.RegularizationPvalue));
  l.Add(std::string("1 (MCDbNormalize)\n"));
  // The discrete component sits after the peaks, or alone in slot 1.
  const int discreteSlot = peaks ? peakCount + 1 : 1;
  // Writes one quantity for all ten slots, since the table has a fixed length. With two peaks and
  // a discrete species, slots 1 and 2 come from the peak list, slot 3 gets the value of discrete,
  // and slots 4 to 10 get 0.
  const auto componentValues = [&](const char* label, auto peakOf, double discrete) {
    for (int k = 1; k <= 10; ++k) {
      double value = 0.0;
      if (peaks && k <= peakCount)
        value = peakOf(k);
      else if (k == discreteSlot && oneDiscrete)
        value = discrete;
      l.Add("%f (%s #%d)\n", value, label, k);
    }
  };
  componentValues(
      "MCDglobM", [&](int k) { return peakValue(p.PeakM, k); }, ds.DiscreteSpeciesMass);
  for (int k = 1; k <= 10; ++k) {
    if (ComponentExists(k, oneDiscrete))
      l.Add("1 (exist #%d)\n", k);
    else if (peaks)
      l.Add("%f (exist #%d)\n", 0.0, k);
    else
      l.Add("0 (exist #%d)\n", k);
  }
  // Peak s-values pass through SToS20wBuffer on their way out; the s-value of the discrete species
  // is written as it is stored.
  componentValues(
      "MCDglobS", [&](int k) { return SToS20wBuffer(peakValue(p.PeakS, k)); }, ds.DiscreteSpeciesS);
  // With peaks, mass and s-value of every existing component are marked as fitted, whatever the
  // settings say. Without them only slot 1 can be marked, and only if the discrete species exists
  // and its own fit flag is set.
  for (const auto& [label, fitted] : {std::pair{"MCDfitM", ds.DiscreteSpeciesMassFitted != 0},
                                      std::pair{"MCDfitS", ds.DiscreteSpeciesSFitted != 0}}) {
    for (int k = 1; k <= 10; ++k) {
      if (peaks) {
        if (ComponentExists(k, oneDiscrete))
          l.Add("1 (%s #%d)\n", label, k);
        else
          l.Add("%f (%s #%d)\n", 0.0, label, k);
      } else {
        l.Add("%d (%s #%d)\n", k == 1 && oneDiscrete && fitted ? 1 : 0, label, k);
      }
    }
  }
  // Both links are switched off, but their base and range lines are still needed, as they count
  // among the 80.
  l.Add(std::string("0 (bMCDlinkM)\n"));
  l.Add("%d (nMCDlinkMBase)\n", 1);
  l.Add("%d (nMCDlinkMfrom)\n", 2);
  l.Add("%d (nMCDlinkMto)\n", 4);
  l.Add(std::string("0 (bMCDlinkS)\n"));
  l.Add("%d (nMCDlinkSBase)\n", 1);
  l.Add("%d (nMCDlinkSfrom)\n", 2);
  l.Add("%d (nMCDlinkSto)\n", 4);
  l.Add("%d (resolution c(s) #3)\n", 0);
  l.Add("%f (MCDsmin3)\n", 10.0);
  l.Add("%f (MCDsmax3)\n", 100.0);
  l.Add(std::string("1 (MCDlinlog3)\n"));
  l.Add("%f (ff0 c(s) #3)\n", 1.3);
  l.Add(std::string("0 (MCDfitff03)\n"));
  l.Add(std::string("1 (bMarquardLevenbergMin)\n"));
  return l;
}

// Lists a single experiment and both paths just as they are passed in, without checking that the
// files exist. Switching threshold, grid size and time step limit come from the current solver
// settings; the other global parameters are constants.
Lines ConfigurationLines(const std::string& xpPath, const std::string& parPath) {
  const auto& ls = LammSolverSettings;
  Lines l;
  l.Add(std::string("experiments:\n"));
  l.Add("1 1 %s\n", xpPath.c_str());
  l.Add(std::string("-1 0 end\n"));
  l.Add("%f %f (vbar20, hydration)\n", static_cast<double>(SolventConditions.VBAR), 0.3);
  // Counts the lines from the next one to bSAFinalML and has to change with them.
  l.Add("g %d (#global parameters)\n", 18);
  l.Add("%d %f\n", 1, 0.000459);
  l.Add("%f (CompressLimit)\n", 40000.0);
  l.Add("%f (threshold s for switching algorithms)\n", static_cast<double>(ls.SwitchThreshold));
  l.Add("%f (nGridSize)\n", static_cast<double>(ls.DefaultLammGridSize));
  l.Add("%f (adjust dt with max relative increase)\n", ls.TimeStepIncreaseLimit);
  l.Add("%f (SRMAXSED)\n", 0.1);
  l.Add("%f (SRMAXREACT)\n", 0.1);
  l.Add(std::string("1 (SRLIMITRANGE)\n"));
  l.Add(std::string("0 (SRTESTING)\n"));
  l.Add("%d (SRCORRLEVEL)\n", 2);
  l.Add(std::string("0 (SRTESTING)\n"));
  l.Add(std::string("0 (bSRFixedDt)\n"));
  l.Add(std::string("0 (bShutOffBackDiffusion)\n"));
  l.Add(std::string("1 (bRampOmega)\n"));
  l.Add(std::string("500 (nSAItMax)\n"));
  l.Add(std::string("2 (SAmaxTemp)\n"));
  l.Add(std::string("10 (nSANumberOfTemps)\n"));
  l.Add(std::string("1 (bSAFinalML)\n"));
  l.Add(std::string("model:\n"));
  // The same model line opens the parameter file, so the two must be changed together.
  l.Add(std::string("1000 (hybrid discrete - c(s) model) \n"));
  l.Add(std::string("parameter file:\n"));
  l.Add("%s\n", parPath.c_str());
  l.Add(std::string("links:\n"));
  l.Add("%d (iMaxExp)\n", 20);
  l.Add("%d (#links)\n", 7);
  // One row for each of the 20 experiments announced above, with seven link columns. The first
  // five hold the row's own number and the last two 0, so row 3 reads 3 3 3 3 3 0 0.
  for (int i = 1; i <= 20; ++i) l.Add("%d %d %d %d %d %d %d\n", i, i, i, i, i, 0, 0);
  return l;
}

void ReportNotWritable(platform::WindowHandle window, const std::string& path) {
  PlayInfoSound();
  platform::Current().ShowMessageBox(
      {window, FormatText("could not open file %s for writing", path.c_str()), "ERROR",
       platform::BoxIcon::Error, platform::BoxButtons::Ok});
}

}  // namespace

// The parameter file takes the folder and name of the configuration file with an extension of its
// own. It is written first, so that a configuration is not written when the file it names could
// not be. If the second write fails, the new parameter file stays on disk.
bool ExportSiblingPar(platform::WindowHandle window, const std::string& configurationPath,
                      const std::string& xpPath) {
  PathParts parts = SplitPath(configurationPath);
  parts.Extension = ".quorvel_PAR";
  const std::string parPath = MergePath(parts);
  if (!ParameterLines().WriteTo(parPath)) {
    ReportNotWritable(window, parPath);
    return false;
  }
  if (!ConfigurationLines(xpPath, parPath).WriteTo(configurationPath)) {
    ReportNotWritable(window, configurationPath);
    return false;
  }
  return true;
}
