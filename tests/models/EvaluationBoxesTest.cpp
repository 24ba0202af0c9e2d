// The boxes a fit's evaluation can raise: the failure of one evaluation is
// held and counted, so that hundreds of failed points do not stop the fit;
// a box that explains (the answer to a question the user was just asked,
// what a command did or did not do) is shown. Every box call of the
// evaluation roads (the Lamm solver, the simulations and engines, the
// distributions' runs, the equilibrium kernels, the speed course the
// solver's questions couple) is a row of a table saying which it is, held
// against the source; the slow acceleration's conversation is run inside a
// fit's evaluation and its explanations are seen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <cctype>
#include <utility>
#include <string>
#include <vector>

#include "data/SpeedStepsForData.h"
#include "models/FitOutcomeChecks.h"
#include "models/ModelsTestSupport.h"
#include "models/NelderMead.h"
#include "models/SimulationErrors.h"
#include "state/HeldMessageBoxes.h"
#include "ui/Boxes.h"
#include "ui/OkBox.h"

namespace evaluation_boxes {

// What a box of the evaluation roads is.
enum Kind {
  Held,          // the failure of one evaluation: held and counted in a fit
  Shown,         // marked as an explanation where it is raised: always shown
  Asks,          // a question: always shown, it needs its answer
  Conversation,  // raised only while the user converses inside an evaluation
                 // (ConversationWithTheUser): shown there, and no hold stands
                 // anywhere else it comes
  Outside,       // raised by a command, a form or an optimiser between its
                 // evaluations: no hold stands
  AsTold,        // a worker thread's box, shown by the thread that started it
                 // as the worker's call told it (held or shown as that
                 // call's own row says)
};

struct Row {
  const char* file;
  const char* call;  // how the call's arguments begin; "*": every box of the file
  Kind kind;
};

// The files whose code a fit's evaluation runs: the folders of the solver,
// the simulations and engines, the distributions' runs and the equilibrium
// kernels whole, and the speed course and kernels the evaluations reach
// elsewhere (the low-speed course the solver's questions couple, the DLS
// kernels).
const char* const kRoadFolders[] = {"src/lamm", "src/models", "src/engines", "src/distributions",
                                    "src/equilibrium"};
const char* const kRoadFiles[] = {"src/data/SpeedStepsForData.cpp",
                                  "src/data/CRotorSpeedProfile.cpp", "src/tools/DlsKernels.cpp"};

// clang-format off
const Row kRows[] = {
    // The Lamm solver: refusals of a point's parameters, grids and kernels.
    {"src/lamm/CAllFluorophores.cpp", R"("wrong number of parameters in CAllFluor)", Held},
    {"src/lamm/CAllFluorophores.cpp", R"("wrong number of parameters in CAllFluor)", Held},
    {"src/lamm/CAllFluorophores.cpp", R"("ActiveIndex not defined in CFluorophore)", Held},
    {"src/lamm/CAllFluorophores.cpp", R"("the list of fluorophore parameters is t)", Held},
    {"src/lamm/CFluorophore.cpp", R"("LoadRecoveryLevels error: wl index exce)", Held},
    {"src/lamm/CFluorophore.cpp", R"("LoadRecoveryLevels error: n index excee)", Held},
    {"src/lamm/CFluorophore.cpp", R"("too few parameters in CFluorophore::Cre)", Held},
    {"src/lamm/CFluorophore.cpp", R"("wrong number of parameters in CFluoroph)", Held},
    {"src/lamm/CLammIdeal.cpp", R"(GridCountRefusalText(kWhat, GridSize, 1,)", Held},
    {"src/lamm/CLammIdeal.cpp", R"("\n\aAttention: could not open " + LogFi)", Held},
    {"src/lamm/CLammNonIdeal.cpp", R"("D = 0 or s <= 0 models are not implemen)", Held},
    {"src/lamm/FixedGridMatrices.cpp", R"("CLbShutOffBackDiffusion for flotation w)", Held},
    {"src/lamm/FixedGridMatrices.cpp", R"(row == 1 ? "Error 1 in tridag" : "Error )", Held},
    {"src/lamm/FixedGridPropagation.cpp", R"("Error in InitializeBurn", false)", Held},
    {"src/lamm/LammLists.cpp", R"("the Lamm equation" + std::string(named))", Held},
    {"src/lamm/LammLists.cpp", R"(message)", AsTold},
    {"src/lamm/LammNoDiffusion.cpp", R"("\nCLLammNoDiffvec not implemented for b)", Held},
    {"src/lamm/LammPostCorrections.cpp", R"("Error pFlotmpl ==0 in CLammIdeal")", Held},
    {"src/lamm/LammPostCorrections.cpp", R"("Error loading wl < 1 in CLammIdeal")", Held},
    {"src/lamm/LammPostCorrections.cpp", R"("Error loading wl > max in CLammIdeal")", Held},
    {"src/lamm/LammSolve.cpp", R"(GridCountRefusalText(size.what, size.cou)", Held},
    {"src/lamm/LammSolve.cpp", R"("can't do special geometries in CLammIde)", Held},
    {"src/lamm/LammSolve.cpp", R"(l.FitLimitsInside ? "invalid geometry or)", Held},
    {"src/lamm/LammSolve.cpp", R"("meniscus or bottom <= 0 loaded in CLamm)", Held},
    {"src/lamm/LammSolve.cpp", R"("c0 < 0 loaded in CLammIdeal")", Held},
    {"src/lamm/LammSolve.cpp", R"("diffcoeff < 0 loaded in CLammIdeal")", Held},
    {"src/lamm/LammSolve.cpp", R"("invalid output parameters loaded in CLa)", Held},
    {"src/lamm/LammSolve.cpp", R"("model not set properly in CLammIdeal")", Held},
    {"src/lamm/LammSolve.cpp", R"("Lamm discretization parameters not load)", Held},
    {"src/lamm/LammSolve.cpp", R"("self-association parameters not loaded )", Held},
    {"src/lamm/LammSolve.cpp", R"("non-ideality parameters not loaded prop)", Held},
    {"src/lamm/LammSolve.cpp", R"("Wiener skewing correction incompatible )", Held},
    // It ends the computation and opens the questions it explains.
    {"src/lamm/LammSolve.cpp", R"("too slow rotor acceleration")", Shown},
    {"src/lamm/LammSolve.cpp", R"("D = 0 or s = 0 models are not implement)", Held},
    {"src/lamm/LammSolve.cpp", R"("D = 0 or s = 0 models are not implement)", Held},
    {"src/lamm/LammSpeedSchedule.cpp", R"("can't check rotor speeds - data not loa)", Held},
    {"src/lamm/LammSpeedSchedule.cpp", R"(text)", Held},
    {"src/lamm/LammWorkerThread.cpp", R"(box)", Held},
    {"src/lamm/MovingFrameMatrices.cpp", R"(row == 1 ? "Error 1 in tridag" : "Error )", Held},
    {"src/lamm/Tridiagonal.cpp", R"(text, false)", Held},
    // The discrete simulations, the fit's evaluation and the solver's codes.
    {"src/models/ContourMaps.cpp", "*", Outside},
    {"src/models/DiscreteRoad.cpp", R"("Cannot account for variable rotor speed)", Held},
    {"src/models/DiscreteRoad.cpp", R"("D = 0 or s = 0 models are not implement)", Held},
    {"src/models/FitDriver.cpp", "*", Outside},
    // The refusal that ended the fit, said once after the evaluation.
    {"src/models/FitEvaluation.cpp", R"(text, caption, platform::BoxIcon::Warnin)", Shown},
    {"src/models/GlobalArrayRoads.cpp", R"(text, "", platform::BoxIcon::Warning, pl)", Held},
    {"src/models/GlobalArrayRoads.cpp", R"("simulation of this model is not availab)", Held},
    {"src/models/GlobalArrayRoads.cpp", R"("set Meniscus and Bottom first", "", pla)", Held},
    // The numerics form the slow acceleration opens, and the defaults it saves.
    {"src/models/LammNumericsDialog.cpp", "*", Conversation},
    {"src/models/LammPreferenceFile.cpp", "*", Conversation},
    {"src/models/LevenbergMarquardt.cpp", "*", Outside},
    {"src/models/ModelSpecificEntries.cpp", "*", Outside},
    {"src/models/MovingGridEngine.cpp", R"(text)", Held},
    {"src/models/NelderMead.cpp", "*", Outside},
    {"src/models/ParameterPacking.cpp", R"(text, caption, platform::BoxIcon::None, )", Held},
    {"src/models/ParameterReport.cpp", "*", Outside},
    {"src/models/ParametersCommand.cpp", "*", Outside},
    {"src/models/SimulateModel.cpp", R"("set Meniscus and Bottom first", "")", Held},
    {"src/models/SimulateModel.cpp", R"("simulation of this model is not availab)", Held},
    {"src/models/SimulatedAnnealing.cpp", "*", Outside},
    {"src/models/SimulationArrays.cpp", R"(GridCountRefusalText(kWhat, n, kSmallest)", Held},
    {"src/models/SimulationErrors.cpp", R"(text, kSimulationCaption, icon)", Held},
    {"src/models/SimulationErrors.cpp", R"("change grid size and readjust max dc/c")", Held},
    // A batch run's refusal: its words go into the note of the failed point.
    {"src/models/SimulationErrors.cpp", R"("too slow rotor acceleration: the run be)", Held},
    // The answers to the user's answers on the low-speed phase.
    {"src/models/SimulationErrors.cpp", R"("possible error in setup: SV requires te)", Shown},
    {"src/models/SimulationErrors.cpp", R"(FormatText("sorry, no phase at %.0f rpm )", Shown},
    {"src/models/SimulationErrors.cpp", R"("sorry, no speedsteps.txt is proposed: ")", Shown},
    {"src/models/SimulationErrors.cpp", R"(kSwitchToW2t, "ERROR in data", platform:)", Shown},
    {"src/models/SimulationErrors.cpp", R"("could not allocate Lamm simulation arra)", Held},
    {"src/models/SimulationErrors.cpp", R"("singular tridiagonal matrix!")", Held},
    {"src/models/SimulationErrors.cpp", R"("possible error in setupof Lamm eq. solu)", Held},
    {"src/models/SimulationErrors.cpp", R"("nonideality out of range")", Held},
    {"src/models/TempParameterFile.cpp", "*", Outside},
    // The engines.
    // The buffer model's checks in an evaluation say what they did to the
    // model; its dialog and command are no evaluation.
    {"src/engines/BufferSedDialog.cpp", R"("assuming t = 20 'C", "")", Outside},
    {"src/engines/BufferSedDialog.cpp", R"("fixed buffer concentration in c(s) only)", Outside},
    {"src/engines/BufferSedDialog.cpp", R"("buffer sedimentation model is incompati)", Shown},
    {"src/engines/BufferSedDialog.cpp", R"("Note: buffer sedimentation model is int)", Shown},
    {"src/engines/BufferSedDialog.cpp", R"("Note: Component 4 of non-interacting mo)", Shown},
    {"src/engines/BufferSedDialog.cpp", R"("c(s,ff0) model does not work in buffer )", Outside},
    {"src/engines/BufferSedimentation.cpp", R"("singular tridiagonal matrix in buffer s)", Held},
    {"src/engines/CosoluteSolver.cpp", R"("the radial grid of the cosolute needs a)", Held},
    {"src/engines/EngineRoads.cpp", R"("A + B <-> AB: the signals per unit conc)", Held},
    {"src/engines/InhomogeneousSolventDialog.cpp", "*", Outside},
    {"src/engines/ReactingABEngine.cpp", R"("A + B <-> AB: the signals per unit conc)", Held},
    {"src/engines/ReactingABSystem.cpp", R"(correction == -1.0 ? "Error 1 in tridag")", Held},
    {"src/engines/ReactingABSystem.cpp", R"("Error 1 in tridag", false)", Held},
    {"src/engines/ReactingABSystem.cpp", R"("Error 2 in tridag", false)", Held},
    {"src/engines/SolventDialogSupport.h", "*", Outside},
    // The distributions' run, which every evaluation of their fits is.
    {"src/distributions/ContiFit.cpp", R"("this model is not implemented for equil)", Held},
    {"src/distributions/ContiGrid.cpp", R"(text, caption, platform::BoxIcon::None, )", Held},
    {"src/distributions/ContiGridConversion.cpp", R"(FormatText("error: D = 0 encountered spe)", Held},
    {"src/distributions/ContiGridSpacing.cpp", R"("problem in log-spaced grid - turn off m)", Held},
    {"src/distributions/ContiKernel.cpp", R"("the kernel of the c(v) model (a moving )", Held},
    {"src/distributions/ContiNonid.cpp", R"(text, "", platform::BoxIcon::Warning, pl)", Held},
    {"src/distributions/ContiNonid.cpp", R"("use external mean field: not loaded")", Held},
    {"src/distributions/ContiNonid.cpp", R"("data appear to have changed - switching)", Held},
    {"src/distributions/ContiNonidField.cpp", R"(GridCountRefusalText(kWhat, P, 1, MostLa)", Held},
    {"src/distributions/ContiNonidField.cpp", R"(GridCountRefusalText(kWhat, SolverGridSi)", Held},
    {"src/distributions/ContiNonidField.cpp", R"("inconsistent MovienGrid -- should not h)", Held},
    {"src/distributions/CtotMovie.cpp", R"("use external mean field: wrong rotor sp)", Held},
    {"src/distributions/CtotMovie.cpp", R"("use external mean field: does not cover)", Held},
    {"src/distributions/CtotMovie.cpp", R"(lastCovered.empty() ? std::string("pleas)", Held},
    {"src/distributions/CtotMovie.cpp", R"("\n\aAttention: the mean field file " + )", Held},
    {"src/distributions/CtotMovie.cpp", R"("the mean field CTOT data " + path + " c)", Held},
    {"src/distributions/CtotMovie.cpp", R"("also load mean field CTOT data from " +)", Asks},
    {"src/distributions/CtotMovie.cpp", R"("sorry loading CTOT DATA file failed", ")", Held},
    {"src/distributions/DistributionArrays.cpp", R"("could not allocate arrays, increase mem)", Held},
    {"src/distributions/DistributionArrays.cpp", R"(what + ": increase memory or take fewer )", Held},
    {"src/distributions/DistributionNNLS.cpp", R"(text)", Held},
    {"src/distributions/DistributionNormalEquations.cpp", R"("buffer mismatch with fixed concentratio)", Held},
    {"src/distributions/GStarBoundaryModel.cpp", R"(text, "", platform::BoxIcon::None, platf)", Held},
    {"src/distributions/GStarBoundaryModel.cpp", R"("set Meniscus and Bottom first")", Held},
    {"src/distributions/MaximumEntropy.cpp", R"(message, "ATTENTION", platform::BoxIcon:)", Held},
    {"src/distributions/MaximumEntropy.cpp", R"(message)", Held},
    {"src/distributions/MaximumEntropy.cpp", R"("too many iterations finding root")", Held},
    {"src/distributions/MonteCarlo.cpp", "*", Outside},
    {"src/distributions/MonteCarloReplicas.cpp", R"(message)", AsTold},
    {"src/distributions/MsTable.cpp", R"("the M(s) table \"" + std::string(MsTabl)", Held},
    {"src/distributions/PriorDialog.cpp", "*", Outside},
    {"src/distributions/PriorProfile.cpp", R"("Could Not Open MaxEnt Prior File")", Held},
    {"src/distributions/RunContiSed.cpp", R"(text, caption, icon, platform::BoxButton)", Held},
    // Said at every evaluation it would be: held as the others.
    {"src/distributions/RunContiSed.cpp", R"(missed, "Regularization", platform::BoxI)", Held},
    {"src/distributions/ScaleRegularization.cpp", R"(text, "", platform::BoxIcon::None, platf)", Held},
    {"src/distributions/StoredDistribution.cpp", R"("vbar20 <= 0 in function S20ToStokesRadi)", Held},
    {"src/distributions/StoredDistribution.cpp", R"(FormatText("\n\aAttention: the distribut)", Held},
    {"src/distributions/StoredDistribution.cpp", R"(GridCountRefusalText(kWhat, n, 1, kMost,)", Held},
    // The equilibrium kernels and the speed planner's simulations.
    {"src/equilibrium/ApproachToEqSim.cpp", R"(std::string("the approach to equilibrium)", Held},
    {"src/equilibrium/ApproachToEqSim.cpp", R"(text)", Held},
    {"src/equilibrium/ApproachToEqSim.cpp", R"("\n\aAttention: error loading initial di)", Held},
    {"src/equilibrium/ApproachToEqSimFiles.cpp", R"(FormatText("\n\aAttention: could not ope)", Held},
    {"src/equilibrium/EqBuoyantMass.cpp", R"(box)", Held},
    {"src/equilibrium/EqTestSeries.cpp", "*", Outside},
    {"src/equilibrium/HingePoint.cpp", R"(kExtrapolationOrderError)", Held},
    {"src/equilibrium/MStarData.cpp", R"(box)", Held},
    {"src/equilibrium/MStarTransform.cpp", R"(kExtrapolationOrderError)", Held},
    {"src/equilibrium/MStarTransform.cpp", R"(kExtrapolationOrderError)", Held},
    {"src/equilibrium/PolyFit.cpp", R"("error in polyfit")", Held},
    {"src/equilibrium/SpeedCourseOptimizer.cpp", R"(note, caption, platform::BoxIcon::Warnin)", Held},
    {"src/equilibrium/TimeToEqParameters.cpp", "*", Outside},
    // The speed course: built by a command; the low-speed course the user
    // accepted, refused (what their answer did not do); its file written.
    {"src/data/SpeedStepsForData.cpp", R"("no rotor speed profile was made from th)", Held},
    {"src/data/SpeedStepsForData.cpp", R"("no rotor speed profile was made from th)", Held},
    {"src/data/SpeedStepsForData.cpp", R"(problem)", Shown},
    {"src/data/SpeedStepsForData.cpp", R"(name + " was not loaded: " + why)", Shown},
    {"src/data/SpeedStepsForData.cpp", R"(problem)", Shown},
    // What the course coupled holds, and the user's own course kept where
    // the program would have built one: what a command or an answer did.
    {"src/data/SpeedStepsForData.cpp", R"(note, "ROTOR SPEED PROFILE", platform::B)", Shown},
    {"src/data/SpeedStepsForData.cpp", R"(kept)", Held},
    {"src/data/SpeedStepsForData.cpp", R"(kept)", Held},
    {"src/data/CRotorSpeedProfile.cpp", "*", Conversation},
    {"src/tools/DlsKernels.cpp", R"("no field ACF in DLS distribution model")", Held},
};
// clang-format on

// A box call found in the source: its arguments as they begin (blanks
// collapsed, without a leading '{' and owner window) and how it is raised.
struct Call {
  std::string file, call;
  Kind raised;
};

bool IdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The box calls of a file, in their order: a name of a box function, then
// '(' after blanks; a definition ("void ShowBox(") is none.
std::vector<Call> BoxCallsIn(const std::string& file) {
  const std::string text = SourceWithoutComments(ReadWholeFile((SourceRoot() / file).string()));
  static const char* const kNames[] = {
      "ExplainingErrorBox", "ShowExplanation", "ErrorBox", "ShowBox",
      "ShowError",          "ShowMessageBox",  "Box",      "ShowDeferredMessage"};
  std::vector<std::pair<std::size_t, std::string>> found;  // where '(' follows, the name
  for (const char* name : kNames) {
    const std::size_t length = std::string(name).size();
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + length)) {
      if (at > 0 && IdentifierChar(text[at - 1])) continue;
      std::size_t open = at + length;
      while (open < text.size() && (text[open] == ' ' || text[open] == '\n')) ++open;
      if (open >= text.size() || text[open] != '(') continue;
      const std::size_t word = text.find_last_not_of(" \t\n", at == 0 ? 0 : at - 1);
      if (word != std::string::npos && word >= 3 && text.compare(word - 3, 4, "void") == 0)
        continue;
      found.emplace_back(open + 1, name);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<Call> calls;
  for (const auto& [open, called] : found) {
    std::size_t j = open;
    for (int depth = 1; depth > 0 && j < text.size(); ++j) {
      const char c = text[j];
      if (c == '"' || c == '\'') {
        std::size_t k = j + 1;
        while (k < text.size() && text[k] != c) k += text[k] == '\\' ? 2 : 1;
        j = k;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      }
    }
    const std::string raw = text.substr(open, j - 1 - open);
    std::string args;
    for (const char c : raw) {
      const bool blank = c == ' ' || c == '\n' || c == '\t';
      if (blank && (args.empty() || args.back() == ' ')) continue;
      args += blank ? ' ' : c;
    }
    if (!args.empty() && args.front() == '{') args.erase(0, args.find_first_not_of(' ', 1));
    // The owner window first says nothing of the box.
    for (const char* owner : {"window, ", "nullptr, ", "Window, ", "owner, "})
      if (args.rfind(owner, 0) == 0) args.erase(0, std::string(owner).size());
    Kind raised = Held;
    if (called == "ExplainingErrorBox" || called == "ShowExplanation" ||
        raw.find("BoxTells::Explanation") != std::string::npos)
      raised = Shown;
    else if (raw.find("YesNo") != std::string::npos || raw.find("OkCancel") != std::string::npos)
      raised = Asks;
    calls.push_back({file, args, raised});
  }
  return calls;
}

std::vector<Call> EveryBoxCallOfTheRoads() {
  std::vector<std::string> files(std::begin(kRoadFiles), std::end(kRoadFiles));
  for (const char* folder : kRoadFolders) {
    std::vector<std::string> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(SourceRoot() / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".cpp" || ext == ".h")
        inFolder.push_back(std::string(folder) + "/" + entry.path().filename().string());
    }
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  std::vector<Call> calls;
  for (const std::string& file : files) {
    const std::vector<Call> more = BoxCallsIn(file);
    calls.insert(calls.end(), more.begin(), more.end());
  }
  return calls;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Held:
      return "Held";
    case Shown:
      return "Shown";
    case Asks:
      return "Asks";
    case Conversation:
      return "Conversation";
    case Outside:
      return "Outside";
    case AsTold:
      return "AsTold";
  }
  return "?";
}

TEST(EvaluationBoxes, EveryBoxOfTheRoadsIsHeldOrShownAsItsRowSays) {
  std::vector<bool> used(std::size(kRows), false);
  const std::vector<Call> calls = EveryBoxCallOfTheRoads();
  ASSERT_GT(calls.size(), 100u);
  for (const Call& c : calls) {
    std::optional<std::size_t> row;
    for (std::size_t r = 0; r < std::size(kRows) && !row; ++r) {
      const Row& w = kRows[r];
      if (c.file != w.file) continue;
      if (std::string(w.call) == "*" || (!used[r] && c.call.rfind(w.call, 0) == 0)) row = r;
    }
    if (!row) {
      ADD_FAILURE() << "a box of the evaluation roads without a row (held or shown?): {\"" << c.file
                    << "\", R\"(" << c.call.substr(0, 40) << ")\", " << KindName(c.raised) << "},";
      continue;
    }
    used[*row] = true;
    const Kind kind = kRows[*row].kind;
    SCOPED_TRACE(c.file + ": " + c.call);
    if (kind == Held || kind == Shown || kind == Asks) {
      EXPECT_STREQ(KindName(c.raised), KindName(kind));
    }
    // A conversation shows what it raises; no box raised there asks to be
    // held or needs a mark of its own.
  }
  for (std::size_t r = 0; r < std::size(kRows); ++r)
    EXPECT_TRUE(used[r]) << "no such box any more: " << kRows[r].file << " " << kRows[r].call;
}

// The low-speed conversation and the solver's failures, inside a fit's
// evaluation: each evaluation calls ReportSimulationError as the
// simulations do after the solver's code.
class EvaluationBoxesTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    BeginFitOutcome();
    OpenLammNumericsDialog = [this](platform::WindowHandle) {
      ++forms;
      // The form's own check, telling what it did with an entry.
      platform::Current().ShowMessageBox({nullptr, "switching off fixed dt - confirm", "",
                                          platform::BoxIcon::Information,
                                          platform::BoxButtons::Ok});
    };
  }

  // Scans at 50000 rpm whose first w^2t lags far behind the clock (the
  // rotor sat at a low speed first); a second scan whose w^2t grew 1.5
  // times what the speed gives, which no course with that phase explains.
  static void SlowStart(bool contradictingSecondScan) {
    std::vector<TestScan> scans = {{6.0, 7.0, 0.01, 3000.0, nullptr, 0.5f}};
    if (contradictingSecondScan) scans.push_back({6.0, 7.0, 0.01, 4000.0, nullptr, 0.5f});
    LoadTestScans(scans);
    const double omega2 = std::pow(50000.0 * 3.14159265358979 / 30.0, 2);
    for (int i = 1; i <= ScanDataSet.NFILES; ++i) {
      ScanHeader& h = ScanDataSet.ScanHeaders[i];
      h.Rpm = 50000.0f;
      h.RecordedTime = h.Time;
      h.Omega2t = omega2 * (2000.0 + 1.5 * (h.Time - 3000.0));
    }
  }

  // One evaluation of a fit that meets the solver's code.
  float Evaluate(int code) const {
    const FitObjective objective = [code](float*) {
      ReportSimulationError(nullptr, code);
      return 0.1f;
    };
    float point[2] = {0.0f, 1.0f};
    return objective(point);
  }

  int forms = 0;
};

TEST_F(EvaluationBoxesTest, TheSolversFailuresAreHeldAndCounted) {
  SlowStart(false);
  for (const int code : {1, 2, 3, 6, 7}) {
    SCOPED_TRACE(code);
    const int before = FitOutcome.FailedEvaluations;
    EXPECT_EQ(Evaluate(code), FailedEvaluationValue);
    EXPECT_EQ(FitOutcome.FailedEvaluations, before + 1);
  }
  EXPECT_TRUE(LogLinesWith("box [").empty());
  GlobalLammRun = GlobalLammRunStateRecord{};
}

TEST_F(EvaluationBoxesTest, TheSlowAccelerationsAnswersAreShownInAFit) {
  using platform::BoxAnswer;
  struct Case {
    const char* what;
    bool contradictingSecondScan;
    std::vector<BoxAnswer> answers;
    std::vector<const char*> entries;  // none: the defaults, 3000 rpm and 280 rpm/s
    std::vector<const char*> shown;    // the boxes after the questions, in order
  };
  const Case cases[] = {
      {"not equilibrated",
       false,
       {BoxAnswer::Yes, BoxAnswer::No},
       {},
       {"box [ERROR in simulation] (warning) possible error in setup: SV requires temperature",
        "box [] (information) switching off fixed dt - confirm"}},
      {"the proposal declined",
       false,
       {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::No},
       {},
       {"box [ERROR in data] (warning) --> please switch to \"times from wwt\"",
        "box [] (information) switching off fixed dt - confirm"}},
      {"no phase of that acceleration",
       false,
       {BoxAnswer::Yes, BoxAnswer::Yes},
       {"3000", "0"},
       {"box [ERROR in data] (warning) sorry, no phase at 3000 rpm with an acceleration of 0",
        "box [ERROR in data] (warning) --> please switch to \"times from wwt\"",
        "box [] (information) switching off fixed dt - confirm"}},
      {"no course explains the later scan",
       true,
       {BoxAnswer::Yes, BoxAnswer::Yes},
       {},
       {"box [ERROR in data] (warning) sorry, no speedsteps.txt is proposed: a phase at 3000 rpm",
        "box [ERROR in data] (warning) --> please switch to \"times from wwt\"",
        "box [] (information) switching off fixed dt - confirm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SlowStart(c.contradictingSecondScan);
    backend().ClearLog();
    forms = 0;
    for (const BoxAnswer a : c.answers) backend().ScriptBoxAnswer(a);
    for (const char* e : c.entries) backend().ScriptEntry(std::string(e));
    Evaluate(5);
    std::vector<std::string> boxes = LogLinesWith("box [");
    const auto questions = std::count_if(boxes.begin(), boxes.end(), [](const std::string& b) {
      return b.find("(question)") != std::string::npos;
    });
    EXPECT_EQ(questions, static_cast<long>(c.answers.size()));
    boxes.erase(std::remove_if(
                    boxes.begin(), boxes.end(),
                    [](const std::string& b) { return b.find("(question)") != std::string::npos; }),
                boxes.end());
    ASSERT_EQ(boxes.size(), c.shown.size()) << (boxes.empty() ? "" : boxes.back());
    for (std::size_t k = 0; k < boxes.size(); ++k)
      EXPECT_EQ(boxes[k].rfind(c.shown[k], 0), 0u) << boxes[k];
    EXPECT_EQ(forms, 1);
    EXPECT_FALSE(ScanDataSet.UsingSpeedSteps);
  }
  // After the conversation the hold holds the solver's failures again.
  backend().ClearLog();
  EXPECT_EQ(Evaluate(3), FailedEvaluationValue);
  EXPECT_TRUE(LogLinesWith("box [").empty());
  GlobalLammRun = GlobalLammRunStateRecord{};
}

}  // namespace evaluation_boxes
