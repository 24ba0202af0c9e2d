// The dialogs of the buffer-mismatch and inhomogeneous-solvent models run
// headless: what they show, what they refuse, how entries become settings,
// and what switching a model on or off does to the rest of the analysis.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "data/ScanReaderOptions.h"
#include "state/ProgramPaths.h"
#include "state/SolventConditions.h"
#include "engines/BufferSedDialog.h"
#include "engines/CosoluteSolver.h"
#include "engines/InhomogeneousSolvent.h"
#include "engines/InhomogeneousSolventDialog.h"
#include "models/FitDriver.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/ParameterVector.h"
#include "numerics/PhysicalConstants.h"

namespace {

// RT in erg/mol, equal to 8.314e7 erg/(mol K) times 293 K. The round 293 matters: with 293.15 K
// the value would be about 0.05 percent higher, far outside the 1e-6 tolerances of the tests that
// use it.
constexpr double kRT20 = 2.436002e10;

// Each test queues the answers of the coming dialogs with Enter, runs the dialog or its command,
// then compares the global settings, the forms that were shown and the lines that were logged.
// Since the settings are globals, they are put back to their defaults on both sides of a test.
class SolventDialogsTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    Reset();
  }
  void TearDown() override {
    Reset();
    ModelsTest::TearDown();
  }
  // Covers the two dialogs' settings, their transfer records and the few switches named here. It
  // assigns nothing to ModelParameters or SolventConditions and does not clear the log, so tests
  // that call it midway set up their model again afterwards, and message counts go on adding up
  // until ClearLog.
  static void Reset() {
    CorrectionOptions.BufferMismatch = BufferMismatchSettingsRecord{};
    InhomogeneousSolventSettings = InhomogeneousSolventSettingsRecord{};
    InhomogeneousSolventOn = false;
    FitDriverSettings.VbarFloating = false;
    FitControl.MassInsteadOfD = false;
    ResetBufferSedTransfer(BufferSedTransfer);
    ResetDensgradTransfer(DensgradTransfer);
    ResetBufferSedNotes();
    ResetDensgradNotes();
  }
  // Queues one answer to one showing of a form, keyed by control number. Controls left out keep
  // what the form showed, and ok = false cancels. Answers are used up in order, so two calls
  // before one dialog mean a first attempt and the retry after its refusal.
  void Enter(std::map<int, std::string> texts, std::map<int, int> ticks = {}, bool ok = true) {
    platform::FormState entries;
    entries.texts = std::move(texts);
    entries.checked = std::move(ticks);
    backend().ScriptForm(entries, ok);
  }
  // Counts over the whole log so far, not since the last command. An unchanged count after a
  // further command therefore shows that the message was not repeated.
  std::size_t Boxes(const std::string& text) const { return LogLinesWith(text).size(); }
};

// --- Buffer mismatch -------------------------------------------------------

TEST_F(SolventDialogsTest, BufferDialogShowsTheSettingsAndTakesASignalSignAsTheSide) {
  ScanReaderOptions.InterferenceData = true;
  // The minus sign is split off: the signal is stored as its magnitude 12.5, while the side goes
  // into Sign and ExcessInReference.
  Enter({{560, "-12.5"}});
  ASSERT_TRUE(RunBufferSedDialog(nullptr));
  const auto shown = backend().ShownForms();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Buffer Mismatch");
  EXPECT_EQ(shown[0].initial.Text(556), "86.000 ");
  EXPECT_EQ(shown[0].initial.Text(558), "0.2100 ");
  EXPECT_EQ(shown[0].initial.Text(560), "30.000 ");
  EXPECT_EQ(shown[0].initial.Text(563), "0.1000 ");
  // The excess controls stay hidden.
  EXPECT_EQ(platform::FindFormItem(shown[0].items, 554), nullptr);
  const BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  EXPECT_EQ(b.BufferSignal, 12.5);
  EXPECT_EQ(b.Sign, -1.0);
  EXPECT_TRUE(b.ExcessInReference);
  // Without scans the temperature is taken as 20 degrees Celsius.
  EXPECT_EQ(Boxes("assuming t = 20 'C"), 1u);
  // Svedberg's Mb = s RT / D, with s in units of 1e-13 s and D in 1e-7 cm^2/s, which leaves the
  // factor 1e-6. Here 0.21 * 24360.02 / 86 is about 59.48.
  EXPECT_NEAR(b.BufferMb, 0.21 * 1e-6 * kRT20 / 86.0, 1e-6);
  // Shown negative again.
  backend().ScriptForm({}, false);
  // Cancelling is enough here, because the form's initial texts are recorded before the answer is
  // applied.
  EXPECT_FALSE(RunBufferSedDialog(nullptr));
  EXPECT_EQ(backend().ShownForms()[1].initial.Text(560), "-12.500 ");
}

TEST_F(SolventDialogsTest, BufferDialogRefusesEntriesThatAreNoNumbersOfTheirSign) {
  const std::map<int, std::string> bad[] = {
      {{556, "-1"}}, {{568, "x"}}, {{558, "s"}}, {{560, "--"}}, {{565, "ratio"}}};
  // One call of the dialog consumes both answers: the bad one is refused with the focus on its
  // field, and the form is then answered again.
  for (const auto& entry : bad) {
    Reset();
    Enter(entry);
    // All five fields are filled validly, so the same second answer repairs whichever one was bad.
    Enter({{556, "50"}, {568, "70"}, {558, "0.2"}, {560, "3"}, {565, "1"}});
    ASSERT_TRUE(RunBufferSedDialog(nullptr)) << entry.begin()->first;
    // The log runs on through the loop, but each control number is bad in only one case, so its
    // count stays at one.
    EXPECT_EQ(LogLinesWith("refused, focus " + std::to_string(entry.begin()->first)).size(), 1u);
    EXPECT_EQ(CorrectionOptions.BufferMismatch.BufferD, 50.0);
  }
  EXPECT_EQ(Boxes("box [Input Error] (error) Invalid Entry"), 5u);
}

TEST_F(SolventDialogsTest, MassModeDerivesDFromTheBuoyantMass) {
  FitControl.MassInsteadOfD = true;
  // As a float the constant shifts by only 32, a relative 1.3e-9, so the expectations below,
  // computed in double, still hold to 1e-6.
  SolventConditions.GasConstantRT = static_cast<float>(kRT20);
  ScanDataSet.NFILES = 0;
  // In this mode fields 556 and 568 take buoyant masses where they otherwise take D. The s values
  // 0.3 and 0.1 then give D of about 60.90 for the buffer and 24.36 for the reference.
  Enter({{556, "120"}, {558, "0.3"}, {568, "100"}, {570, "0.1"}});
  ASSERT_TRUE(RunBufferSedDialog(nullptr));
  const BufferMismatchSettingsRecord& b = CorrectionOptions.BufferMismatch;
  // D by Svedberg, in 1e-7 cm^2/s.
  EXPECT_EQ(b.BufferMb, 120.0);
  EXPECT_NEAR(b.BufferD, 0.3 * 1e-6 * kRT20 / 120.0, 1e-6);
  EXPECT_NEAR(b.ReferenceD, 0.1 * 1e-6 * kRT20 / 100.0, 1e-6);
  const auto items = backend().ShownForms()[0].items;
  EXPECT_EQ(platform::FindFormItem(items, 557)->text, "buffer Mb (sample side)");
}

// The buffer's solver takes the sector cell only: every model of another
// cell refuses it as incompatible (the solver's refusal would leave the
// buffer's column empty under a result).
TEST_F(SolventDialogsTest, BufferModelIsRefusedInEveryCellButTheSector) {
  // Counted rather than written as a number, so the expected total follows the list of model kinds
  // when it grows.
  int cells = 0;
  // Model kinds are numbered from one, hence the inclusive upper bound.
  for (int i = 1; i <= ModelKindCount; ++i) {
    const auto k = static_cast<ModelKind>(i);
    if (GeometryOf(k) == LammGeometry::SectorCell) continue;
    SCOPED_TRACE(i);
    ++cells;
    Reset();
    SelectModelKind(k);
    Enter({}, {{553, 1}});
    EXPECT_FALSE(BufferSedimentationCommand(nullptr).On);
    EXPECT_FALSE(CorrectionOptions.BufferMismatch.On);
  }
  // Exactly one message for each refused kind: a silent refusal or a doubled box would upset the
  // total.
  EXPECT_EQ(Boxes("buffer sedimentation model is incompatible with this model"),
            static_cast<std::size_t>(cells));
}

TEST_F(SolventDialogsTest, BufferModelIsRefusedWithModelsItCannotRunWith) {
  for (ModelKind k : {ModelKind::NonidealCS, ModelKind::CSWithOneDiscrete,
                      ModelKind::VanHoldeWeischet, ModelKind::ZoneCS}) {
    Reset();
    SelectModelKind(k);
    Enter({}, {{553, 1}});
    const BufferSedCommandOutcome o = BufferSedimentationCommand(nullptr);
    EXPECT_FALSE(o.On);
    EXPECT_FALSE(CorrectionOptions.BufferMismatch.On);
  }
  EXPECT_EQ(Boxes("buffer sedimentation model is incompatible with this model"), 4u);
  // c(s, f/f0) does not even open the dialog.
  Reset();
  SelectModelKind(ModelKind::CSFf0);
  // No answer is queued for this model. The unchanged number of shown forms proves that the
  // refusal comes before the dialog.
  const std::size_t forms = backend().ShownForms().size();
  EXPECT_FALSE(BufferSedimentationCommand(nullptr).On);
  EXPECT_EQ(backend().ShownForms().size(), forms);
  EXPECT_EQ(Boxes("box [ERROR] (error) c(s,ff0) model does not work in buffer mismatch mode"), 1u);
  // An inhomogeneous solvent excludes it as well.
  Reset();
  // This model does accept the buffer, as the next test shows, so the refusal can only come from
  // the solvent switch.
  SelectModelKind(ModelKind::NonInteractingSpecies);
  InhomogeneousSolventOn = true;
  EXPECT_FALSE(CheckBufferSedCompatibility(nullptr));
}

TEST_F(SolventDialogsTest, BufferModelTakesComponentFourOfTheDiscreteModel) {
  SelectModelKind(ModelKind::NonInteractingSpecies);
  // Index 0 is unused. Component 4 starts switched off but with s, D and a fit flag left over, and
  // these must be cleared before the buffer takes its place.
  ModelParameters.ComponentOn = {0, 1, 1, 0, 0};
  ModelParameters.SedCoefficient[4] = 7.0f;
  ModelParameters.MassOrD[4] = 4.0f;
  ModelParameters.MassOrDFitted[4] = 1;
  Enter({}, {{553, 1}, {561, 1}});
  EXPECT_TRUE(BufferSedimentationCommand(nullptr).On);
  // A reference, not a copy, so the checks after the later commands see the current parameters.
  const ModelParametersRecord& m = ModelParameters;
  EXPECT_EQ(Boxes("Switching off Component 4."), 1u);
  // Once per program run: the model is meant for interference data.
  EXPECT_EQ(Boxes("intended only for interference data"), 1u);
  EXPECT_EQ(m.ComponentOn[4], 1);
  EXPECT_EQ(m.SedCoefficient[4], 0.0f);
  EXPECT_EQ(m.MassOrD[4], 0.0f);
  EXPECT_EQ(m.MassOrDFitted[4], 0);
  // The buffer signal is floated as component 4's loading.
  EXPECT_EQ(m.ConcentrationFitted[4], 1);
  // The packed vector holds the components in blocks of NCOMP, with the loadings after two of
  // them. This checks that the flag also reaches the vector, not just ModelParameters.
  EXPECT_EQ(ParameterFitted[2 * NCOMP + 4], 1);
  // Switching off frees the component again.
  Enter({}, {{553, 0}});
  EXPECT_FALSE(BufferSedimentationCommand(nullptr).On);
  EXPECT_EQ(m.ComponentOn[4], 0);
  EXPECT_EQ(m.ConcentrationFitted[4], 0);
  // Switching on a second time, after having been off, must not bring the note back: the count
  // stays at one.
  Enter({}, {{553, 1}});
  BufferSedimentationCommand(nullptr);
  EXPECT_EQ(Boxes("intended only for interference data"), 1u);
}

TEST_F(SolventDialogsTest, ContinuousModelsFloatTheBufferSignalUnlessBothNoisesAreFitted) {
  SelectModelKind(ModelKind::ContinuousCS);
  // The signal is asked to stay fixed (561 unticked), but without both noises the command
  // overrules this, says so and floats it.
  Enter({}, {{553, 1}, {561, 0}});
  EXPECT_TRUE(BufferSedimentationCommand(nullptr).On);
  EXPECT_EQ(Boxes("fixed buffer concentration in c(s) only implemented with TI and RI noise"), 1u);
  EXPECT_TRUE(CorrectionOptions.BufferMismatch.BufferSignalFitted);
  FitControl.TINoiseFitted = true;
  ModelParameters.RINoiseFitted = true;
  // 553 is not named, so the model stays on from the first command and only the tick for the
  // floating signal is in question.
  Enter({}, {{561, 0}});
  BufferSedimentationCommand(nullptr);
  EXPECT_FALSE(CorrectionOptions.BufferMismatch.BufferSignalFitted);
}

// --- Inhomogeneous solvent -------------------------------------------------

TEST_F(SolventDialogsTest, SwitchingTheSolventModelOnAndOffConvertsSAndDOnce) {
  SelectModelKind(ModelKind::NonInteractingSpecies);
  ModelParameters.ComponentOn = {0, 1, 0, 0, 0};
  ModelParameters.SedCoefficient[1] = 4.0f;
  ModelParameters.MassOrD[1] = 6.0f;
  SolventConditions.VBAR = 0.73f;
  SolventConditions.BufferDensity = 1.1f;
  SolventConditions.RELVISCOSITY = 1.3f;
  // The product is stored beside its factors and has to be set along with them, here to 0.803.
  SolventConditions.VbarRho = 0.73f * 1.1f;
  // Brings the packed vector into line with the values just written to ModelParameters.
  PackParameterVector();
  // 0.013026 is the relative viscosity 1.3 times 0.01002 poise, the viscosity of water at 20
  // degrees, so the entries describe the same solvent as the conditions set above.
  Enter({{842, "1.1"}, {843, "0.013026"}}, {{857, 1}, {840, 1}});
  EXPECT_TRUE(SetInhomogeneousSolvent(nullptr));
  EXPECT_TRUE(InhomogeneousSolventOn);
  EXPECT_EQ(Boxes("changing s and D (and M) to standard conditions!"), 1u);
  const double eta = 1.3, rhoW = PhysicalConstantsRecord::StandardWaterDensity;
  // s is corrected for viscosity and buoyancy, D for viscosity alone. With water at about 0.998
  // g/ml, s goes from 4.0 to 5.2 * 0.2713 / 0.197, about 7.16, and D from 6.0 to 7.8. A second
  // conversion would raise both again.
  const double s20w = 4.0 * eta * (1.0 - 0.73 * rhoW) / (1.0 - 0.73 * 1.1);
  EXPECT_NEAR(ModelParameters.SedCoefficient[1], s20w, 2e-3);
  EXPECT_NEAR(ModelParameters.MassOrD[1], 6.0 * eta, 2e-3);
  // Confirmed again while on: the settings change, s and D are not
  // converted a second time.
  Enter({{841, "2.5"}}, {{857, 1}});
  EXPECT_TRUE(SetInhomogeneousSolvent(nullptr));
  EXPECT_EQ(Boxes("changing s and D (and M) to standard conditions!"), 1u);
  // The compressibility is entered in units of 1e-4, so 2.5 is stored as 2.5e-4.
  EXPECT_NEAR(InhomogeneousSolventSettings.SolventCompressibility, 2.5e-4, 1e-12);
  EXPECT_NEAR(ModelParameters.SedCoefficient[1], s20w, 2e-3);
  // Off: back to the entered values.
  Enter({}, {{857, 0}});
  EXPECT_FALSE(SetInhomogeneousSolvent(nullptr));
  EXPECT_EQ(Boxes("changing s and D (and M) back to experimental conditions!"), 1u);
  EXPECT_NEAR(ModelParameters.SedCoefficient[1], 4.0, 2e-4);
  EXPECT_NEAR(ModelParameters.MassOrD[1], 6.0, 2e-4);
  EXPECT_FALSE(FitDriverSettings.VbarFloating);
}

TEST_F(SolventDialogsTest, SolventDialogRefusesBadEntriesOnlyWhileTheModelIsOn) {
  struct Case {
    std::map<int, std::string> texts;
    int focus;
    const char* message;  // null: refused without a message
  };
  const Case cases[] = {
      {{{851, "4"}}, 851, "the cosolute radial grid size must be at least 5"},
      // Its arrays are a Lamm equation's grid: 1e9 points sized them, and
      // 1e30 has no int.
      {{{851, "1e9"}}, 851, "the cosolute radial grid size 1000000000 lies outside the range 5"},
      {{{851, "1e30"}}, 851, "the cosolute radial grid size 1e+30 lies outside the range 5"},
      {{{838, "-0.7"}}, 838, nullptr},
      {{{846, "salt"}}, 846, nullptr},
      {{{841, "x"}}, 841, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.begin()->second);
    Reset();
    // Cleared for each case, since the counts below are exact and three of the cases share the
    // same focus.
    backend().ClearLog();
    Enter(c.texts, {{857, 1}, {844, 1}});
    // The retry also marks what is still accepted: 5 is the smallest grid size, and a negative
    // number passes in field 841, whereas 838 refuses one.
    Enter({{838, "0.73"}, {846, "1"}, {841, "-1"}, {851, "5"}});
    EXPECT_TRUE(SetInhomogeneousSolvent(nullptr));
    EXPECT_EQ(LogLinesWith("refused, focus " + std::to_string(c.focus)).size(), 1u) << c.focus;
    EXPECT_EQ(InhomogeneousSolventSettings.CosoluteGridSize, 5);
    // Only the grid size explains itself in a box; the other fields are refused by moving the
    // focus alone.
    EXPECT_EQ(LogLinesWith("box [Input Error]").size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(Boxes(std::string("box [Input Error] (error) ") + c.message), 1u);
    }
  }
  // With the model off nothing is validated.
  Reset();
  Enter({{851, "2"}}, {{857, 0}});
  EXPECT_FALSE(SetInhomogeneousSolvent(nullptr));
  // The value 2, too small for a running model, is stored as entered.
  EXPECT_EQ(InhomogeneousSolventSettings.CosoluteGridSize, 2);
}

// The cosolute's coefficient files are the user's own: read from the user's
// folder under their default names, and each missing one named with where
// it belongs rather than the solvent quietly taken as water.
TEST_F(SolventDialogsTest, CosoluteFilesAreTheUsersAndAMissingOneSaysWhereItBelongs) {
  // Reset does not cover the program's paths, so they are kept here and put back at the end for
  // the tests that follow. The checks in between are EXPECTs, which do not leave the test early.
  const ProgramPathsRecord saved = ProgramPaths;
  const ScratchFolder install, user;
  SetInstallationFolder(install.path().string());
  UseUserFolders(user.path().string() + "/", user.path().string() + "/temp/");
  Enter({{846, "2"}, {851, "40"}}, {{857, 1}, {844, 1}, {847, 1}});
  EXPECT_TRUE(SetInhomogeneousSolvent(nullptr));
  for (const char* file : {"density.dat", "viscosity.dat", "dnonid.dat", "snonid.dat"})
    EXPECT_EQ(Boxes("\"" + std::string(file) + "\" was not found: put it at " + user.File(file)),
              1u)
        << file;
  // Without a density series the density is that of water, although a loading of 2 was entered.
  EXPECT_NEAR(InhomogeneousSolventSettings.DensityAt1atm, 0.99823, 1e-5);

  Reset();
  // The four messages of the first pass must go, or the count of zero below could not hold.
  backend().ClearLog();
  user.Write("density.dat", "0.99823\n0\n12.0\n");  // rho = 0.99823 + 0.12 c
  user.Write("viscosity.dat", "1.0\n");
  user.Write("dnonid.dat", "2e-5\n");
  user.Write("snonid.dat", "0.5\n");
  // The same entries as before, so the files alone make the difference.
  Enter({{846, "2"}, {851, "40"}}, {{857, 1}, {844, 1}, {847, 1}});
  EXPECT_TRUE(SetInhomogeneousSolvent(nullptr));
  EXPECT_EQ(Boxes("was not found"), 0u);
  EXPECT_EQ(InhomogeneousSolventSettings.DensityCoefficientCount, 3);
  // The third coefficient counts in hundredths per unit of concentration: 12.0 gives 0.12 * 2 =
  // 0.24 above water, 1.23823 in all.
  EXPECT_NEAR(InhomogeneousSolventSettings.DensityAt1atm, 0.99823 + 0.24, 1e-5);
  ProgramPaths = saved;
}

TEST_F(SolventDialogsTest, CosoluteModeTakesTheSolventAtTheLoadingFromItsSeries) {
  ScratchFolder folder;
  const std::string density = folder.File("rho.dat"), viscosity = folder.File("eta.dat");
  std::ofstream(density) << "0.99823\n0\n12.0\n";  // rho = 0.99823 + 0.12 c
  std::ofstream(viscosity) << "1.0\n0\n5.0\n";     // eta = eta_w (1 + 0.05 c)
  // File choices have their own queue and are answered in the order the command asks: density
  // first, then viscosity.
  backend().ScriptFileDialog(std::vector<std::string>{density});
  backend().ScriptFileDialog(std::vector<std::string>{viscosity});
  Enter({{846, "2"}, {851, "40"}}, {{857, 1}, {844, 1}, {860, 1}, {861, 1}, {850, 1}});
  EXPECT_TRUE(SetInhomogeneousSolvent(nullptr));
  const InhomogeneousSolventSettingsRecord& s = InhomogeneousSolventSettings;
  EXPECT_TRUE(s.SedimentingCosolute && s.CosoluteOn);
  EXPECT_FALSE(s.CompressibleSolvent);
  EXPECT_TRUE(s.CosoluteNonideal && s.CosoluteCsCl);
  EXPECT_EQ(s.CosoluteGridSize, 40);
  EXPECT_EQ(s.DensityFile, density);
  EXPECT_EQ(s.DensityCoefficientCount, 3);
  EXPECT_NEAR(s.DensityAt1atm, 0.99823 + 0.24, 1e-5);
  // The viscosity series is relative to water: 1.0 + 0.05 * 2 = 1.1 at the loading entered.
  EXPECT_NEAR(s.RelativeViscosity, 1.1, 1e-5);
  EXPECT_EQ(Boxes("Attention"), 1u);
  // A cancelled file choice keeps the series and says so.
  backend().ScriptFileDialog(std::nullopt);
  // Only the density file is asked for again, so the single cancelled choice is the only one
  // needed.
  Enter({}, {{857, 1}, {860, 1}});
  SetInhomogeneousSolvent(nullptr);
  EXPECT_EQ(Boxes("Could Not Open New DENSITY(c) Data File"), 1u);
  EXPECT_EQ(s.DensityFile, density);
  EXPECT_EQ(s.DensityCoefficientCount, 3);
}

}  // namespace
