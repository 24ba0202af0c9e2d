// Model selection: the kinds with their command ids, attributes and
// geometries; every command selecting its kind from the start; the reset
// and the switch into continuous distributions.

#include <set>

#include "app/ModelCommandsFixture.h"
#include "app/support/CommandTable.h"
#include "app/models/ContinuousModelCommands.h"
#include "app/models/ModelCommands.h"
#include "numerics/Hydrodynamics.h"

namespace {

using K = ModelKind;
using G = LammGeometry;

// Each row gives a kind, its command id, the answers expected of IsContinuousModel,
// IsDiscreteSpeciesModel and UsesStandardCSKernel in that order, and its geometry. No row is both
// continuous and discrete. The self-associating, reacting, non-ideal and equilibrium kinds and van
// Holde-Weischet are neither, so a kind that isn't continuous must not be taken for a discrete
// one. The standard kernel is marked on continuous rows only.
struct KindRow {
  K kind;
  int id;
  bool continuous, discrete, standardKernel;
  G geometry;
};

// The kinds as the model commands define them.
const KindRow kKinds[] = {
    {K::NonInteractingSpecies, 198, false, true, false, G::SectorCell},
    {K::LinearLammSpecies, 280, false, true, false, G::LinearLamm},
    {K::ExternalLoadingCellSpecies, 281, false, true, false, G::ExternalLoading},
    {K::Geometry282Species, 282, false, true, false, G::Geometry282},
    {K::ElectrophoresisSpecies, 291, false, true, false, G::LinearForceElectrophoresis},
    {K::ZoneIndependentSpecies, 246, false, true, false, G::SectorCell},
    {K::DiscreteStokesRadii, 536, false, true, false, G::SectorCell},
    {K::CumulantAnalysis, 890, false, true, false, G::SectorCell},
    {K::MonomerDimer, 197, false, false, false, G::SectorCell},
    {K::MonomerTrimer, 229, false, false, false, G::SectorCell},
    {K::SelfAssociation148, 520, false, false, false, G::SectorCell},
    {K::SelfAssociation124, 228, false, false, false, G::SectorCell},
    {K::ReactingABC, 267, false, false, false, G::SectorCell},
    {K::NonidealSingleSpecies, 227, false, false, false, G::SectorCell},
    {K::HinderedSingleSpecies, 1099, false, false, false, G::SectorCell},
    {K::NonidealMultipleSpecies, 893, false, false, false, G::SectorCell},
    {K::BuoyantMassEquilibrium, 284, false, false, false, G::SectorCell},
    {K::BuoyantMassReactingAB, 523, false, false, false, G::SectorCell},
    {K::ContinuousCM, 235, true, false, false, G::SectorCell},
    {K::CMInvariantD, 277, true, false, false, G::SectorCell},
    {K::CMVariant278, 278, true, false, false, G::SectorCell},
    {K::CMPriorVbar, 279, true, false, false, G::SectorCell},
    {K::FMScalingLaw, 887, true, false, false, G::SectorCell},
    {K::ContinuousCS, 275, true, false, true, G::SectorCell},
    {K::NonidealCS, 585, true, false, false, G::SectorCell},
    {K::HinderedCS, 1100, true, false, false, G::SectorCell},
    {K::CSWithMsTable, 587, true, false, false, G::SectorCell},
    {K::CSWithOneDiscrete, 531, true, false, false, G::SectorCell},
    {K::CSConformationalChange, 514, true, false, false, G::SectorCell},
    {K::CSBimodalFf0, 548, true, false, false, G::SectorCell},
    {K::CSBimodalFf0OneDiscrete, 870, true, false, false, G::SectorCell},
    {K::CSFixFf0FloatingVbar, 602, true, false, false, G::SectorCell},
    {K::CSGeneralScalingLaw, 872, true, false, false, G::SectorCell},
    {K::CSWormlikeChain, 603, true, false, false, G::SectorCell},
    {K::CSFlotation, 1117, true, false, false, G::SectorCell},
    {K::CSFf0, 595, true, false, false, G::SectorCell},
    {K::CSFf0OneDiscrete, 598, true, false, false, G::SectorCell},
    {K::CSInvariantD, 526, true, false, false, G::SectorCell},
    {K::CSLinearRods, 521, true, false, false, G::SectorCell},
    {K::ElectrophoresisCV, 513, true, false, false, G::LinearForceElectrophoresis},
    {K::DlsIRh, 503, true, false, false, G::SectorCell},
    {K::DlsIRhTimeCourse, 522, true, false, false, G::SectorCell},
    {K::DlsID, 502, true, false, false, G::SectorCell},
    {K::LsGStar, 288, true, false, true, G::SectorCell},
    {K::LsGStarOneDiscrete, 539, true, false, true, G::SectorCell},
    {K::HybridCSLsGStar, 950, true, false, false, G::SectorCell},
    {K::ElectrophoresisLsGStar, 501, true, false, true, G::SectorCell},
    {K::ZoneCS, 511, true, false, true, G::SectorCell},
    {K::ZoneLsGStar, 510, true, false, true, G::SectorCell},
    {K::ExtrapolateLsGStar, 293, true, false, false, G::SectorCell},
    {K::VanHoldeWeischet, 292, false, false, false, G::SectorCell},
};

// Commands that test the menu-help mode themselves (the others run in it).
const std::set<int> kAnswersHelp = {198, 227, 235, 277, 279, 275, 514, 526, 288, 246,
                                    511, 510, 503, 502, 522, 280, 281, 291, 501, 513,
                                    292, 293, 197, 228, 229, 267, 278, 520, 521, 1099};

}  // namespace

// Compares the table with the kind functions row by row. The size check comes first, so a kind
// added without a row stops the test here; otherwise the loop would pass without having looked at
// it.
TEST(ModelKindTest, EveryKindHasItsCommandAttributesAndGeometry) {
  ASSERT_EQ(std::size(kKinds), static_cast<std::size_t>(ModelKindCount));
  std::set<int> ids;
  for (const KindRow& r : kKinds) {
    SCOPED_TRACE(r.id);
    ids.insert(r.id);
    EXPECT_EQ(CommandIdOf(r.kind), r.id);
    EXPECT_EQ(IsContinuousModel(r.kind), r.continuous);
    EXPECT_EQ(IsDiscreteSpeciesModel(r.kind), r.discrete);
    EXPECT_EQ(UsesStandardCSKernel(r.kind), r.standardKernel);
    EXPECT_EQ(GeometryOf(r.kind), r.geometry);
  }
  // Both sides are sets, so the order of AllModelCommandIds does not matter and a repeated id goes
  // unnoticed. The next check covers the table's side: two rows sharing an id would leave the set
  // smaller than ModelKindCount.
  EXPECT_EQ(ids, std::set<int>(std::begin(AllModelCommandIds), std::end(AllModelCommandIds)));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(ModelKindCount));
}

// Membership is tested in both directions: a predicate must accept its listed members and refuse
// the other rows of the table. The families cut across the columns above: DiscreteStokesRadii and
// CumulantAnalysis are discrete and DLS at once, ExtrapolateLsGStar belongs with vHW and not with
// ls-g*, and CMInvariantD has constant D here while CSInvariantD does not.
TEST(ModelKindTest, FamiliesOfKinds) {
  const struct {
    const char* family;
    bool (*test)(K);
    std::set<K> members;
  } families[] = {
      {"zone", IsZoneModel, {K::ZoneIndependentSpecies, K::ZoneCS, K::ZoneLsGStar}},
      {"ls-g*", IsLsGStarModel, {K::LsGStar, K::ElectrophoresisLsGStar, K::ZoneLsGStar}},
      {"vHW", IsVanHoldeWeischetFamily, {K::VanHoldeWeischet, K::ExtrapolateLsGStar}},
      {"constant D", HasConstantD, {K::CMInvariantD, K::ElectrophoresisCV}},
      {"DLS",
       IsDlsModel,
       {K::DlsIRh, K::DlsIRhTimeCourse, K::DlsID, K::DiscreteStokesRadii, K::CumulantAnalysis}},
      {"equilibrium", IsEquilibriumModel, {K::BuoyantMassEquilibrium, K::BuoyantMassReactingAB}},
  };
  for (const auto& f : families) {
    SCOPED_TRACE(f.family);
    for (const KindRow& r : kKinds) EXPECT_EQ(f.test(r.kind), f.members.count(r.kind) == 1);
    // NoModel has no row in the table, so the loop above does not reach it. It is the kind
    // ResetModelFlags leaves behind, and it must not pass for a member of a family.
    EXPECT_FALSE(f.test(K::NoModel));
  }
}

// CurrentGeometry takes no argument and answers for the global selection, so the default record is
// copied there before it is asked.
TEST(ModelKindTest, TheProgramStartsWithDiscreteSpeciesInTheSectorCell) {
  const ModelSelectionRecord fresh;
  EXPECT_EQ(fresh.Kind, K::NonInteractingSpecies);
  ModelSelection = fresh;
  EXPECT_EQ(CurrentGeometry(), G::SectorCell);
}

// The rows follow each other without a reset between them, so selecting a kind must also switch
// off what the kind before switched on. Going from 282 to 291, for instance, Geometry282 has to go
// off as LinearForceElectrophoresis comes on.
TEST(ModelKindTest, SelectingAKindSetsExactlyItsGeometrySwitch) {
  for (const KindRow& r : kKinds) {
    SCOPED_TRACE(r.id);
    SelectModelKind(r.kind);
    const LammGeometryRecord& g = ModelSelection.LammGeometry;
    // Adds the switches up as 0 or 1. The sum may be 0, since the sector cell has none of these
    // four. A sum of 2 means an old switch stayed on, which CurrentGeometry alone might hide, as
    // it returns a single geometry.
    EXPECT_LE(g.LinearLamm + g.ExternalLoadingCell + g.Geometry282 + g.LinearForceElectrophoresis,
              1);
    EXPECT_EQ(CurrentGeometry(), r.geometry);
  }
  // This test has no fixture to clean up after it, and the loop leaves the table's last kind,
  // VanHoldeWeischet, in the global record. Later tests in the same process expect the starting
  // selection.
  ModelSelection = ModelSelectionRecord{};
}

// Both register functions fill one table. An entry count equal to ModelKindCount, together with a
// hit for each row's id, leaves no room for a duplicate or a stray command, given that the ids
// differ from each other.
TEST(ModelCommandTableTest, EveryModelCommandIsRegisteredOnceWithItsHelpMark) {
  CommandTable table;
  RegisterModelCommands(table);
  RegisterContinuousModelCommands(table);
  ASSERT_EQ(table.Entries().size(), static_cast<std::size_t>(ModelKindCount));
  for (const KindRow& r : kKinds) {
    SCOPED_TRACE(r.id);
    const CommandEntry* e = table.Find(r.id);
    // A fatal check, because the next line dereferences the entry. It also covers the lookups of
    // 235 and 1100 after the loop: both ids are in kKinds, and a failure here leaves the test
    // before they run.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->answersHelp, kAnswersHelp.count(r.id) == 1);
  }
  EXPECT_STREQ(table.Find(235)->name, "SetContinuousModel");
  EXPECT_STREQ(table.Find(1100)->name, "CmContinuousModel1100");
}

class ModelEntryTest : public ModelCommandsTest {};

// From the start, every command selects its kind and geometry and leaves
// only its own item checked (the c(M) variants keep "Continuous c(M)").
TEST_F(ModelEntryTest, EveryCommandSelectsItsKindFromTheStart) {
  // GoogleTest calls SetUp once per test, not once per pass, so the loop renews the fixture by
  // hand. Without this a command would start from the model the one before it selected, and its
  // menu checks could carry over.
  for (const ModelCommandEntry& e : ModelCommandEntries()) {
    SCOPED_TRACE(e.name);
    TearDown();
    SetUp();
    // Some commands need matching data before they select their kind: these five run in DLS mode
    // and 513 runs with electrophoresis data. The flags are set after SetUp, so that renewing the
    // fixture cannot undo them, and they go back to false for the other ids.
    const std::set<int> dlsOnly = {503, 502, 522, 536, 890};
    DlsDataMode = dlsOnly.count(e.id) == 1;
    ScanDataSet.ElectrophoresisData = e.id == 513;
    e.handler(window);
    EXPECT_EQ(ModelSelection.Kind, e.kind);
    EXPECT_EQ(CurrentGeometry(), GeometryOf(e.kind));
    // The vectors are compared in order, so for a c(M) variant the parent item must come first:
    // 278 gives {235, 278}, while 275 gives just {275}.
    std::vector<int> expected = {e.id};
    if (e.id == 277 || e.id == 278 || e.id == 279) expected = {235, e.id};
    EXPECT_EQ(CheckedModelItems(), expected);
  }
}

// Help mode lasts for one command: the handler clears it while answering, which is why it is
// switched on again in each pass. The kind is put back too, so that one pass cannot affect the
// next.
TEST_F(ModelEntryTest, TheMenuHelpModeAnswersInsteadOfSelecting) {
  for (const ModelCommandEntry& e : ModelCommandEntries()) {
    if (!e.answersHelp) continue;
    SCOPED_TRACE(e.name);
    ModelSelection.Kind = K::NonInteractingSpecies;
    window.MenuHelpMode = true;
    e.handler(window);
    EXPECT_FALSE(window.MenuHelpMode);
    EXPECT_EQ(ModelSelection.Kind, K::NonInteractingSpecies);
  }
}

class ResetModelFlagsTest : public ModelCommandsTest {};

// Enters a model whose geometry is not the sector cell, then sets the other records by hand to
// values that differ from the neutral ones. The order matters: values set before the command could
// be changed by the command itself, and the checks would then say nothing about the reset.
TEST_F(ResetModelFlagsTest, BringsTheModelToTheNeutralState) {
  CmElectrophoresisLammEquationForDiscreteSpecies(window);
  ModelSelection.VanHoldeWeischetFlotation = true;
  CorrectionOptions.WienerSkewing.On = true;
  CorrectionOptions.WienerSkewing.MagnitudeFitted = 1;
  ModelCommandState.ExtrapolationPlotShown = true;
  LammSolverSettings.AutomaticAlgorithm = false;
  ScanDataSet.DataChanged = false;
  int eqTestResets = 0;
  ModelCommandLinks.ResetEqTest = [&](TXLAWindow&) { ++eqTestResets; };
  LoadOptions.EqTestMode = true;
  // Item 235 does not belong to the electrophoresis model entered above, so the reset has to
  // uncheck more than the current model's own item.
  window.CheckMenuItem(235, true);

  ResetModelFlags(window);

  // The neutral state is NoModel, not the NonInteractingSpecies the program starts with. A command
  // that resets first has to select its own kind afterwards.
  EXPECT_EQ(ModelSelection.Kind, K::NoModel);
  EXPECT_EQ(CurrentGeometry(), G::SectorCell);
  EXPECT_FALSE(ModelSelection.VanHoldeWeischetFlotation);
  EXPECT_FALSE(CorrectionOptions.WienerSkewing.On);
  EXPECT_EQ(CorrectionOptions.WienerSkewing.MagnitudeFitted, 0);
  EXPECT_FALSE(ModelCommandState.ExtrapolationPlotShown);
  EXPECT_TRUE(LammSolverSettings.AutomaticAlgorithm);
  // Neutral does not mean false throughout: the reset turns DataChanged and AutomaticAlgorithm on,
  // which is why both were set to false above.
  EXPECT_TRUE(ScanDataSet.DataChanged);
  EXPECT_EQ(eqTestResets, 1);
  EXPECT_FALSE(LoadOptions.EqTestMode);
  EXPECT_TRUE(CheckedModelItems().empty());
}

// Entering c(s) saves the grid size in use, 300, and sets 500. Leaving for discrete species brings
// back the default of 800, not the saved 300, and clears the mark that a model had changed the
// size.
TEST_F(ResetModelFlagsTest, RestoresTheDefaultGridSizeAfterAContinuousModel) {
  LammSolverSettings.DefaultLammGridSize = 800;
  LammSolverSettings.LammGridSize = 300;
  CmContinuousCSDistribution(window);
  EXPECT_EQ(LammSolverSettings.LammGridSize, 500);
  EXPECT_EQ(ModelSwitchState.SavedLammGridSize, 300);
  CmNonInteractingDiscreteSpecies(window);
  EXPECT_EQ(LammSolverSettings.LammGridSize, 800);
  EXPECT_FALSE(ModelSwitchState.LammGridSizeChangedByModel);
}

// The times come back with the rotor ramp that ls-g*(s) took off with them,
// so the model chosen next simulates the acceleration again.
TEST_F(ResetModelFlagsTest, ScanTimesFromOmega2tSetByLsgAreSwitchedOffOnceWithANote) {
  LoadOneScan(20.0f);
  ASSERT_TRUE(ScanDataSet.RampRotorSpeed);
  CmLsGStarS(window);
  EXPECT_TRUE(ScanDataSet.TimesFromW2t);
  EXPECT_FALSE(ScanDataSet.RampRotorSpeed);
  EXPECT_EQ(BoxesWith("switching on times from w^2t option"), 1);
  // The second reset finds the option already off and must stay silent, so the box count after
  // both calls is still 1.
  ResetModelFlags(window);
  ResetModelFlags(window);
  EXPECT_FALSE(ScanDataSet.TimesFromW2t);
  EXPECT_TRUE(ScanDataSet.RampRotorSpeed);
  EXPECT_EQ(BoxesWith("switching off times from w^2t option"), 1);
}

class SetContinuousModelTest : public ModelCommandsTest {};

// Limits small enough to be s-values are converted, so 2 and 20 become CalculateM(2) and
// CalculateM(20). Limits of 1000 and 500000 are taken as masses already and stay as they are.
// Slots 1 and 5 of the parameter vector must agree with Smin and Smax afterwards.
TEST_F(SetContinuousModelTest, FreshSwitchTurnsSLimitsIntoMolarMasses) {
  const struct {
    float smin, smax, expectedMin, expectedMax;
  } cases[] = {
      {2.0f, 20.0f, CalculateM(2.0f), CalculateM(20.0f)},
      {1000.0f, 500000.0f, 1000.0f, 500000.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smin);
    // The first case leaves c(M) selected. Without this reset the second would start from a
    // continuous model, and its limits would be kept for that reason instead of for their size.
    ResetModelCommandRecords();
    DistributionSettings.Smin = c.smin;
    DistributionSettings.Smax = c.smax;
    ASSERT_TRUE(SetContinuousModel(window, K::ContinuousCM));
    EXPECT_EQ(ModelSelection.Kind, K::ContinuousCM);
    EXPECT_FLOAT_EQ(DistributionSettings.Smin, c.expectedMin);
    EXPECT_FLOAT_EQ(DistributionSettings.Smax, c.expectedMax);
    EXPECT_FLOAT_EQ(ParameterVector[1], c.expectedMin);
    EXPECT_FLOAT_EQ(ParameterVector[5], c.expectedMax);
  }
  // A sphere of 2 S is far heavier than 2 Da: the limits really are masses.
  EXPECT_GT(CalculateM(2.0f), 1000.0f);
}

// The values set first are the opposite of the outcome wanted: fixed grid on, moving frame off,
// experimental initial concentration on. Slot 2 receives the preset confidence level, slot 7 the
// buffer density and slot 12 the relative viscosity times 0.01002, here 1.5 * 0.01002 = 0.01503.
// Unpacking has to divide by the same factor, or RELVISCOSITY would drift with each round trip.
TEST_F(SetContinuousModelTest, FreshSwitchPresetsTheContinuousLayout) {
  SolventConditions.RELVISCOSITY = 1.5f;
  SolventConditions.BufferDensity = 1.02f;
  ModelSwitchState.ModelPvaluePreset = 0.8f;
  LammSolverSettings.FixedGrid = true;
  LammSolverSettings.MovingFrame = false;
  ModelParameters.InitialConcentrationExperimental = true;
  ASSERT_TRUE(SetContinuousModel(window, K::ContinuousCM));
  EXPECT_FLOAT_EQ(ParameterVector[2], 0.8f);
  EXPECT_FLOAT_EQ(ParameterVector[7], 1.02f);
  EXPECT_FLOAT_EQ(ParameterVector[12], 1.5f * 0.01002f);
  EXPECT_FLOAT_EQ(SolventConditions.RELVISCOSITY, 1.5f);  // the round trip keeps it
  EXPECT_EQ(LammSolverSettings.LammGridSize, 500);
  EXPECT_TRUE(LammSolverSettings.MovingFrame);
  EXPECT_FALSE(LammSolverSettings.FixedGrid);
  EXPECT_TRUE(LammSolverSettings.AutomaticAlgorithm);
  EXPECT_TRUE(ModelParameters.InitialConcentrationConstant);
  EXPECT_FALSE(ModelParameters.InitialConcentrationExperimental);
  EXPECT_EQ(CheckedModelItems(), std::vector<int>{235});
}

// Coming from c(s), the limits are not converted: 0 to 15 stays 0 to 15, where a fresh switch
// turns limits of that size into masses. The plot handler is linked after c(s) has been entered,
// so the count of 1 belongs to the switch alone.
TEST_F(SetContinuousModelTest, FromContinuousCSKeepsTheLimitsAndRebuildsThePlot) {
  CmContinuousCSDistribution(window);
  EXPECT_FLOAT_EQ(DistributionSettings.Smin, 0.0f);
  EXPECT_FLOAT_EQ(DistributionSettings.Smax, 15.0f);
  int plotRebuilds = 0;
  ModelCommandLinks.InitDistributionPlot = [&](bool) { ++plotRebuilds; };
  CmContinuousCMDistribution(window);
  EXPECT_EQ(ModelSelection.Kind, K::ContinuousCM);
  EXPECT_FLOAT_EQ(DistributionSettings.Smin, 0.0f);
  EXPECT_FLOAT_EQ(DistributionSettings.Smax, 15.0f);
  EXPECT_EQ(plotRebuilds, 1);
  EXPECT_EQ(CheckedModelItems(), std::vector<int>{235});
}

// The continuous switch has to clear the geometry of the kind before as well as its name.
// Otherwise c(M) would be selected while CurrentGeometry still answered with the electrophoresis
// cell.
TEST_F(SetContinuousModelTest, LeavesTheElectrophoresisGeometry) {
  ScanDataSet.ElectrophoresisData = true;
  CmElectrophoresisCVDistributionWithConstantD(window);
  EXPECT_EQ(CurrentGeometry(), G::LinearForceElectrophoresis);
  ASSERT_TRUE(SetContinuousModel(window, K::ContinuousCM));
  EXPECT_EQ(ModelSelection.Kind, K::ContinuousCM);
  EXPECT_EQ(CurrentGeometry(), G::SectorCell);
}

// A refusal returns false, shows one error box and leaves the kind as it was, so callers must look
// at the result before going on. The data mode stays on for the last call, which shows that the
// target kind decides and not the mode alone.
TEST_F(SetContinuousModelTest, RefusesDlsDataExceptForTheDlsKinds) {
  DlsDataMode = true;
  EXPECT_FALSE(SetContinuousModel(window, K::ContinuousCM));
  EXPECT_EQ(ModelSelection.Kind, K::NonInteractingSpecies);
  EXPECT_EQ(LogLinesWith("box [ERROR] (none) this model is not implemented for DLS data").size(),
            1u);
  EXPECT_TRUE(SetContinuousModel(window, K::DlsIRh));
}

// Suppressing the notes silences the message but still changes the regularization, whereas
// KeepRegularizationOnSwitch prevents the change itself. In the last case there is no note because
// there is nothing to report.
TEST_F(SetContinuousModelTest, SecondDerivativeGivesWayToMaximumEntropyWithANote) {
  const char* note = "Please Note: Switching now to Maximum Entropy Regularization";
  const struct {
    const char* what;
    bool suppressNotes;
    bool keep;
    int notes;
    bool maxEnt;
  } cases[] = {
      {"interactive", false, false, 1, true},
      {"batch or set-up", true, false, 0, true},
      {"kept", false, true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass needs a clean start: the log is emptied so that BoxesWith counts this pass only,
    // the kind goes back to a discrete one because the pass before ended in c(s), and the second
    // derivative is chosen again because that pass may have replaced it.
    backend().ClearLog();
    SelectModelKind(K::NonInteractingSpecies);
    SelectSecondDerivative();
    ModelSwitchState.SuppressModelNotes = c.suppressNotes;
    ModelSwitchState.KeepRegularizationOnSwitch = c.keep;
    ASSERT_TRUE(SetContinuousModel(window, K::ContinuousCS));
    EXPECT_EQ(BoxesWith(note), c.notes);
    EXPECT_EQ(DistributionSettings.RegularizationType.MaxEntRegularizationOn, c.maxEnt);
    // Menu items 295 and 294 show maximum entropy and second derivative. They must change together
    // with the setting, with exactly one of them checked.
    EXPECT_EQ(window.Menu().IsChecked(295), c.maxEnt);
    EXPECT_EQ(window.Menu().IsChecked(294), !c.maxEnt);
  }
}

// The target decides here: c(s) in the test above gives up the second derivative, while plain c(M)
// keeps it, even with the notes left on.
TEST_F(SetContinuousModelTest, ThePlainCMTargetKeepsTheSecondDerivative) {
  SelectSecondDerivative();
  ModelSwitchState.SuppressModelNotes = false;
  ASSERT_TRUE(SetContinuousModel(window, K::ContinuousCM));
  EXPECT_TRUE(DistributionSettings.RegularizationType.SecondDerivativeRegularization);
}

// Whether the plot is rebuilt depends on the kind being left: c(s,f/f0) and c(s) with invariant D
// need it, flotation and c(M) with invariant D do not. The grid options, the two fit flags and the
// distribution option must be cleared in all four cases.
TEST_F(SetContinuousModelTest, ClearsTheSubKindOfTheContinuousModelBefore) {
  const struct {
    void (*command)(TXLAWindow&);
    bool rebuildsPlot;
  } cases[] = {{CmContinuousCSFf0, true},
               {CmContinuousCSWithFlotation, false},
               {CmCMWithInvariantD, false},
               {CmContinuousCSWithInvariantD, true}};
  int plotRebuilds = 0;
  for (const auto& c : cases) {
    ResetModelCommandRecords();
    c.command(window);
    const ModelKind subKind = ModelSelection.Kind;
    SCOPED_TRACE(CommandIdOf(subKind));
    // Set after the command, so that what is cleared below was cleared by SetContinuousModel and
    // not on entering the sub-kind.
    DistributionSettings.GridFromFile = true;
    DistributionSettings.LogarithmicGrid = true;
    ModelParameters.MassOrDFitted[3] = ModelParameters.MassOrDFitted[4] = 1;
    ModelCommandState.ContinuousDistributionOption = true;
    // The count is zeroed and the handler linked once the sub-kind has been entered, so plots
    // rebuilt by that command are not counted.
    plotRebuilds = 0;
    ModelCommandLinks.InitDistributionPlot = [&](bool) { ++plotRebuilds; };
    ASSERT_TRUE(SetContinuousModel(window, K::ContinuousCM));
    EXPECT_EQ(ModelSelection.Kind, K::ContinuousCM);
    EXPECT_FALSE(DistributionSettings.GridFromFile);
    EXPECT_FALSE(DistributionSettings.LogarithmicGrid);
    EXPECT_EQ(ModelParameters.MassOrDFitted[3], 0);
    EXPECT_EQ(ModelParameters.MassOrDFitted[4], 0);
    EXPECT_FALSE(ModelCommandState.ContinuousDistributionOption);
    EXPECT_EQ(plotRebuilds, c.rebuildsPlot ? 1 : 0);
    EXPECT_EQ(CheckedModelItems(), std::vector<int>{235});
  }
}

// Despite its name, Concentration[2] holds the discrete component's mass or diffusion coefficient
// in this layout: 20000 when MassInsteadOfD is set and 6 when it is not. The s-value in
// SedCoefficient[2] is 2.5 either way.
TEST_F(SetContinuousModelTest, OneDiscreteComponentFollowsFitMAndSAtSelection) {
  ModelPresets.DiscreteMass = 20000.0f;
  ModelPresets.DiscreteD = 6.0f;
  ModelPresets.DiscreteS = 2.5f;
  for (const bool byMass : {true, false}) {
    SCOPED_TRACE(byMass);
    // Goes back to a discrete kind so that both passes enter the model afresh; the second would
    // otherwise start from the model the first one selected. MassInsteadOfD is set before the
    // command because the command reads it when choosing which preset to store.
    SelectModelKind(K::NonInteractingSpecies);
    FitControl.MassInsteadOfD = byMass;
    CmContinuousCSWith1DiscreteComponent(window);
    EXPECT_FLOAT_EQ(ModelParameters.Concentration[2], byMass ? 20000.0f : 6.0f);  // slot 10
    EXPECT_FLOAT_EQ(ModelParameters.SedCoefficient[2], 2.5f);                     // slot 6
  }
}
