// The parameter vector: the slot layout in both directions with every fit
// flag, the values each model derives, the distribution settings of the
// continuous models, and the fit-mode flags.

#include <string>
#include <tuple>
#include <vector>

#include "ModelsTestSupport.h"
#include "data/DlsLoading.h"
#include "state/DistributionSettingsRecords.h"
#include "models/ParameterPacking.h"
#include "state/ParameterVector.h"
#include "state/SpeciesEngineParameters.h"

namespace {

// Moves model parameters, distribution settings and fit flags between the records and the flat
// vector of numbered slots, and checks where each value lands, which ones are derived and which
// flags are dropped. Pack carries the records into ParameterVector and ParameterFitted, unpack
// goes the other way, and DeriveFitModeFlags then settles the derived values and flags in the
// records. What a slot means depends on ModelSelection.Kind, so a test sets the kind before it
// packs or unpacks. These are shared globals, so the fixture resets the ones listed in Reset both
// before and after each test.
class ParameterPackingTest : public ModelsTest {
 protected:
  // The base fixture is set up first, so that Reset has the last word on the globals it clears;
  // TearDown runs the two in the opposite order.
  void SetUp() override {
    ModelsTest::SetUp();
    Reset();
  }
  void TearDown() override {
    Reset();
    ModelsTest::TearDown();
  }
  // Clears the vector, its flags and the globals a test here may leave changed. ModelParameters,
  // ModelSelection and FitControl are not among them, so a test sets the fields of these that it
  // relies on.
  static void Reset() {
    ParameterVector.fill(0.0f);
    ParameterFitted.fill(0);
    DistributionSettings = DistributionSettingsRecord{};
    SpeciesEngineParameters = SpeciesEngineParametersRecord{};
    InhomogeneousSolventOn = false;
    TakeLogSpacingFromSettings = false;
    DlsRecords = OneBasedArray<DlsRecord>();
  }
  // V and F give references, so the tests both plant and read slots through them. The slot number
  // is the index itself, with no shift; the tests count from slot 1 and leave element 0 alone.
  static float& V(int slot) { return ParameterVector[static_cast<std::size_t>(slot)]; }
  static int& F(int slot) { return ParameterFitted[static_cast<std::size_t>(slot)]; }
};

// Where each slot's value and flag live, written out slot by slot as the
// layout defines them.
struct SlotField {
  // The pointers lead into the record handed to LayoutOf and own nothing, so that record must
  // outlive the table.
  int slot;
  float* value;
  int* flag;  // null: the flag is checked separately
};

// The rows stand in slot order without a gap, so row i is slot i + 1 and two tables made from
// different records can be compared row by row. The parameter is a non-const reference because the
// tests write through the pointers as well as read them.
std::vector<SlotField> LayoutOf(ModelParametersRecord& p) {
  return {
      {1, &p.MassOrD[1], &p.MassOrDFitted[1]},
      {2, &p.MassOrD[2], &p.MassOrDFitted[2]},
      {3, &p.MassOrD[3], &p.MassOrDFitted[3]},
      {4, &p.MassOrD[4], &p.MassOrDFitted[4]},
      {5, &p.SedCoefficient[1], &p.SedCoefficientFitted[1]},
      {6, &p.SedCoefficient[2], &p.SedCoefficientFitted[2]},
      {7, &p.SedCoefficient[3], &p.SedCoefficientFitted[3]},
      {8, &p.SedCoefficient[4], &p.SedCoefficientFitted[4]},
      {9, &p.Concentration[1], &p.ConcentrationFitted[1]},
      {10, &p.Concentration[2], &p.ConcentrationFitted[2]},
      {11, &p.Concentration[3], &p.ConcentrationFitted[3]},
      {12, &p.Concentration[4], &p.ConcentrationFitted[4]},
      {13, &p.Meniscus, &p.MeniscusFitted},
      {14, &p.Bottom, &p.BottomFitted},
      {15, &p.Baseline, &p.BaselineFitted},
      {16, &p.ExtraParameter[1], &p.ExtraParameterFitted[1]},
      {17, &p.ExtraParameter[2], &p.ExtraParameterFitted[2]},
      {18, &p.ExtraParameter[3], &p.ExtraParameterFitted[3]},
      {19, &p.ExtraParameter[4], &p.ExtraParameterFitted[4]},
      {20, &p.SpareParameter[1], &p.SpareParameterFitted[1]},
      {21, &p.SpareParameter[2], &p.SpareParameterFitted[2]},
      {22, &p.SpareParameter[3], &p.SpareParameterFitted[3]},
      {23, &p.LamellaWidth, &p.LamellaWidthFitted},
      {24, &p.TimeOffset, nullptr},
      {25, &p.NonidealMultiSetting[1].Value, nullptr},
      {26, &p.NonidealMultiSetting[2].Value, nullptr},
      {27, &p.NonidealMultiSetting[3].Value, nullptr},
      {28, &p.NonidealMultiSetting[4].Value, nullptr},
      {29, &p.NonidealMultiSetting[5].Value, nullptr},
      {30, &p.NonidealMultiSetting[6].Value, nullptr},
      {31, &p.NonidealMultiSetting[7].Value, nullptr},
      {32, &p.NonidealMultiSetting[8].Value, nullptr},
      {33, &p.NonidealMultiSetting[9].Value, nullptr},
      {34, &p.NonidealMultiSetting[10].Value, nullptr},
  };
}

// All 34 slots of a zone model (the only layout that uses slot 23) travel
// both ways with their flags; the settings of slots 25, 26, 27, 30, 31 and 34
// come back clamped to zero, the others keep their sign.
TEST_F(ParameterPackingTest, AllSlotsRoundTripWithTheirFlags) {
  // A zone model is needed here: under another kind slot 23 would not travel and its row would
  // fail.
  ModelSelection.Kind = ModelKind::ZoneIndependentSpecies;
  ModelParametersRecord& p = ModelParameters;
  std::vector<SlotField> layout = LayoutOf(p);
  // Each slot gets a value of its own, so that two slots exchanged would show: slot 1 holds 101.5,
  // slot 34 holds 151. These are exact in a float, which lets the checks below ask for equality.
  // The flag is set on slots divisible by three.
  for (SlotField& f : layout) {
    *f.value = 100.0f + 1.5f * static_cast<float>(f.slot);
    if (f.flag) *f.flag = f.slot % 3 == 0 ? 1 : 0;
  }
  // Negative settings go to slots 25, 27, 28, 30 and 33. Of these, 25, 27 and 30 must come back as
  // zero, while 28 and 33 must come back as -8 and -18. Slots 26, 31 and 34 stay positive here, so
  // they must return unchanged although they are clamped slots too.
  for (int j : {1, 3, 4, 6, 9})
    p.NonidealMultiSetting[static_cast<std::size_t>(j)].Value = -2.0f * j;
  // The flag 7 shows that pack reduces a nonzero flag to 1: slot 25 must hold 1, slot 26 must hold
  // 0.
  for (int j = 1; j <= 10; ++j)
    p.NonidealMultiSetting[static_cast<std::size_t>(j)].Flag = j % 2 ? 7 : 0;
  p.TimeOffsetFitted = true;
  // Taken before pack and unpack touch the record, since p refers to the global that both work on.
  const ModelParametersRecord original = p;

  PackParameterVector();
  for (const SlotField& f : layout) {
    EXPECT_EQ(V(f.slot), *f.value) << "slot " << f.slot;
    if (f.flag) {
      EXPECT_EQ(F(f.slot), *f.flag) << "slot " << f.slot;
    }
  }
  // Slots 24 to 34 have no flag pointer in the table, so their flags are checked by hand: slot 24
  // for the time offset, and slot 24 + j for setting j.
  EXPECT_EQ(F(24), 1);
  for (int j = 1; j <= 10; ++j) EXPECT_EQ(F(24 + j), j % 2 ? 1 : 0) << "slot " << 24 + j;

  // Unpack into a record that holds something else everywhere.
  for (SlotField& f : layout) {
    *f.value = -999.0f;
    // Neither 0 nor 1, so a flag that unpack failed to write cannot pass for a right one.
    if (f.flag) *f.flag = 5;
  }
  // Put to false while slot 24 still holds 1, to see whether unpack carries that flag back; the
  // check at the end expects that it does not.
  p.TimeOffsetFitted = false;
  UnpackParameterVector();
  ModelParametersRecord copy = original;
  const std::vector<SlotField> before = LayoutOf(copy);
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const int slot = layout[i].slot;
    // Only a negative value is changed by the clamp, so a positive one in the same slots is
    // expected back as it was.
    const bool clamped =
        slot == 25 || slot == 26 || slot == 27 || slot == 30 || slot == 31 || slot == 34;
    const float want = clamped && *before[i].value < 0.0f ? 0.0f : *before[i].value;
    EXPECT_EQ(*layout[i].value, want) << "slot " << slot;
    if (layout[i].flag) {
      EXPECT_EQ(*layout[i].flag, *before[i].flag) << "slot " << slot;
    }
  }
  EXPECT_EQ(p.NonidealMultiSetting[4].Value, -8.0f);  // slot 28 keeps its sign
  EXPECT_EQ(p.NonidealMultiSetting[9].Value, -18.0f);
  // The flags of slots 24-34 travel into the vector only.
  EXPECT_FALSE(p.TimeOffsetFitted);
  EXPECT_EQ(p.NonidealMultiSetting[1].Flag, 7);
}

// Outside the zone models slot 23 is passed over both ways: pack leaves the 7 in the vector and
// unpack leaves the width at 0.3. Once a zone kind is chosen, the same pack puts 0.3 over the 7.
TEST_F(ParameterPackingTest, SlotTwentyThreeOnlyForZoneModels) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ModelParameters.LamellaWidth = 0.3f;
  V(23) = 7.0f;
  PackParameterVector();
  EXPECT_EQ(V(23), 7.0f);
  UnpackParameterVector();
  EXPECT_EQ(ModelParameters.LamellaWidth, 0.3f);
  for (ModelKind zone : {ModelKind::ZoneCS, ModelKind::ZoneLsGStar}) {
    ModelSelection.Kind = zone;
    PackParameterVector();
    EXPECT_EQ(V(23), 0.3f);
  }
}

TEST_F(ParameterPackingTest, ClearFitFlagsKeepsTheValues) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  // Loads the starting values, which tick mass or D, s and concentration of component 1. This
  // gives ClearFitFlags something to clear in the vector and in the record, and it is where the
  // 0.5 checked at the end comes from.
  AllocParameterVector();
  ModelParameters.MeniscusFitted = ModelParameters.BottomFitted = 1;
  ModelParameters.Meniscus = 5.95f;
  ClearFitFlags();
  for (int slot = 1; slot <= ParameterCount; ++slot) EXPECT_EQ(F(slot), 0) << "slot " << slot;
  EXPECT_EQ(ModelParameters.MassOrDFitted[1], 0);
  EXPECT_EQ(ModelParameters.MeniscusFitted, 0);
  EXPECT_EQ(ModelParameters.Meniscus, 5.95f);
  EXPECT_EQ(ModelParameters.Concentration[1], 0.5f);
}

TEST_F(ParameterPackingTest, InitialParameters) {
  for (bool mass : {true, false}) {
    FitControl.MassInsteadOfD = mass;
    // Component 3 and the extra parameter are planted so that a leftover of an earlier model would
    // show: the allocation must switch the one off and zero the other.
    ModelParameters.ComponentOn[3] = 1;
    ModelParameters.ExtraParameter[2] = 9.0f;
    AllocParameterVector();
    EXPECT_EQ(ModelParameters.ComponentOn[1], 1);
    EXPECT_EQ(ModelParameters.ComponentOn[3], 0);
    EXPECT_EQ(ModelParameters.ExtraParameter[2], 0.0f);
    // Slot 1 holds a mass or a diffusion coefficient according to MassInsteadOfD, so its starting
    // value differs: 50000 against 5.
    EXPECT_EQ(V(1), mass ? 50000.0f : 5.0f);
    EXPECT_EQ(V(5), 4.0f);
    EXPECT_EQ(V(9), 0.5f);
    EXPECT_EQ(F(1) + F(5) + F(9), 3);
    EXPECT_EQ(F(15), 0);
  }
}

// The oligomer's value follows from the monomer's. A mass is n times the monomer's, so the trimer
// of 30000 has 90000. A diffusion coefficient follows from M being proportional to s/D, which
// gives D1 x s2 / (n x s1). The value reaches its places in stages: pack puts it in
// OligomerMassOrD, unpack in slot 2, and DeriveFitModeFlags in the record.
TEST_F(ParameterPackingTest, OligomerDerivedFromTheMonomer) {
  struct Case {
    ModelKind kind;
    bool mass;
    float m1, s1, s2;
    float oligomer;
  };
  const Case cases[] = {
      {ModelKind::MonomerTrimer, false, 6.0f, 3.0f, 6.0f, 4.0f},  // 6 x 6 / (3 x 3)
      {ModelKind::MonomerTrimer, true, 30000.0f, 3.0f, 6.0f, 90000.0f},
      {ModelKind::MonomerDimer, false, 6.0f, 3.0f, 4.5f, 4.5f},  // 6 x 4.5 / (2 x 3)
      {ModelKind::MonomerDimer, true, 30000.0f, 3.0f, 4.5f, 60000.0f},
  };
  for (const Case& c : cases) {
    // The trace number ends in 1 for a mass case and in 0 for a diffusion case; the digits before
    // it are the model kind.
    SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.mass);
    ModelSelection.Kind = c.kind;
    FitControl.MassInsteadOfD = c.mass;
    ModelParameters.MassOrD[1] = c.m1;
    // A value no case derives, so that it tells which step overwrites it. The fit flag set with it
    // must be dropped by pack, since a derived value cannot float on its own.
    ModelParameters.MassOrD[2] = 123.0f;
    ModelParameters.MassOrDFitted[2] = 1;
    ModelParameters.SedCoefficient[1] = c.s1;
    ModelParameters.SedCoefficient[2] = c.s2;
    PackParameterVector();
    EXPECT_EQ(V(2), 123.0f);  // pack leaves slot 2
    EXPECT_EQ(F(2), 0);
    EXPECT_FLOAT_EQ(SpeciesEngineParameters.OligomerMassOrD, c.oligomer);
    UnpackParameterVector();
    EXPECT_FLOAT_EQ(V(2), c.oligomer);
    EXPECT_EQ(ModelParameters.MassOrD[2], 123.0f);
    EXPECT_EQ(SpeciesEngineParameters.s2, c.s2);
    DeriveFitModeFlags();
    EXPECT_FLOAT_EQ(ModelParameters.MassOrD[2], c.oligomer);
  }
}

// The masses are fixed multiples of the monomer's: 10000 gives 40000 and 80000 for the 1-4-8
// model, 20000 and 40000 for the 1-2-4 model. The third species' mass is stored in
// Concentration[4], that is slot 12, so the fit flag of that slot must go as the one of slot 2
// does.
TEST_F(ParameterPackingTest, HigherAssociationMasses) {
  for (auto [kind, second, third] : {std::tuple{ModelKind::SelfAssociation148, 4.0f, 8.0f},
                                     std::tuple{ModelKind::SelfAssociation124, 2.0f, 4.0f}}) {
    ModelSelection.Kind = kind;
    ModelParameters.MassOrD[1] = 10000.0f;
    ModelParameters.MassOrDFitted[2] = ModelParameters.ConcentrationFitted[4] = 1;
    PackParameterVector();
    EXPECT_EQ(F(2), 0);
    EXPECT_EQ(F(12), 0);
    EXPECT_EQ(SpeciesEngineParameters.OligomerMassOrD, second * 10000.0f);
    EXPECT_EQ(SpeciesEngineParameters.ThirdSpeciesMass, third * 10000.0f);
    DeriveFitModeFlags();
    EXPECT_EQ(ModelParameters.MassOrD[2], second * 10000.0f);
    EXPECT_EQ(ModelParameters.Concentration[4], third * 10000.0f);
  }
}

// The bottom is no free value here: with the meniscus at 6.0 it must be 6.4, whether the record
// says 7.2 before pack or the vector says 9.0 before unpack. Both calls correct the record and the
// vector together, so the two cannot drift apart.
TEST_F(ParameterPackingTest, ElectrophoresisBottomFollowsTheMeniscus) {
  ModelSelection.Kind = ModelKind::ElectrophoresisSpecies;
  ModelSelection.LammGeometry.LinearForceElectrophoresis = true;
  ModelParameters.Meniscus = 6.0f;
  ModelParameters.Bottom = 7.2f;
  PackParameterVector();
  EXPECT_FLOAT_EQ(ModelParameters.Bottom, 6.4f);
  EXPECT_FLOAT_EQ(V(14), 6.4f);
  V(14) = 9.0f;
  UnpackParameterVector();
  EXPECT_FLOAT_EQ(ModelParameters.Bottom, 6.4f);
  EXPECT_FLOAT_EQ(V(14), 6.4f);
}

// Slots 20 and 21 hold LogKs and LogKd for this model, not the spare parameters of the record. The
// flags of slots 3 and 4 tell of the grid instead of a fit: slot 3 is set when the grid comes from
// a file.
TEST_F(ParameterPackingTest, NonidealComponentCarriesItsConstantsAndTheGridFlags) {
  ModelSelection.Kind = ModelKind::NonidealCS;
  SpeciesEngineParameters.LogKs = -2.5f;
  SpeciesEngineParameters.LogKsFitted = 1;
  DistributionSettings.GridFromFile = true;
  PackParameterVector();
  EXPECT_EQ(V(20), -2.5f);
  EXPECT_EQ(F(20), 1);
  EXPECT_EQ(V(21), -8.0f);
  EXPECT_EQ(F(3), 1);
  EXPECT_EQ(F(4), 0);
  V(21) = -3.0f;
  F(3) = 0;  // unpack does not give the grid flags back from the settings
  UnpackParameterVector();
  EXPECT_EQ(SpeciesEngineParameters.LogKd, -3.0f);
  EXPECT_FALSE(DistributionSettings.GridFromFile);
}

// A continuous model: the slots are the distribution settings and the
// solvent.
TEST_F(ParameterPackingTest, ContinuousCSSettings) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  V(1) = 0.5f;       // smin
  V(2) = 0.68f;      // confidence level
  V(3) = 0.72f;      // vbar
  V(4) = 0.25f;      // hydration
  V(5) = 15.0f;      // smax
  V(7) = 1.005f;     // density
  V(9) = 100.7f;     // resolution
  V(11) = 1.35f;     // f/f0
  V(12) = 0.01002f;  // viscosity in poise
  F(11) = 1;
  F(4) = 1;
  UnpackParameterVector();
  const DistributionSettingsRecord& ds = DistributionSettings;
  const SolventConditionsRecord& s = SolventConditions;
  // The resolution is a count, so its fraction is cut off, not rounded: 100.7 gives 100.
  EXPECT_EQ(ds.Resolution, 100.0f);
  EXPECT_EQ(ds.Smin, 0.5f);
  EXPECT_EQ(ds.Smax, 15.0f);
  EXPECT_EQ(ds.RegularizationPvalue, 0.68f);
  EXPECT_EQ(ds.StartingFrictionalRatio, 1.35f);
  EXPECT_EQ(ds.FrictionalRatioFitted, 1);
  EXPECT_EQ(s.VBAR, 0.72f);
  EXPECT_EQ(s.BufferDensity, 1.005f);
  EXPECT_FLOAT_EQ(s.VbarRho, 0.72f * 1.005f);
  // The slot is in poise and the record relative to water at 20 degrees, whose viscosity is
  // 0.01002 poise, hence 1.
  EXPECT_NEAR(s.RELVISCOSITY, 1.0f, 1e-6f);
  EXPECT_EQ(s.Hydration, 0.25f);
  EXPECT_FALSE(ds.GridFromFile);
  EXPECT_TRUE(ds.LogarithmicGrid);
  // A reload takes the log spacing from the settings once.
  DistributionSettings.LogarithmicGrid = false;
  // With this switch set, the next pack lets the settings win over the tick in MassOrDFitted[4],
  // so the flag of slot 4 becomes 0 although the tick was 1. Pack then clears the switch, and the
  // second pack works the other way round: the tick sets LogarithmicGrid.
  TakeLogSpacingFromSettings = true;
  ModelParameters.MassOrDFitted[4] = 1;
  PackParameterVector();
  EXPECT_EQ(F(4), 0);
  EXPECT_FALSE(TakeLogSpacingFromSettings);
  ModelParameters.MassOrDFitted[4] = 1;
  PackParameterVector();
  EXPECT_TRUE(DistributionSettings.LogarithmicGrid);
}

// With the inhomogeneous solvent on, density and viscosity are fixed while vbar may still change.
// The first unpack brings the values already in force and must raise no box.
TEST_F(ParameterPackingTest, FixedSolventRefusesOtherStandardConditions) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  InhomogeneousSolventOn = true;
  SolventConditions.BufferDensity = 0.99823f;
  SolventConditions.RELVISCOSITY = 1.0f;
  V(3) = 0.73f;
  V(7) = 0.99823f;
  V(12) = 0.01002f;
  UnpackParameterVector();
  EXPECT_TRUE(LogLinesWith("box [").empty());
  // A density other than the one in force is refused: one box appears, slot 7 is set back to
  // 0.99823, and VbarRho is formed with that density and not with 1.1.
  V(7) = 1.1f;
  UnpackParameterVector();
  const auto boxes = LogLinesWith(
      "box [Parameter Error] (none) standard conditions cannot be "
      "changed - switch off solvent gradient");
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(V(7), 0.99823f);
  EXPECT_EQ(SolventConditions.BufferDensity, 0.99823f);
  EXPECT_FLOAT_EQ(SolventConditions.VbarRho, 0.73f * 0.99823f);
  EXPECT_FLOAT_EQ(V(12), 0.01002f);
}

// A zero in slot 11 is replaced in the slot and in the setting alike, so that the vector and the
// record agree after the box.
TEST_F(ParameterPackingTest, InvariantDMustBePositive) {
  ModelSelection.Kind = ModelKind::CSInvariantD;
  V(12) = 0.01002f;
  V(11) = 0.0f;
  UnpackParameterVector();
  EXPECT_EQ(LogLinesWith("box [Warning] (none) diffusion coefficient must be positive, current "
                         "entry could cause crash\nhas been changed to 1e-10!")
                .size(),
            1u);
  EXPECT_EQ(V(11), 0.001f);
  EXPECT_EQ(DistributionSettings.InvariantD, 0.001f);
  // Without this the box of the first unpack would still be found by the last check.
  backend().ClearLog();
  V(11) = -0.5f;
  UnpackParameterVector();
  EXPECT_EQ(DistributionSettings.InvariantD, -0.5f);
  EXPECT_TRUE(LogLinesWith("box [").empty());
}

TEST_F(ParameterPackingTest, ParametersOfParticularContinuousModels) {
  const DistributionSettingsRecord& ds = DistributionSettings;
  // Slot n gets 10.25 + n, so an expected value names its slot: 16.25 is slot 6, 21.25 is slot 11.
  // Odd slots are ticked and even ones not, which tells the flags apart as well. The settings
  // start afresh for each kind, so a value left by the kind before cannot satisfy a check.
  auto load = [&](ModelKind kind) {
    DistributionSettings = DistributionSettingsRecord{};
    ModelSelection.Kind = kind;
    for (int slot = 1; slot <= ParameterCount; ++slot) {
      V(slot) = 10.0f + static_cast<float>(slot) + 0.25f;
      F(slot) = slot % 2;
    }
    // Slot 12 leaves the pattern to hold a viscosity in poise.
    V(12) = 0.01002f;
    UnpackParameterVector();
  };
  load(ModelKind::CSFf0OneDiscrete);
  EXPECT_EQ(ds.Ff0Min, 20.25f);
  EXPECT_EQ(ds.Ff0Max, 16.25f);
  // Slot 8 holds 18.25 and is cut to a count of 18. The resolution in slot 9 is cut from 19.25 to
  // 19 likewise, and the two multiply to the 342 points of the grid.
  EXPECT_EQ(ds.Ff0GridCount, 18.0f);
  EXPECT_EQ(ds.Grid2DSize, 18 * 19);
  EXPECT_EQ(ds.DiscreteSpeciesMass, 26.25f);
  EXPECT_EQ(ds.DiscreteSpeciesSFitted, 1);
  load(ModelKind::CSWithOneDiscrete);
  // The D and the mass of the discrete species are both read from slot 10, whose even number
  // leaves the mass unticked.
  EXPECT_EQ(ds.DiscreteSpeciesD, 20.25f);
  EXPECT_EQ(ds.DiscreteSpeciesMass, 20.25f);
  EXPECT_EQ(ds.DiscreteSpeciesS, 16.25f);
  EXPECT_EQ(ds.DiscreteSpeciesMassFitted, 0);
  load(ModelKind::CSGeneralScalingLaw);
  EXPECT_EQ(ds.GeneralScalingLaw.ScalingKs, 21.25f);
  EXPECT_EQ(ds.GeneralScalingLaw.ScalingExponent, 28.25f);
  EXPECT_EQ(ds.ScalingKsFitted, 1);
  // Slot 11 is ticked, but in this model its tick belongs to ScalingKs, so the frictional ratio
  // must not count as fitted.
  EXPECT_EQ(ds.FrictionalRatioFitted, 0);
  EXPECT_EQ(F(18), 0);
  load(ModelKind::CSWormlikeChain);
  EXPECT_EQ(ds.WormChainSettings.PersistenceLength, 21.25f);
  EXPECT_EQ(ds.WormChainSettings.CrossSection, 20.25f);
  EXPECT_EQ(ds.WormChainSettings.MonomerMass, 16.25f);
  EXPECT_EQ(ds.WormChainSettings.Hydration, 18.25f);
  EXPECT_EQ(SolventConditions.VBAR, 13.25f);
  load(ModelKind::CSFixFf0FloatingVbar);
  // The two slots change roles against the plain continuous model: slot 3 holds the frictional
  // ratio and slot 11 the vbar, so the tick of slot 11 makes vbar the fitted one.
  EXPECT_EQ(ds.StartingFrictionalRatio, 13.25f);
  EXPECT_EQ(SolventConditions.VBAR, 21.25f);
  EXPECT_EQ(ds.VbarFitted, 1);
  load(ModelKind::CSBimodalFf0);
  EXPECT_EQ(ds.SecondFf0, 20.25f);
  EXPECT_EQ(ds.SecondRangeSmin, 16.25f);
  EXPECT_EQ(ds.SecondRangeSmax, 18.25f);
  EXPECT_EQ(ds.SecondRangeSminFitted, 0);
  load(ModelKind::ElectrophoresisCV);
  EXPECT_EQ(ds.ConstantD, 13.25f);
  EXPECT_EQ(ds.ConstantDFitted, 1);
  load(ModelKind::CSLinearRods);
  EXPECT_EQ(ds.RodMassPerLength, 21.25f);
  load(ModelKind::DlsIRhTimeCourse);
  EXPECT_EQ(ds.TimeCourseInterval, 21.25f);
  load(ModelKind::ExtrapolateLsGStar);
  EXPECT_EQ(ds.Resolution, 19.0f);
  EXPECT_EQ(ds.Smin, 11.25f);
  // Slot 11 held 21.25, yet the ratio keeps its default, because this model does not take it from
  // the vector.
  EXPECT_EQ(ds.StartingFrictionalRatio, DistributionSettingsRecord{}.StartingFrictionalRatio);
}

// Concentrations count as linear when those of the components switched on are fitted together. One
// fixed among them, an experimental loading profile or a non-ideal first component rules this out.
// So does g(2) data, which goes with the square of the field correlation; g(1) data is linear
// again.
TEST_F(ParameterPackingTest, LinearConcentrationsOfDiscreteSpecies) {
  struct Case {
    const char* name;
    int on2, fitted1, fitted2;
    bool experimental, nonidealFirst, dls, fieldAcf;
    bool linear;
  };
  const Case cases[] = {
      {"two on, both fitted", 1, 1, 1, false, false, false, false, true},
      {"two on, one fitted", 1, 1, 0, false, false, false, false, false},
      {"one on, fitted", 0, 1, 0, false, false, false, false, true},
      {"none fitted", 1, 0, 0, false, false, false, false, false},
      {"experimental loading", 1, 1, 1, true, false, false, false, false},
      {"first component non-ideal", 1, 1, 1, false, true, false, false, false},
      {"light scattering g(2)", 1, 1, 1, false, false, true, false, false},
      {"light scattering g(1)", 1, 1, 1, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // DeriveFitModeFlags clears flags in the record, so each case needs a fresh one.
    ModelParameters = ModelParametersRecord{};
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    ModelParameters.ComponentOn = {0, 1, c.on2, 0, 0};
    ModelParameters.ConcentrationFitted = {0, c.fitted1, c.fitted2, 0, 0};
    ModelParameters.InitialConcentrationExperimental = c.experimental;
    ModelParameters.FirstComponentNonideal = c.nonidealFirst;
    DlsDataMode = c.dls;
    // The record must exist before its HoldsFieldAcf can be set, as Reset leaves the array empty.
    DlsRecords.Resize(1, 2);
    DlsRecords[1].HoldsFieldAcf = c.fieldAcf;
    DeriveFitModeFlags();
    EXPECT_EQ(ModelParameters.LinearConcentrations, c.linear);
    // Linear concentrations are hidden from the optimisers.
    if (c.linear) {
      EXPECT_EQ(ModelParameters.ConcentrationFitted[1], 0);
    }
  }
}

// The calls build on each other: a tick cleared by one DeriveFitModeFlags stays cleared for the
// next, so a later step sets again what it needs. A fitted baseline is handled as systematic
// noise, and its own tick is taken away.
TEST_F(ParameterPackingTest, NoiseAndComponentFlags) {
  ModelSelection.Kind = ModelKind::NonInteractingSpecies;
  ModelParameters.BaselineFitted = 1;
  ModelParameters.ComponentOn = {0, 1, 0, 1, 0};
  ModelParameters.MassOrDFitted = {0, 1, 1, 1, 1};
  ModelParameters.SedCoefficientFitted = {0, 1, 1, 1, 1};
  DeriveFitModeFlags();
  EXPECT_TRUE(ModelParameters.SystematicNoiseOn);
  EXPECT_EQ(ModelParameters.BaselineFitted, 0);
  // Components 2 and 4 are off: they keep the user's ticks for when they
  // are switched on again (the fits pass over them).
  EXPECT_EQ(ModelParameters.MassOrDFitted, (std::array<int, NCOMP + 1>{0, 1, 1, 1, 1}));
  EXPECT_EQ(ModelParameters.SedCoefficientFitted, (std::array<int, NCOMP + 1>{0, 1, 1, 1, 1}));

  ModelParameters.SpareParameterFitted[3] = 1;
  FitControl.TINoiseFitted = true;
  DeriveFitModeFlags();
  EXPECT_TRUE(ModelParameters.SystematicNoiseOn);
  EXPECT_EQ(ModelParameters.SpareParameterFitted[3], 0);
  // No noise is left ticked at this point, since the baseline's tick was cleared by the first
  // call. SystematicNoiseOn must therefore fall back to false, which shows that it is worked out
  // anew on each call; RI noise alone then turns it on again.
  FitControl.TINoiseFitted = false;
  DeriveFitModeFlags();
  EXPECT_FALSE(ModelParameters.SystematicNoiseOn);
  ModelParameters.RINoiseFitted = true;
  DeriveFitModeFlags();
  EXPECT_TRUE(ModelParameters.SystematicNoiseOn);

  // An experimental initial profile: concentration 1 fixed at 1, no TI noise.
  ModelParameters.InitialConcentrationExperimental = true;
  ModelParameters.BaselineFitted = 1;
  FitControl.TINoiseFitted = true;
  ModelParameters.RINoiseFitted = false;
  DeriveFitModeFlags();
  EXPECT_EQ(ModelParameters.Concentration[1], 1.0f);
  EXPECT_EQ(ModelParameters.ConcentrationFitted[1], 0);
  EXPECT_FALSE(FitControl.TINoiseFitted);
  EXPECT_TRUE(ModelParameters.LocalGlobalSwitches[4]);

  ModelSelection.Kind = ModelKind::BuoyantMassEquilibrium;
  // A zero here is replaced by 1 for this model, so the value does not stay at zero after the
  // flags are derived.
  ModelParameters.SedCoefficient[1] = 0.0f;
  DeriveFitModeFlags();
  EXPECT_EQ(ModelParameters.SedCoefficient[1], 1.0f);
}

}  // namespace
