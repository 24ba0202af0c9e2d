// HYDROPRO on a structure file, and the s-value from BEST/BEMINE output.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/calculators/CalculatorCommands.h"
#include "app/calculators/NumberForm.h"
#include "app/models/ModelCommandSupport.h"
#include "state/ProgramPaths.h"
#include "app/support/ToolPlots.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/ScanDataSet.h"
#include "state/SolventConditions.h"
#include "platform/Window.h"
#include "tools/BeadModels.h"
#include "ui/Boxes.h"
#include "platform/ReplacingFile.h"

namespace fs = std::filesystem;

namespace {

// The one name used for the program in the installation folder, in the file dialog, in the run
// folder and in the start script. A located file with another name, which the dialog's filter
// admits, is copied under this one.
const char* const kHydropro = "hydropro7cmsd";
const char* const kHydroproCaption = "HYDROPRO parameters";
// HYDROPRO takes a handful of minibead radii (5 to 8 typically).
constexpr int kMostMinibeadRadii = 100;
const char* const kGuideAddress =
    "http://leonardo.inf.um.es/macromol/programs/hydropro/hydropro.htm";

// Only shows the error box. It does not end the command, so the caller has to return by itself.
void Stop(TXLAWindow& window, const std::string& text) {
  ShowNote(window, text, "ERROR", platform::BoxIcon::Error);
}

// Opens a web page; without a browser the address is shown instead.
void OpenPage(TXLAWindow& window, const std::string& address) {
  if (!platform::Current().OpenWebAddress(address))
    ShowNote(window, "Please open this address in your web browser:\n" + address, "HYDROPRO",
             platform::BoxIcon::Information);
}

// Opens a text file; without an opener its path is shown instead.
void OpenTextFile(TXLAWindow& window, const std::string& path) {
  if (!platform::Current().OpenInTextEditor(path))
    ShowNote(window, "The results are in the file\n" + path, "HYDROPRO",
             platform::BoxIcon::Information);
}

// False means that the copy failed; the callers report it, because only they know what the file
// was for.
bool Copy(const fs::path& from, const fs::path& to) {
  return platform::CopyFileReplacing(from.string(), to.string());
}

bool WriteText(const fs::path& path, const std::string& text) {
  return platform::WriteFileReplacing(path.string(), text);
}

// The HYDROPRO executable: the one of the installation folder, or where the
// user located it when missing there; nothing when it was not located.
// Nothing is copied yet: a command cancelled later leaves the folder as it
// was (InstallHydropro copies it once every question is answered).
std::optional<fs::path> LocateHydropro(TXLAWindow& window, const fs::path& install) {
  const fs::path program = install / kHydropro;
  // Returning exactly this path matters: InstallHydropro compares it with its own to see that
  // nothing needs copying.
  if (fs::exists(program)) return program;
  Stop(window, std::string("the HydroPro file \"") + kHydropro +
                   "\" was not found in the install folder (" + install.string() +
                   ")\nplease locate it");
  platform::FileDialogRequest file;
  file.owner = window.Handle();
  file.title = std::string("please locate \"") + kHydropro + "\"";
  file.filters = {{"hydropro (hydropro7cmsd*)", {"hydropro7cmsd*"}}};
  file.initialFolder = install.string();
  file.fileName = kHydropro;
  file.mustExist = true;
  // A cancelled dialog and an empty choice are treated alike: both lead to the download question,
  // and the command ends whichever way that is answered.
  if (!platform::Current().ShowOpenFileDialog(file) || file.chosen.empty()) {
    if (AskYesNo(window,
                 "Do you want to download HYDROPRO from its authors' web site?\nSave it into " +
                     install.string() + " and start this command again.",
                 "no HYDROPRO file"))
      OpenPage(window, kGuideAddress);
    return std::nullopt;
  }
  return fs::path(file.chosen.front());
}

// The located executable copied into the installation folder where it was
// missing there. False, said in a box, when it could not be.
bool InstallHydropro(TXLAWindow& window, const fs::path& located, const fs::path& install) {
  const fs::path program = install / kHydropro;
  // Equal paths mean that the program was found in place, so there is nothing to copy.
  if (located == program) return true;
  if (!Copy(located, program)) {
    Stop(window, "could not copy " + located.string() + " to " + program.string());
    return false;
  }
  std::error_code ec;
  // A program located elsewhere may lack the execute bit, so it is added for the owner while the
  // other permissions stay. The error code form keeps a failure from throwing, and the function
  // still returns true.
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add, ec);
  return true;
}

// The structure: "teststruct.pdb" of the installation folder, or chosen.
bool ChooseStructure(TXLAWindow& window, const fs::path& install, fs::path& structure) {
  // When this file exists no dialog appears, so it takes precedence over any other structure.
  // After a cancelled dialog, structure still holds this path although nothing is there, so the
  // caller must not use it once false is returned.
  structure = install / "teststruct.pdb";
  if (fs::exists(structure)) return true;
  platform::FileDialogRequest file;
  file.owner = window.Handle();
  file.title = "please select the pdb file";
  file.filters = {{"pdb files (*.pdb)", {"*.pdb"}}};
  file.initialFolder = install.string();
  file.fileName = "*.pdb";
  file.defaultExtension = "pdb";
  file.mustExist = true;
  if (!platform::Current().ShowOpenFileDialog(file) || file.chosen.empty()) return false;
  structure = file.chosen.front();
  return true;
}

// Fills p in three dialogs, each after a note that explains its terms. Cancelling a later one
// returns false with p partly filled, so the caller has to drop it.
bool AskHydroproParameters(TXLAWindow& window, HydroproParameters& p) {
  ShowNote(window,
           "AER: radius of the atomic elements (Angstroms). 3.2 A is recommended for globular "
           "proteins, about 2.8 A for nucleic acids and 3.0 A for nucleoprotein complexes; about "
           "1.8 A is the minimum (no hydration), 5.0 A exceptionally large.\n\n"
           "NSIG: number of minibead radii (more than 2, typically 5 to 8), or -1 for the "
           "default calculation.",
           "ATTENTION", platform::BoxIcon::Information);
  // NSIG has to be a whole number from -1 to 100. That range also lets 0 and 1 through, which are
  // raised further down.
  std::vector<NumberField> first = {{"AER (Angstroms)", 3.2f},
                                    {"NSIG", -1.0f, WholeRange{-1, kMostMinibeadRadii}}};
  if (!AskNumbers(window, kHydroproCaption, first)) return false;
  p.aer = first[0].value;
  p.nsig = WholeOf(first[1]);
  // With -1 HYDROPRO chooses the minibeads itself, so the radii are not asked, and sigmin and
  // sigmax keep the values HydroproParameters starts with.
  if (p.nsig != -1) {
    ShowNote(window,
             "SIGMIN and SIGMAX: the smallest and largest minibead radius. HYDROPRO takes at most "
             "2000 minibeads; too small a SIGMIN stops it. Choose SIGMAX for about 200 - 400 "
             "minibeads.",
             "ATTENTION", platform::BoxIcon::Information);
    std::vector<NumberField> sigma = {{"SIGMIN", 1.0f}, {"SIGMAX", 2.0f}};
    if (!AskNumbers(window, kHydroproCaption, sigma)) return false;
    p.sigmin = sigma[0].value;
    p.sigmax = sigma[1].value;
    // Two radii are the least needed to span SIGMIN to SIGMAX, so an entry of 0 or 1 becomes 2.
    if (p.nsig < 2) p.nsig = 2;
  }
  ShowNote(window,
           "Solvent and molecule: the temperature (K), the solvent density (g/ml) and viscosity "
           "(Poise), the molecular weight (Da; -1: HYDROPRO computes it from the structure) and "
           "the partial-specific volume (ml/g; -1: computed from the structure).",
           "ATTENTION", platform::BoxIcon::Information);
  std::vector<NumberField> rest = {{"temperature (K)", 293.15f},
                                   {"solvent density (g/ml)", 0.99823f},
                                   {"solvent viscosity (Poise)", 0.01002f},
                                   {"molecular weight (Da)", -1.0f},
                                   {"partial-specific volume (ml/g)", 0.73f}};
  if (!AskNumbers(window, kHydroproCaption, rest)) return false;
  p.temperature = rest[0].value;
  p.density = rest[1].value;
  p.viscosity = rest[2].value;
  // The -1 for mass or specific volume is passed on unchanged; HYDROPRO itself replaces it with a
  // value from the structure.
  p.mass = rest[3].value;
  p.vbar = rest[4].value;
  return true;
}

// Reads a whole file byte for byte. A file that cannot be opened gives an empty string, just like
// an empty file, so callers that need to tell them apart must check first.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Asks everything first, then builds a fresh folder holding the program, the structure, the input
// file and a start script, runs it there and waits. The results file is then opened as text, and
// its sedimentation line is shown together with any errors. When a step fails, what has been
// written so far stays on disk.
void CmStartHydroPro(TXLAWindow& window) {
  // Without a configured installation folder the current one takes its place, and the HydroPro
  // folder is then created there.
  const fs::path install = ProgramPaths.InstallationFolder.empty()
                               ? fs::current_path()
                               : fs::path(ProgramPaths.InstallationFolder);
  const std::optional<fs::path> located = LocateHydropro(window, install);
  if (!located) return;
  if (!AskYesNo(window,
                "HYDROPRO is a program of its own authors. Please cite their paper on HYDROPRO "
                "when you use its results. Go on?",
                "HYDROPRO"))
    return;
  ShowNote(window,
           "Please select the pdb structure file.\nThe structure must describe exactly the "
           "molecule studied in the experiment: add missing loops, once in extended and once in "
           "compact conformations, so that the results bracket the true value.",
           "ATTENTION", platform::BoxIcon::Information);
  fs::path structure;
  if (!ChooseStructure(window, install, structure)) return;
  HydroproParameters p;
  // The file name without its extension names everything that follows. For lyso.pdb the name is
  // lyso, the run folder is derived from it, the copy is lyso.pdb and the results are expected in
  // lyso.res.
  p.name = structure.stem().string();
  if (AskYesNo(window, "open the HYDROPRO user guide on the web?", "no HYDROPRO file"))
    OpenPage(window, kGuideAddress);
  if (AskYesNo(window, "open the HYDROPRO paper on the web?", "no HYDROPRO file"))
    OpenPage(window, "https://doi.org/10.1016/S0006-3495(00)76592-X");
  if (!AskHydroproParameters(window, p)) return;
  // Every question answered: only now does anything land on the disk.
  if (!InstallHydropro(window, *located, install)) return;
  const fs::path parent = install / "HydroPro";
  std::error_code ec;
  // This returns false both on failure and when the folder already exists, so its result is not
  // tested. A real failure shows when the run folder is created inside it.
  fs::create_directories(parent, ec);
  // The base name is adjusted to one that is free within the parent folder, so earlier results for
  // the same structure are kept.
  const fs::path folder = parent / FreeFolderName(parent.string(), p.name);
  // Creating a folder that already exists also returns false, so going past this point means that
  // the folder is new and belongs to this run.
  if (!fs::create_directory(folder, ec)) {
    Stop(window, "could not create the folder " + folder.string());
    return;
  }
  // The program is taken from the installation folder, where it is certain to be by now, either
  // found there or copied by InstallHydropro. The structure gets the name that the input text and
  // the results file are built on.
  if (!Copy(install / kHydropro, folder / kHydropro) ||
      !Copy(structure, folder / (p.name + ".pdb"))) {
    Stop(window, "could not copy HYDROPRO and the structure into " + folder.string());
    return;
  }
  const fs::path input = folder / "hydropro.dat";
  if (!WriteText(input, HydroproInputText(p))) {
    ShowNote(window, "could not open " + input.string() + " for writing", "ERROR");
    return;
  }
  ShowNote(window,
           "HYDROPRO is started now (Garcia de la Torre, Huertas and Carrasco, Biophys. J. "
           "2000).\nResults files will be saved in folder " +
               folder.string() + " .",
           "ATTENTION", platform::BoxIcon::Error);
  const fs::path script = folder / "hydropro.sh";
  if (!WriteText(script, HydroproScriptText(kHydropro))) {
    ShowNote(window, "could not open " + script.string() + " for writing", "ERROR");
    return;
  }
  platform::ProgramRun run;
  run.owner = window.Handle();
  run.program = "/bin/sh";
  // The script is named without its path because the run folder is set as the working folder.
  // Passing it to the shell also means that the script needs no execute permission.
  run.arguments = {"hydropro.sh"};
  run.folder = folder.string();
  run.title = "HYDROPRO";
  // The lambda limits the busy state to the run itself. The scope object is destroyed as soon as
  // the program ends, before any of the following boxes opens.
  const platform::ProgramResult ended = [&] {
    DialogBusyScope busy(window);
    return platform::Current().RunProgramAndWait(run);
  }();
  if (ended.end == platform::ProgramEnd::NotStarted) {
    ShowNote(window, "cannot start HYDROPRO", "ERROR");
    return;
  }
  // A stopped run is not treated as an error: the partial files are kept and their folder is
  // named, but nothing is parsed.
  if (ended.end == platform::ProgramEnd::Cancelled) {
    ShowNote(window, "HYDROPRO was stopped; the files so far are in " + folder.string(),
             "HYDROPRO");
    return;
  }
  // The presence of this file decides whether the run succeeded; apart from the two cases above,
  // the way the program ended is not looked at.
  const fs::path results = folder / (p.name + ".res");
  if (!fs::exists(results)) {
    ShowNote(window, "ERROR - no results file created", "ERROR");
    return;
  }
  OpenTextFile(window, results.string());
  const HydroproResults r = ParseHydroproResults(ReadText(results));
  std::string text;
  // Errors do not replace the result: they are placed above the sedimentation line, so a run that
  // complained but still gave a value shows both.
  if (!r.errors.empty()) {
    text = "Error Messages:\n";
    for (const std::string& e : r.errors) text += e + "\n";
    text += "\n\n";
  }
  text += r.sedimentationLine;
  text +=
      "\n\n(Compare experimental s-values at the same conditions, \ni.e. transform experimental "
      "s-values from TALUVO to s20w \n[see TALUVO Calculator function]\nif you used standard "
      "conditions in HYDROPRO)";
  text +=
      "\n\nPlease cite: Garcia de la Torre, Huertas and Carrasco, Biophys. J. 78 (2000) "
      "719-730.";
  ShowNote(window, text, "HYDROPRO RESULTS", platform::BoxIcon::Information);
}

// Reads the diffusion coefficients computed for ever finer triangulations of one molecule,
// extrapolates them to infinitely many triangles, and converts the limit into an s-value using the
// mass and specific volume asked at the start. The plot is optional and changes none of the
// numbers.
void ReadBeadModelDiffusion(TXLAWindow& window) {
  const char* caption = "read BEST/BEMINE";
  std::vector<NumberField> in = {{"molar mass (Da)", 100000.0f},
                                 {"partial-specific volume (ml/g)", SolventConditions.VBAR}};
  if (!AskNumbers(window, caption, in)) return;
  const double mass = in[0].value, vbar = in[1].value;
  if (mass <= 0 || vbar <= 0) return;
  platform::FileDialogRequest file;
  file.owner = window.Handle();
  file.title = "select filename of BEMINE output";
  file.initialFolder = DataFileLocation.DataFolder;
  file.fileName = "tdat";
  file.mustExist = true;
  std::string path;
  std::string text;
  if (platform::Current().ShowOpenFileDialog(file) && !file.chosen.empty()) {
    path = file.chosen.front();
    // Opened once just to test it, because ReadText would return an empty string for an unreadable
    // file and the message would then wrongly speak of missing data.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
      ErrorBox("\n\aAttention: could not open " + path);
      return;
    }
    text = ReadText(path);
  }
  BeadExtrapolation e;
  std::string reason;
  std::string problem;
  const std::vector<BeadBlock> blocks = ParseBestOutput(text, problem);
  // Tested before the empty list, so that text which cannot be parsed is reported with its reason
  // and not as a file without data.
  if (!problem.empty()) {
    ErrorBox("\n\athe diffusion data of " + path + " cannot be read: " + problem);
    return;
  }
  if (blocks.empty()) {
    ErrorBox("\n\ano diffusion data found in " + path);
    return;
  }
  // On success e holds the blocks, the number of them used, the limit d0 and the slope of the
  // line; on failure reason says why, and none of these is read.
  if (!ExtrapolateBeadDiffusion(blocks, e, reason)) {
    ErrorBox("\n\acannot extrapolate the diffusion data of " + path + ": " + reason);
    return;
  }
  const double s = BeadModelS(mass, vbar, e.d0);
  std::string message =
      Printf("reading %s\nfound %d D-values:\n", path.c_str(), static_cast<int>(e.blocks.size()));
  for (const BeadBlock& b : e.blocks)
    message += Printf("%.0f triangles - D = %e\n", b.triangles, b.d);
  // The fit may rest on only part of the series, and the wording changes then so that the user
  // knows how many models carried it.
  if (e.used == static_cast<int>(e.blocks.size()))
    message += Printf("\nextrapolation to 1/N = 0 gives D = %e cm^2/sec\n", e.d0);
  else
    message += Printf("\nextrapolation of %d largest models to 1/N = 0 gives D = %e cm^2/sec\n",
                      e.used, e.d0);
  message += Printf(
      "\nunder standard conditions, with Mw = %f Da and vbar = %f ml/g, this results "
      "in an s-value of %f S",
      mass, vbar, s);
  message += "\n\n show extrapolation plot?";
  if (!AskYesNo(window, message, caption)) return;
  std::vector<float> x, y, lx, ly;
  double largest = 0;
  for (const BeadBlock& b : e.blocks) {
    // The plot runs over 1/N, which puts the finest models nearest to zero: 1000 triangles lie at
    // 0.001, 2000 at 0.0005. D is scaled by 1e7, so 6e-7 cm^2/sec is drawn as 6.
    x.push_back(static_cast<float>(1.0 / b.triangles));
    y.push_back(static_cast<float>(b.d * 1e7));
    largest = std::max(largest, 1.0 / b.triangles);
  }
  // The fitted line in plot units. Its argument is an unscaled 1/N, and the factor 1e7 is already
  // included, so its results must not be scaled again.
  auto line = [&](double at) { return static_cast<float>((e.d0 + e.slope * at) * 1e7); };
  // The line begins at 1/N = 0, where it shows the extrapolated D itself, passes over the position
  // of each model, and ends a tenth beyond the coarsest one.
  lx.push_back(0);
  ly.push_back(line(0));
  for (float v : x) {
    lx.push_back(v);
    ly.push_back(line(v));
  }
  lx.push_back(static_cast<float>(1.1 * largest));
  ly.push_back(line(1.1 * largest));
  CWINPlot& plot = ShowPointsAndLineToolPlot(window, x, y, lx, ly, "1/n", "D (F)");
  // The axes follow the fitted line: from just below its value at zero to just above its value at
  // the right edge. d0 needs the factor 1e7 here, while line() brings its own. With a largest 1/N
  // of 0.001 the horizontal axis ends at 0.0011.
  plot.SetRanges(0, static_cast<float>(1.1 * largest), static_cast<float>(0.99 * e.d0 * 1e7),
                 static_cast<float>(1.01 * line(1.1 * largest)));
  InvalidateMainWindow(window);
}
