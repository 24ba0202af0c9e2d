/*
 * Hands the current data, fits and distributions to separate plotting programs. A typical command
 * checks that suitable data and its program are present, writes the export files, asks for axis
 * ranges and starts the program with positional text arguments. FindPlotPrograms must run before
 * the six numbered plot commands can work, because it sets the availability flags they test. The
 * PELKO commands look for their tool when they are used and pass it one option and one file.
 * Cancelling a prompt ends a plot command before its program starts, but exports already written
 * stay.
 */
#include "app/external/ExternalPrograms.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "app/calculators/NumberForm.h"
#include "app/support/CommandTable.h"
#include "app/support/OptionBoxes.h"
#include "app/commands/DistributionCommands.h"
#include "app/models/ModelCommandSupport.h"
#include "state/ModelSelection.h"
#include "state/ProgramPaths.h"
#include "app/support/TXLAWindow.h"
#include "data/DataSetLinks.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "state/SolventConditions.h"
#include "display/MainPlots.h"
#include "state/DistributionResultRecords.h"
#include "state/DistributionSettingsRecords.h"
#include "state/ModelParameters.h"
#include "numerics/Hydrodynamics.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "plot/CWINPlot.h"
#include "tools/PlotExports.h"
#include "tools/SvdfrExport.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

namespace {

// The six plotting programs by command id 878 .. 883.
constexpr int kFirstPlotCommand = 878;
// The position is the command id minus 878, so 880 starts "plotdatafitres". Reordering the names
// would make menu entries start other programs.
constexpr std::array<const char*, 6> kPlotPrograms = {"plot3dgraph",    "sedmovie",
                                                      "plotdatafitres", "plotdatafitresdist",
                                                      "plotsizeshape",  "plotbeststructure"};
// False until FindPlotPrograms has run, so the plot commands do nothing before that.
std::array<bool, 6> Available{};

// The second field of every plotting program's command line.
const char* const kProgramKey = "4113";

// Takes any of the six ids in spite of its name. An id outside 878 to 883 counts as not available
// instead of reading past the array.
bool Available878(int id) {
  const int k = id - kFirstPlotCommand;
  return k >= 0 && k < 6 && Available[static_cast<std::size_t>(k)];
}

// Gives six decimals and an exponent, so 0.5 becomes 5.000000e-01.
std::string E(double v) {
  return Printf("%e", v);
}

std::string D(int v) {
  return std::to_string(v);
}

// The plot pointer is part of the test because AskRanges reads the display limits through it
// without a further check.
bool VelocityDataShown() {
  return ScanDataSet.NFILES > 0 && !DlsDataMode && !ScanDataSet.EquilibriumDataMode &&
         display::MainPlots.DataPlot != nullptr;
}

// Fluorescence is tested first and wins if both flags are set; with neither set the code is 1.
int DataKindCode() {
  if (ScanReaderOptions.FluorescenceData) return 3;
  if (ScanReaderOptions.InterferenceData) return 2;
  return 1;
}

struct PlotRanges {
  // The range of the data to show and the range of the axis are kept apart, since the two can be
  // chosen independently.
  float dataMin = 0, dataMax = 0, axisMin = 0, axisMax = 0, yMin = 0, yMax = 0;
  int scans = 0;
};

// The questions of the data plots; false when a prompt was cancelled.
bool AskRanges(TXLAWindow& window, int id, PlotRanges& r) {
  // Needs an existing data plot, which VelocityDataShown has checked for its callers.
  const CWINPlot& plot = *display::MainPlots.DataPlot;
  const auto& d = ScanDataSet;
  // The current display limits are the starting point, and they remain wherever the questions
  // below are answered with no.
  r.dataMin = r.axisMin = plot.fXMin;
  r.dataMax = r.axisMax = plot.fXMax;
  r.yMin = plot.fYMin;
  r.yMax = plot.fYMax;
  const bool fitPlot = id == 880 || id == 881;
  const char* caption = fitPlot ? "PLOT FIT" : "PLOT 3D";
  bool chosen = false;
  // This and the next question can both be answered with yes. With fit limits 6.1 and 7.0,
  // meniscus 6.0 and bottom 7.2, the data run from 6.1 to 7.0 on an axis from 6.0 to 7.2. The
  // order matters: the second answer replaces the axis limits set by the first.
  if (AskYesNo(window, "show data within fitting limits?", "PLOT 3D")) {
    r.dataMin = r.axisMin = d.FitLeftLim;
    r.dataMax = r.axisMax = d.FitRightLim;
    chosen = true;
  }
  if (AskYesNo(window, "radial axis range from meniscus to bottom?", "PLOT 3D")) {
    r.axisMin = ModelParameters.Meniscus;
    r.axisMax = ModelParameters.Bottom;
    chosen = true;
  }
  if (!chosen) ShowNote(window, "using current display limits in the TALUVO data plot", "PLOT 3D");
  bool askY = false;
  if (fitPlot && AskYesNo(window, "auto y-axis limits?", "PLOT FIT")) {
    // Equal limits of 0 stand for automatic scaling in the arguments. askY stays false, so no
    // prompt overwrites them.
    r.yMin = r.yMax = 0;
  } else {
    askY = !AskYesNo(window, "use current y-axis limits?", caption);
  }
  if (askY) {
    std::vector<NumberField> y = {{"y-min", r.yMin}, {"y-max", r.yMax}};
    if (!AskNumbers(window, caption, y)) return false;
    r.yMin = y[0].value;
    r.yMax = y[1].value;
  }
  // The movie uses the full number of scans, so the question about their count is left out.
  if (id == 879) {
    r.scans = d.NFILES;
    return true;
  }
  // Suggests 20 scans, or fewer when fewer are loaded: 8 scans give a default of 8.
  float scans = static_cast<float>(std::min(20, d.NFILES));
  if (!AskNumber(window, caption,
                 fitPlot ? "#of scans to plot (constant time interval)" : "#of scans to plot",
                 scans))
    return false;
  // The typed number is held between 1 and the number of loaded scans, so the program is not asked
  // for scans that do not exist.
  r.scans = WholeHeldTo(scans, 1, d.NFILES);
  return true;
}

// Seven positional fields: data range, y range, axis range, scans. This is not the order of the
// struct's members, where the axis comes before y. The scan count also goes out in exponent form,
// 20 as 2.000000e+01.
std::vector<std::string> RangeFields(const PlotRanges& r) {
  return {E(r.dataMin), E(r.dataMax), E(r.yMin), E(r.yMax), E(r.axisMin), E(r.axisMax), E(r.scans)};
}

// The program found at set-up may be gone or refuse to run by now: the user
// hears so instead of waiting for a plot that never comes.
void Start(TXLAWindow& window, const std::string& program,
           const std::vector<std::string>& arguments) {
  if (!platform::Current().StartProgram(program, arguments))
    ShowNote(window, "the plotting program cannot be started (" + program + ")", "ERROR",
             platform::BoxIcon::Error);
}

// PELKO with one option and its data file; says so when it is missing or
// does not start.
void StartPelko(TXLAWindow& window, const std::string& option, const std::string& file,
                bool executableWording = false) {
  // Two separate failures are reported: the tool is not there, or it is there and does not start.
  // executableWording changes just the word in the first message.
  const std::string tool = PelkoPath();
  if (!std::filesystem::exists(tool)) {
    ShowNote(window,
             Printf(executableWording ? "Can't seem to find PELKO executable at %s - Sorry!"
                                      : "Can't seem to find PELKO script at %s - Sorry!",
                    tool.c_str()),
             "PELKO");
    return;
  }
  if (!platform::Current().StartProgram(tool, {option, file}))
    ShowNote(window, "PELKO cannot be started (" + tool + ")", "ERROR", platform::BoxIcon::Error);
}

// Models whose distribution can be plotted over the s-grid. The exclusions in the last group apply
// to that group alone, so a model accepted by an earlier test passes whatever they say.
bool SGridDistributionModel() {
  const ModelKind k = ModelSelection.Kind;
  return UsesStandardCSKernel(k) || IsLsGStarModel(k) || k == ModelKind::CSBimodalFf0 ||
         k == ModelKind::CSBimodalFf0OneDiscrete || k == ModelKind::CSFlotation ||
         (IsContinuousModel(k) && k != ModelKind::ContinuousCM && k != ModelKind::CMInvariantD &&
          k != ModelKind::CMVariant278 && k != ModelKind::CMPriorVbar &&
          k != ModelKind::FMScalingLaw && !IsDlsModel(k));
}

// The grid is used from index 1, so a vector of one element holds no grid point and gives 0.
float FirstGridS() {
  const auto& g = DistributionResult.DistSGrid;
  return g.size() > 1 ? g[1] : 0.0f;
}

float LastGridS() {
  const auto& g = DistributionResult.DistSGrid;
  // The grid size is held to what the vector really contains. A setting of 100 with 51 elements
  // reads g[50]; an empty vector gives n = -1 and the result 0.
  const int n = std::min<int>(DistributionSettings.DistGridSize, static_cast<int>(g.size()) - 1);
  return n >= 1 ? g[static_cast<std::size_t>(n)] : 0.0f;
}

}  // namespace

// An id outside the six programs gives an empty path.
std::string PlotProgramPath(int commandId) {
  const int k = commandId - kFirstPlotCommand;
  if (k < 0 || k >= 6) return {};
  return (std::filesystem::path(ProgramPaths.InstallationFolder) / "bin" /
          kPlotPrograms[static_cast<std::size_t>(k)])
      .string();
}

std::string PelkoPath() {
  return (std::filesystem::path(ProgramPaths.InstallationFolder) / "PELKO" / "PELKO").string();
}

// Removes the menu entries of programs that are not installed. The flags are kept as well, because
// the commands check them on their own. A program added later is found when this runs again.
void FindPlotPrograms(TXLAWindow& window) {
  for (int k = 0; k < 6; ++k) {
    const int id = kFirstPlotCommand + k;
    Available[static_cast<std::size_t>(k)] = std::filesystem::exists(PlotProgramPath(id));
    if (!Available[static_cast<std::size_t>(k)]) window.Menu().Delete(id);
  }
}

void CmPlotDataIn3dGraph(TXLAWindow& window) {
  if (!VelocityDataShown() || !Available878(878)) return;
  // A result of 0 means nothing was exported, and the command ends before asking questions. The
  // files are written ahead of the prompts, so a later cancel leaves them in the folder.
  if (WriteDataFiles() == 0) return;
  PlotRanges r;
  if (!AskRanges(window, 878, r)) return;
  // Four fixed fields followed by the seven ranges make eleven arguments, read by position.
  std::vector<std::string> args = {kProgramKey, ExportFolder(), D(ScanDataSet.NFILES),
                                   D(DataKindCode())};
  for (const std::string& f : RangeFields(r)) args.push_back(f);
  Start(window, PlotProgramPath(878), args);
}

void CmMakeSedimentationMovie(TXLAWindow& window) {
  if (!VelocityDataShown() || !Available878(879)) return;
  if (WriteDataFiles() == 0) return;
  PlotRanges r;
  if (!AskRanges(window, 879, r)) return;
  platform::FileDialogRequest file;
  file.owner = window.Handle();
  file.title = "select filename for movie file";
  file.filters = {{"movie files (*.avi)", {"*.avi"}}};
  file.initialFolder = DataFileLocation.DataFolder;
  file.fileName = "sedmovie.avi";
  file.defaultExtension = "avi";
  file.mustExist = false;
  // Asked after the ranges; a cancel here also stops the command.
  if (!platform::Current().ShowSaveFileDialog(file) || file.chosen.empty()) return;
  // The movie's file name comes third, which moves the scan count, data kind and ranges one place
  // further than in the other data plots.
  std::vector<std::string> args = {kProgramKey, ExportFolder(), file.chosen.front(),
                                   D(ScanDataSet.NFILES), D(DataKindCode())};
  for (const std::string& f : RangeFields(r)) args.push_back(f);
  Start(window, PlotProgramPath(879), args);
}

void CmPlotDataFitResiduals(TXLAWindow& window) {
  // The test for a fit comes last, so it is reached when the data and the program are present.
  if (!VelocityDataShown() || !Available878(880) || !FitResultToExport(window, "PLOT FIT")) return;
  if (WriteDataFiles() == 0 || WriteFitFiles() == 0) return;
  PlotRanges r;
  if (!AskRanges(window, 880, r)) return;
  std::vector<std::string> args = {kProgramKey, ExportFolder(), D(ScanDataSet.NFILES),
                                   D(DataKindCode())};
  for (const std::string& f : RangeFields(r)) args.push_back(f);
  Start(window, PlotProgramPath(880), args);
}

void CmPlotDataFitResidualsDistribution(TXLAWindow& window) {
  if (!VelocityDataShown() || !Available878(881) || !SGridDistributionModel() ||
      !FitResultToExport(window, "PLOT FIT") || !DistributionResultToShow(window, "PLOT FIT"))
    return;
  // Distribution, data and fit are exported in this order, and the first result of 0 stops the
  // rest.
  if (WriteDistributionFile(false) == 0 || WriteDataFiles() == 0 || WriteFitFiles() == 0) return;
  PlotRanges r;
  if (!AskRanges(window, 881, r)) return;
  // The suggested limits are the ends of the s-grid. The confirmed values go after the range
  // fields, as arguments twelve and thirteen.
  std::vector<NumberField> s = {{"minimum value for s-axis in distribution plot", FirstGridS()},
                                {"maximum value for s-axis in distribution plot", LastGridS()}};
  if (!AskNumbers(window, "PLOT FIT", s)) return;
  std::vector<std::string> args = {kProgramKey, ExportFolder(), D(ScanDataSet.NFILES),
                                   D(DataKindCode())};
  for (const std::string& f : RangeFields(r)) args.push_back(f);
  args.push_back(E(s[0].value));
  args.push_back(E(s[1].value));
  Start(window, PlotProgramPath(881), args);
}

void CmPlotSizeAndShapeDistribution(TXLAWindow& window) {
  const ModelKind k = ModelSelection.Kind;
  // Limited to the two models with a grid over both s and f/f0, since the ranges below are built
  // from the ends of both.
  if (!Available878(882) || (k != ModelKind::CSFf0 && k != ModelKind::CSFf0OneDiscrete) ||
      !DistributionResultToShow(window, "PLOT FIT"))
    return;
  if (!WriteSizeShapeDistribution(DistributionCommandLinks.WriteDistribution2D)) return;
  const auto& ds = DistributionSettings;
  // The first option set wins in the order written, so M comes before radius and diffusion. The
  // codes are 1 for s and f/f0, 2 for M and f/f0, 3 for s and radius, 4 for s and D, 5 for s and
  // M.
  const int axes = ds.Ff0PlotSM ? 5 : ds.Ff0PlotSR ? 3 : ds.Ff0PlotSD ? 4 : ds.Ff0PlotMFf0 ? 2 : 1;
  const bool showS = axes != 2, showFf0 = axes == 1 || axes == 2, showM = axes == 2 || axes == 5;
  // The grid's corners give the ranges of the derived axes.
  const float s0 = FirstGridS(), s1 = LastGridS(), f0 = ds.Ff0Min, f1 = ds.Ff0Max;
  const auto& c = SolventConditions;
  // Kelvin to degrees Celsius: 293.15 becomes 20.
  const float t = c.BufferTemperature - 273.15f;
  std::vector<float> masses, radii, ds7;
  // Mass, radius and D depend on both s and f/f0, so their extremes can lie at different corners
  // and the four combinations are tried. Masses are scaled to kDa, radii to nm after multiplying
  // by f, and D to units of 1e-7. A corner without a positive mass counts as 0 for radius and D.
  for (float s : {s0, s1})
    for (float f : {f0, f1}) {
      const float m = CalculateMff02(s, f);
      masses.push_back(m * 0.001f);
      radii.push_back(m > 0 ? CalculateRadius(m, c.VBAR) * f * 1e9f : 0.0f);
      ds7.push_back(m > 0 ? DFromMassAndFF0(m, t, f) * 1e7f : 0.0f);
    }
  auto low = [](const std::vector<float>& v) { return *std::min_element(v.begin(), v.end()); };
  auto high = [](const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); };
  // Five pairs of limits for s, f/f0, M, radius and D. Pairs that are not shown stay 0, so the
  // argument positions do not depend on the chosen axes.
  std::array<float, 10> range{};
  std::vector<NumberField> in;
  if (showS) {
    in.push_back({"minimum value for s-axis in distribution plot", s0});
    in.push_back({"maximum value for s-axis in distribution plot", s1});
  }
  if (showFf0) {
    in.push_back({"minimum value for ff0-axis in distribution plot", f0});
    in.push_back({"maximum value for ff0-axis in distribution plot", f1});
  }
  if (showM) {
    in.push_back({"minimum value for M-axis (kDa) in distribution plot", low(masses)});
    in.push_back({"maximum value for M-axis (kDa) in distribution plot", high(masses)});
  }
  if (axes == 3) {
    in.push_back({"minimum value for Rh-axis (nm) in distribution plot", low(radii)});
    in.push_back({"maximum value for Rh-axis (nm) in distribution plot", high(radii)});
  }
  if (axes == 4) {
    in.push_back({"minimum value for D-axis (F) in distribution plot", low(ds7)});
    in.push_back({"maximum value for D-axis (F) in distribution plot", high(ds7)});
  }
  if (!AskNumbers(window, "PLOT FIT", in)) return;
  std::size_t next = 0;
  // Reads the answers back in the order in which the fields were added, so the calls below must
  // follow the order of the blocks above. With axes 3 the four answers go to range[0], range[1],
  // range[6] and range[7].
  auto take = [&](bool shown, int pair) {
    if (!shown) return;
    range[static_cast<std::size_t>(2 * pair)] = in[next++].value;
    range[static_cast<std::size_t>(2 * pair + 1)] = in[next++].value;
  };
  take(showS, 0);
  take(showFf0, 1);
  take(showM, 2);
  take(axes == 3, 3);
  take(axes == 4, 4);
  // Four leading fields and ten limits, fourteen arguments in all. The fourth tells the model with
  // one discrete component from the plain one.
  std::vector<std::string> args = {kProgramKey, ExportFolder(), D(axes),
                                   D(k == ModelKind::CSFf0OneDiscrete ? 1 : 0)};
  for (float v : range) args.push_back(E(v));
  Start(window, PlotProgramPath(882), args);
}

void CmPlotTriangulatedStructure(TXLAWindow& window) {
  if (!Available878(883)) return;
  platform::FileDialogRequest file;
  file.owner = window.Handle();
  file.title = "select filename for movie file";
  file.initialFolder = DataFileLocation.DataFolder;
  file.fileName = '*';  // a character, as in FillFileDialogRecords (GCC 12 -Wrestrict)
  file.mustExist = true;
  if (!platform::Current().ShowOpenFileDialog(file) || file.chosen.empty()) return;
  // The chosen file is passed on directly: this command needs no loaded data, no export and no
  // ranges.
  Start(window, PlotProgramPath(883), {kProgramKey, file.chosen.front()});
}

void StartPelkoDLS(TXLAWindow& window) {
  const auto& d = ScanDataSet;
  // Repeats the tests of its callers because CmPelkoPlot comes here directly, without the check
  // for a fit result.
  if (d.NFILES <= 0 || !DlsDataMode || display::MainPlots.DataPlot == nullptr) return;
  if (WriteDLSExport() == 0) return;
  // Record 1 decides the option for the whole export: a field autocorrelation gives "--dls",
  // otherwise "--idls".
  const bool field = d.DlsRecords.size() >= 1 && d.DlsRecords[1].HoldsFieldAcf;
  StartPelko(window, field ? "--dls" : "--idls", ExportFolder() + "dlsdata.dat");
}

void StartPelkoEquilibrium(TXLAWindow& window) {
  const auto& d = ScanDataSet;
  if (d.NFILES <= 0 || !d.EquilibriumDataMode || display::MainPlots.DataPlot == nullptr) return;
  if (WriteSEDataFile() == 0) return;
  StartPelko(window, "--sedfr", ExportFolder() + "SEdata.dat");
}

void CmPelkoDataFitResidualsPlot(TXLAWindow& window) {
  const auto& d = ScanDataSet;
  // The fit result is required before the kind of data is looked at, so it holds for the DLS and
  // equilibrium branches as well.
  if (d.NFILES <= 0 || !FitResultToExport(window, "PELKO")) return;
  // DLS mode is tested before equilibrium mode, in the same order as in CmPelkoPlot.
  if (DlsDataMode) return StartPelkoDLS(window);
  if (d.EquilibriumDataMode) return StartPelkoEquilibrium(window);
  if (display::MainPlots.DataPlot == nullptr) return;
  const std::string file = ExportFolder() + "svdfrdata.dat";
  if (WriteSvdfrData(file) == 0) return;
  StartPelko(window, "--svdfr", file);
}

void CmPelkoCsPlot(TXLAWindow& window) {
  if (ScanDataSet.NFILES <= 0 || display::MainPlots.DataPlot == nullptr ||
      !DistributionResultToShow(window, "PELKO"))
    return;
  if (WriteDistributionFile(true) == 0) return;
  if (DlsDataMode) ShowNote(window, "PELKO distribution will be in log10(R/nM)", "Attention");
  const std::string file = ExportFolder() + "dist.txt";
  const std::string tool = PelkoPath();
  // StartPelko is called here for its message about the missing tool. Leaving at this point keeps
  // the command file below from recording a start that could not happen.
  if (!std::filesystem::exists(tool)) {
    StartPelko(window, "--cofs", file, true);
    return;
  }
  // The command line is kept beside the exports.
  const std::string last = ExportFolder() + "lastcommand.txt";
  std::string why;
  // If the command line cannot be saved, PELKO is not started either.
  if (!platform::WriteFileReplacing(last, tool + " --cofs " + file, false, &why)) {
    ErrorBox("\n\aAttention: could not open " + last + " (" + why + ")");
    return;
  }
  StartPelko(window, "--cofs", file, true);
}

void CmPelkoPlot(TXLAWindow& window) {
  if (AskYesNo(window, "PELKO for data, fit, and residuals?", "PELKO")) {
    if (DlsDataMode)
      StartPelkoDLS(window);
    else if (ScanDataSet.EquilibriumDataMode)
      StartPelkoEquilibrium(window);
    else
      CmPelkoDataFitResidualsPlot(window);
  }
  // Independent of the first question: it is put even after a no there or a failed start, provided
  // the model is a continuous one.
  if (IsContinuousModel(ModelSelection.Kind) && AskYesNo(window, "PELKO for c(s)?", "PELKO"))
    CmPelkoCsPlot(window);
}

void CmMinimumSValueForLogSpacedGrid(TXLAWindow& window) {
  const char* caption = "DISTRIBUTION OPTIONS";
  auto& d = DistributionSettings;
  // The answer is stored and ticked in the menu before the value is asked for, so the option stays
  // on whatever happens in that prompt. Switching it off leaves the stored minimum as it was.
  d.LogSpacedSminOn = AskYesNo(window, "use minimum s-value for log spaced grids?", caption);
  window.Menu().Check(1107, d.LogSpacedSminOn);
  if (d.LogSpacedSminOn) AskNumber(window, caption, "min s-value:", d.LogSpacedSmin);
}

void RegisterExternalProgramCommands(CommandTable& table) {
  // The ids 878 to 883 must agree with kFirstPlotCommand and the order of kPlotPrograms, since the
  // handlers look up flag and path by these numbers.
  table.Add(878, &CmPlotDataIn3dGraph, false, "CmPlotDataIn3dGraph");
  table.Add(879, &CmMakeSedimentationMovie, false, "CmMakeSedimentationMovie");
  table.Add(880, &CmPlotDataFitResiduals, false, "CmPlotDataFitResiduals");
  table.Add(881, &CmPlotDataFitResidualsDistribution, false, "CmPlotDataFitResidualsDistribution");
  table.Add(882, &CmPlotSizeAndShapeDistribution, false, "CmPlotSizeAndShapeDistribution");
  table.Add(883, &CmPlotTriangulatedStructure, false, "CmPlotTriangulatedStructure");
  table.Add(899, &CmPelkoCsPlot, false, "CmPelkoCsPlot");
  table.Add(900, &CmPelkoDataFitResidualsPlot, false, "CmPelkoDataFitResidualsPlot");
  table.Add(901, &CmPelkoPlot, false, "CmPelkoPlot");
  // The same id is used to tick the menu entry inside the handler, so the two must change
  // together.
  table.Add(1107, &CmMinimumSValueForLogSpacedGrid, false, "CmMinimumSValueForLogSpacedGrid");
}
