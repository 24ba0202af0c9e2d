// A fit's end is kept with the discretisation it was reached on, and a fit
// or Run that starts from that very end solves on it. "That very end" is
// every input of the model's solution: a Run after any of them changed
// solves another model, which has no end yet, on the user's settings. Each
// field of every record a model reads is changed here in turn, and the
// end's key (the floated values and the inputs beside them) must tell it;
// the fields that are no input of a solution are named with the reason.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/FitDriver.h"
#include "models/ModelErrorMeasure.h"
#include "models/ModelsTestSupport.h"
#include "models/ParameterPacking.h"
#include "models/TempParameterFile.h"
#include "state/DistributionSettingsRecords.h"
#include "state/FitOutcome.h"
#include "state/LammSolverSettings.h"
#include "state/ModelParameters.h"
#include "state/SolventConditions.h"
#include "state/SpeciesEngineParameters.h"
#include "support/RecordWatch.h"
#include "support/RecordWatchKinds.h"

namespace {

// The end's key as a process that kept the end compares it, and as one
// that only read it from a saved analysis does (its hash): a field must
// change both.
struct EndKey {
  std::vector<float> floated;
  std::vector<double> beside;
  std::uint64_t hash = 0;
  bool Tells(const EndKey& other) const {
    return (floated != other.floated || beside != other.beside) && hash != other.hash;
  }
};

// The distribution grid's point counts, which every run sets from its
// resolution or grid file before it solves: a model solved on other counts
// is no model to use again (the list beside the floated values holds them),
// but neither a kept end nor the hash is told by them, since a process
// that read the end back holds other counts until its first run.
const std::set<std::string> kCountsTheRunSets = {"DistributionSettings.DistGridSize",
                                                 "DistributionSettings.Grid2DSize"};

EndKey KeyOfTheModelInForce() {
  return {DiscreteFloatedValues(), ModelInputsBesideTheFloatedValues(), EndKeyOfTheModelNow()};
}

// One change of a scalar: a flag flipped, a number moved off its value.
template <class T>
bool ChangeScalar(T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    v = !v;
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    // Integers are flags (0 or 1) as often as counts.
    v = static_cast<T>(v == 1 ? 0 : v + 1);
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    v = static_cast<T>(v * 1.5 + 0.25);
    return true;
  } else {
    return false;
  }
}

// Every change of one field, each as a way to make it and a name: the
// field itself, or each element of an array (the members of its entries).
template <class T>
concept ArrayOfNumbers = std::is_class_v<T> && requires(T& a) {
  a[0];
} && std::is_arithmetic_v<std::decay_t<decltype(std::declval<T&>()[0])>>;

using FieldChanges = std::vector<std::pair<std::string, std::function<void()>>>;

template <class Record>
FieldChanges ChangesOfEveryField(Record& record, const std::string& recordName);

template <class T>
void AddChangesOf(T& field, const std::string& name, FieldChanges& out) {
  if constexpr (std::is_arithmetic_v<T>) {
    out.emplace_back(name, [&field] { ChangeScalar(field); });
  } else if constexpr (std::is_same_v<T, std::array<NonidealMultiSettingEntry,
                                                    NonidealMultiSettingCount + 1>>) {
    for (std::size_t i = 0; i < field.size(); ++i) {
      out.emplace_back(name + "[" + std::to_string(i) + "].Flag",
                       [&field, i] { ChangeScalar(field[i].Flag); });
      out.emplace_back(name + "[" + std::to_string(i) + "].Value",
                       [&field, i] { ChangeScalar(field[i].Value); });
    }
  } else if constexpr (ArrayOfNumbers<T>) {
    for (std::size_t i = 0; i < field.size(); ++i)
      out.emplace_back(name + "[" + std::to_string(i) + "]",
                       [&field, i] { ChangeScalar(field[i]); });
  } else if constexpr (std::is_aggregate_v<T> && !std::is_array_v<T>) {
    for (auto& change : ChangesOfEveryField(field, name)) out.push_back(std::move(change));
  } else {
    // An enumeration: no change of it is made here.
    out.emplace_back(name, nullptr);
  }
}

template <class Record>
FieldChanges ChangesOfEveryField(Record& record, const std::string& recordName) {
  constexpr std::size_t n = testsupport::watch::FieldCount<Record>();
  const std::vector<std::string>& declared =
      testsupport::watch::DeclaredFields(testsupport::watch::TypeName(typeid(Record)));
  FieldChanges changes;
  std::apply(
      [&](auto&... fields) {
        std::size_t i = 0;
        const auto nameOf = [&](std::size_t k) {
          return recordName + "." +
                 (k < declared.size() ? declared[k] : "field " + std::to_string(k));
        };
        (AddChangesOf(fields, nameOf(i++), changes), ...);
      },
      testsupport::TieFields<n>(record));
  return changes;
}

class EndKeyFieldsTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    SetUpVelocityFitCell(4, 0.01, 600.0, 50000.0f);
    ModelParametersRecord& mp = ModelParameters;
    mp.ComponentOn = {};
    mp.ComponentOn[1] = 1;
    mp.SedCoefficient[1] = 4.0f;
    mp.MassOrD[1] = 50000.0f;
    mp.Concentration[1] = 1.0f;
    mp.SedCoefficientFitted[1] = mp.MassOrDFitted[1] = 1;
    mp.Meniscus = 5.9f;
    mp.Bottom = 7.2f;
    DeriveFitModeFlags();
    PackParameterVector();
  }

  // Changes each field of the record in turn (from the state as set up),
  // commits it as the program's dialogs do, and collects the fields whose
  // change leaves the end's key as it was; `notInputs` are left out.
  template <class Record>
  std::vector<std::string> FieldsOutsideTheKey(Record& record, const std::string& name,
                                               const std::set<std::string>& notInputs,
                                               const std::function<void()>& commit) {
    std::vector<std::string> outside;
    const Record kept = record;
    const std::array<float, ParameterCount + 1> slots = ParameterVector;
    const std::array<int, ParameterCount + 1> flags = ParameterFitted;
    const EndKey before = KeyOfTheModelInForce();
    for (auto& [field, change] : ChangesOfEveryField(record, name)) {
      if (notInputs.count(field) != 0) continue;
      if (!change) {
        ADD_FAILURE() << field << ": no change is made of a field of this kind";
        continue;
      }
      change();
      commit();
      const EndKey now = KeyOfTheModelInForce();
      const bool told = kCountsTheRunSets.count(field) != 0
                            ? now.floated != before.floated || now.beside != before.beside
                            : now.Tells(before);
      if (!told) outside.push_back(field);
      record = kept;
      ParameterVector = slots;
      ParameterFitted = flags;
    }
    return outside;
  }

  const testsupport::RecordsKept records_;
};

TEST_F(EndKeyFieldsTest, EveryFieldAModelReadsIsInTheEndsKey) {
  const auto nothing = [] {};
  const auto pack = [] { PackParameterVector(); };
  // The dialogs' own marks, not the model's; element 0 of the species'
  // arrays, which no species has; the lamella, which only the zone models
  // read (they pack it in a slot of its own, below).
  std::set<std::string> notInputs = {
      "ModelParameters.BaselineFitUnticked", "ModelParameters.MeniscusRangeConfirmed",
      "ModelParameters.MeniscusBottomLimitsUserSet", "ModelParameters.LamellaWidth",
      "ModelParameters.LamellaWidthFitted"};
  for (const char* f : {"Concentration", "ConcentrationFitted", "MassOrD", "MassOrDFitted",
                        "SedCoefficient", "SedCoefficientFitted", "ExtraParameter",
                        "ExtraParameterFitted", "SpareParameter", "SpareParameterFitted"})
    notInputs.insert(std::string("ModelParameters.") + f + "[0]");
  EXPECT_EQ(FieldsOutsideTheKey(ModelParameters, "ModelParameters", notInputs, pack),
            std::vector<std::string>{});
  {
    SCOPED_TRACE("the lamella of a zone model");
    ModelSelection.Kind = ModelKind::ZoneIndependentSpecies;
    PackParameterVector();
    const EndKey before = KeyOfTheModelInForce();
    const float width = ModelParameters.LamellaWidth;
    ModelParameters.LamellaWidth = width * 1.5f;
    PackParameterVector();
    EXPECT_TRUE(KeyOfTheModelInForce().Tells(before));
    ModelParameters.LamellaWidth = width;
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    PackParameterVector();
  }
  EXPECT_EQ(FieldsOutsideTheKey(SolventConditions, "SolventConditions", {}, nothing),
            std::vector<std::string>{});
  EXPECT_EQ(FieldsOutsideTheKey(CorrectionOptions.BufferMismatch, "BufferMismatch", {}, nothing),
            std::vector<std::string>{});
  EXPECT_EQ(FieldsOutsideTheKey(CorrectionOptions.Fluorescence, "Fluorescence", {}, nothing),
            std::vector<std::string>{});
  // The signal per concentration is shown, not simulated.
  EXPECT_EQ(FieldsOutsideTheKey(CorrectionOptions.WienerSkewing, "WienerSkewing",
                                {"WienerSkewing.SignalPerConcentration"}, nothing),
            std::vector<std::string>{});
  // The debug files are written beside the run, not read by it.
  EXPECT_EQ(FieldsOutsideTheKey(CorrectionOptions.Ctot, "Ctot", {"Ctot.CreateDebugFiles"}, nothing),
            std::vector<std::string>{});
  // The spread of a fresh simplex, the grid the objective built last and
  // the interruption marks steer fits, not the model.
  EXPECT_EQ(
      FieldsOutsideTheKey(
          FitDriverSettings, "FitDriverSettings",
          {"FitDriverSettings.OptimizerKind", "FitDriverSettings.SimplexRandomization",
           "FitDriverSettings.GridMeniscus", "FitDriverSettings.GridBottom",
           "FitDriverSettings.SerialFitInterrupted", "FitDriverSettings.RealtimeUpdateInterrupted"},
          nothing),
      std::vector<std::string>{});
  // The association and non-ideal models' values are their slots, which
  // every pack copies here (and D1, D2 are set before each run).
  std::set<std::string> slotsCopied;
  for (const char* f : {"MonomerMassOrD",
                        "MonomerMassOrDFitted",
                        "OligomerMassOrD",
                        "ThirdSpeciesMass",
                        "s1",
                        "s2",
                        "s3",
                        "s1Fitted",
                        "s2Fitted",
                        "s3Fitted",
                        "D1",
                        "D2",
                        "LogKa",
                        "LogKaFitted",
                        "Ka",
                        "LogKb",
                        "LogKbFitted",
                        "TotalConcentration",
                        "TotalConcentrationFitted",
                        "LogKs",
                        "LogKsFitted",
                        "Ks",
                        "LogKd",
                        "LogKdFitted",
                        "Kd"})
    slotsCopied.insert(std::string("SpeciesEngineParameters.") + f);
  EXPECT_EQ(
      FieldsOutsideTheKey(SpeciesEngineParameters, "SpeciesEngineParameters", slotsCopied, nothing),
      std::vector<std::string>{});

  // The solver settings the end was solved on: a process that kept the end
  // compares them beside the key; the hash holds them. Not the grid in use
  // nor the run state, which a solve leaves as it ends.
  {
    const std::uint64_t before = EndKeyOfTheModelNow();
    const LammSolverSettingsRecord kept = LammSolverSettings;
    for (auto& [field, change] : ChangesOfEveryField(LammSolverSettings, "LammSolverSettings")) {
      if (field == "LammSolverSettings.LammGridSize" || field == "LammSolverSettings.LammRunning" ||
          field == "LammSolverSettings.InitialDataIsFirstScan")
        continue;
      change();
      EXPECT_NE(EndKeyOfTheModelNow(), before) << field;
      LammSolverSettings = kept;
    }
  }

  // A distribution model's grid and settings; the plots' choices, the
  // exports and the threads it runs on change no solution.
  ModelSelection.Kind = ModelKind::ContinuousCS;
  EXPECT_EQ(FieldsOutsideTheKey(
                DistributionSettings, "DistributionSettings",
                {"DistributionSettings.ExportMatricesOn", "DistributionSettings.Ff0PlotSM",
                 "DistributionSettings.Ff0PlotSR", "DistributionSettings.Ff0PlotSD",
                 "DistributionSettings.Ff0PlotMFf0", "DistributionSettings.MultithreadingOn",
                 "DistributionSettings.ThreadCount", "DistributionSettings.ProgressLineOn",
                 "DistributionSettings.TimeCourseInterval"},
                nothing),
            std::vector<std::string>{});
}

// A model solved on an end's discretisation says so beside its rmsd, also
// where its error is not measured: the rmsd is of that discretisation, not
// of the settings. Here the finer solution of the measurement fails.
TEST_F(EndKeyFieldsTest, AModelOnAnEndsDiscretizationNamesItWhereItsErrorIsNotMeasured) {
  const LammSolverSettingsRecord user{};
  EndDiscretization.Base = user;
  EndDiscretization.FactorInForce = 2.0;
  LammSolverSettings = RefinedLammSettings(user, 2.0);
  ModelErrorRoad road;
  road.difference = [](const LammSolverSettingsRecord&) { return -1.0; };
  FitOutcome = FitOutcomeRecord{};
  MeasureAndRefineModel(road);
  EXPECT_EQ(FitOutcome.ModelErrorNotMeasured, "the finer solution of the model failed");
  EXPECT_NE(ModelErrorNote().find("not measured (the finer solution of the model failed; Lamm "
                                  "solutions 2 x finer than the settings"),
            std::string::npos)
      << ModelErrorNote();
  EndDiscretization.FactorInForce = 0.0;
}

}  // namespace
