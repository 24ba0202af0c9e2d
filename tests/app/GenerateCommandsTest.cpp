// Generated data: the automatic number of scans, its refusal where it cannot
// be said, and the folders, descriptions and marker files of a series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/ProgramStartLinks.h"
#include "app/generate/GenerateCommands.h"
#include "app/loading/LoadCommands.h"
#include "state/ModelSelection.h"
#include "app/window/MainWindow.h"
#include "data/DataOpsTestSupport.h"
#include "data/DlsLoading.h"
#include "models/GlobalLammState.h"
#include "models/ParameterPacking.h"
#include "models/ParametersCommand.h"
#include "models/ParamsBox.h"
#include "state/ModelParameters.h"
#include "state/ParameterVector.h"
#include "state/SolventConditions.h"

namespace {

TEST(AutomaticScanCountTest, BoundaryReachesTheRightLimitOrIsRefused) {
  struct Case {
    float rpm, s1, meniscus, right, interval;
    int scans;
  };
  const Case cases[] = {
      {50000.0f, 5.0f, 6.2f, 7.0f, 300.0f, 29},  // ln(7/6.2) / (omega^2 5e-13) / 300
      {50000.0f, 10.0f, 6.2f, 7.0f, 300.0f, 14},
      {50000.0f, 0.0f, 6.2f, 7.0f, 300.0f, -1},   // nothing sediments
      {50000.0f, -2.0f, 6.2f, 7.0f, 300.0f, -1},  // floats
      {50000.0f, 5.0f, 6.2f, 6.2f, 300.0f, -1},   // limit at the meniscus
      {50000.0f, 5.0f, 6.2f, 0.0f, 300.0f, -1},   // no limit set
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutomaticScanCount(c.rpm, c.s1, c.meniscus, c.right, c.interval), c.scans)
        << c.s1 << " " << c.right;
}

class GenerateCommandsTest : public DataOpsTest {
 protected:
  void SetUp() override {
    DataOpsTest::SetUp();
    savedModel_ = ModelSelection;
    ModelSelection.Kind = ModelKind::NonInteractingSpecies;
    ModelParameters = ModelParametersRecord{};
    InitParamsBoxTransfer(ParamsBoxTransfer);
    AllocParameterVector();
    auto& p = ModelParameters;
    p.ComponentOn[1] = 1;
    p.ComponentOn[2] = 1;
    p.Concentration[1] = 1.0f;
    p.SedCoefficient[1] = 5.0f;
    p.SedCoefficient[2] = 9.0f;
    p.MassOrD[1] = 60000.0f;
    p.MassOrD[2] = 150000.0f;
    p.Meniscus = 6.2f;
    p.Bottom = 7.2f;
    PackParameterVector();
    WireAsTheProgramStartDoes(window);
  }
  void TearDown() override {
    ModelSelection = savedModel_;
    ModelParameters = ModelParametersRecord{};
    DlsDataMode = false;
    SolventBeforeDlsData = SolventBeforeDlsDataRecord{};
    DataOpsTest::TearDown();
  }
  void Entries(std::initializer_list<const char*> values) {
    for (const char* v : values) backend().ScriptEntry(std::string(v));
  }
  // Generate > Single answered as offered, in the form in force: 3 scans
  // 0.01 cm apart, 300 s apart at 50000 rpm without acceleration, noise
  // 0.01, written into the scratch folder.
  void GenerateThreeScans() {
    backend().ScriptBoxAnswer(FitControl.MassInsteadOfD ? platform::BoxAnswer::Yes
                                                        : platform::BoxAnswer::No);
    Entries({"0.01", "50000"});
    backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
    Entries({"300", "3", "0.01"});
    backend().ScriptFileDialog(std::vector<std::string>{scratch.File("0000x.RA0")});
    CmSingle(window);
  }
  MainWindow window{"w"};

 private:
  ModelSelectionRecord savedModel_;
};

// Copies of the light-scattering fixture in folder whose files state the
// viscosity (poise) in place of water's.
std::vector<std::string> CorrelationFilesOfViscosity(const ScratchFolder& folder,
                                                     const char* viscosity) {
  std::vector<std::string> paths;
  for (const char* name : {"00001.dlsdat", "00002.dlsdat"}) {
    std::string text = ReadWholeFile((TestDataFolder() / "dls" / "run1" / name).string());
    const std::string water = " 0.010020 ";
    const std::size_t at = text.find(water);
    if (at != std::string::npos) text.replace(at, water.size(), std::string(" ") + viscosity + " ");
    folder.Write(name, text);
    paths.push_back(folder.File(name));
  }
  return paths;
}

// One radial step, speed, noise and meniscus with two trace concentrations
// and the directory offset 10: two folders, 11 and 12, differing only in the
// trace, each with its description, five marker files, the scans and the
// xp file; the scans read back.
TEST_F(GenerateCommandsTest, SeriesWritesNumberedFoldersWithDescriptionAndMarkers) {
  // Loadings fitted as linear parameters: the simulation still takes the
  // given loadings (else it would scale the species to data that do not
  // exist yet and write noise alone).
  ModelParameters.LinearConcentrations = true;
  std::vector<bool> linearWhileSimulating;
  DataOperationLinks.SimulateModel = [&](platform::WindowHandle) {
    linearWhileSimulating.push_back(ModelParameters.LinearConcentrations);
    return true;
  };
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("0000x.RA0")});
  Entries({"1", "0.01", "1", "50000"});
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
  Entries({"300", "3", "1", "0.01", "1", "6.2", "2", "1", "5", "10"});
  CmSeries(window);
  for (int n : {11, 12}) {
    const std::filesystem::path folder = scratch.path() / std::to_string(n);
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << n;
    const int count = n - 10;
    const std::string trace = count == 1 ? "1.000" : "5.000";
    EXPECT_EQ(ReadWholeFile((folder / ("info_" + std::to_string(count) + ".txt")).string()),
              SeriesInfoText(count == 1 ? 1.0f : 5.0f, 0.01f, 50000.0f, 0.01f, 6.2f));
    for (const std::string& marker :
         {"tracepercent=" + trace + ".info", std::string("dr=0.0100_cm.info"),
          std::string("omega=50000_rpm.info"), std::string("noise=0.010.info"),
          std::string("meniscus=6.200.info")})
      EXPECT_TRUE(std::filesystem::exists(folder / marker)) << n << " " << marker;
    // The set's meniscus lies inside the meniscus range the xp file gives.
    const std::string xp = ReadWholeFile((folder / ("xp" + std::to_string(n) + ".xp")).string());
    const auto value = [&](const std::string& key) {
      const std::size_t end = xp.find(" (" + key + ")");
      const std::size_t start = xp.rfind('\n', end) + 1;
      return end == std::string::npos ? 0.0 : std::stod(xp.substr(start, end - start));
    };
    EXPECT_LT(value("MINMENISCUS"), 6.2);
    EXPECT_GT(value("MAXMENISCUS"), 6.2);
    int scans = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.size() == 9 && name.starts_with("0000")) {
        ++scans;
        const ReadScan s = ReadScanAt(e.path().string());
        EXPECT_EQ(s.result, 1) << name;
        EXPECT_NEAR(s.radius[1], 6.2f, 0.011f);
      }
    }
    EXPECT_EQ(scans, 3) << n;
  }
  EXPECT_EQ(linearWhileSimulating, std::vector<bool>(2, false));
  EXPECT_TRUE(ModelParameters.LinearConcentrations);
  EXPECT_FLOAT_EQ(ModelParameters.Concentration[2], 0.05f);
  EXPECT_FLOAT_EQ(ModelParameters.Bottom, 7.2f);
}

// The self-associating models take the extinction coefficient and each
// association constant as a logarithm: zero or a negative value is refused
// at its question, which is asked again (here cancelled).
TEST_F(GenerateCommandsTest, AssociationQuestionsRefuseValuesWithoutALogarithm) {
  struct Case {
    ModelKind kind;
    std::vector<const char*> before;  // the answers to the questions before it
    const char* prompt;
  };
  const Case cases[] = {
      {ModelKind::MonomerDimer, {}, "extinction coefficient [M^-1cm^-1]"},
      {ModelKind::MonomerDimer, {"100000", "1"}, "Ka12 [1/M]"},
      {ModelKind::MonomerTrimer, {"100000", "1"}, "Ka13 [1/M]"},
      {ModelKind::SelfAssociation124, {"100000", "1"}, "Ka12 [1/M]"},
      {ModelKind::SelfAssociation124, {"100000", "1", "500000"}, "Ka14 [1/M]"},
      {ModelKind::SelfAssociation148, {"100000", "1"}, "Ka14 [1/M]"},
      {ModelKind::SelfAssociation148, {"100000", "1", "500000"}, "Ka18 [1/M]"},
  };
  const std::string asked = std::string("entry [GENERATE DATA] ");
  for (const Case& c : cases) {
    for (const char* value : {"0", "-2e5"}) {
      SCOPED_TRACE(std::string(c.prompt) + " = " + value);
      ModelSelection.Kind = c.kind;
      backend().ClearLog();
      backend().ScriptBoxAnswer(FitControl.MassInsteadOfD ? platform::BoxAnswer::Yes
                                                          : platform::BoxAnswer::No);
      Entries({"0.01", "50000"});
      backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
      Entries({"300", "3", "0.01"});
      for (const char* v : c.before) backend().ScriptEntry(std::string(v));
      backend().ScriptEntry(std::string(value));
      backend().ScriptEntry(std::nullopt);
      CmSingle(window);
      EXPECT_EQ(LogLinesWith(std::string(c.prompt) + " must be greater than 0").size(), 1u);
      EXPECT_EQ(LogLinesWith(asked + c.prompt + " [").size(), 2u)
          << testing::PrintToString(LogLinesWith(asked));
      EXPECT_TRUE(backend().ShownForms().empty());
    }
  }
}

// A single generation is a run: the simulation sees the run's live display
// on, and the setting is back as it was afterwards.
TEST_F(GenerateCommandsTest, SingleSimulatesAsARun) {
  std::vector<bool> liveWhileSimulating;
  DataOperationLinks.SimulateModel = [&](platform::WindowHandle) {
    liveWhileSimulating.push_back(SpeciesSignals.LiveRunDisplay);
    return true;
  };
  SpeciesSignals.LiveRunDisplay = false;
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // D and s
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // "assuming t = 20 'C"
  Entries({"0.01", "50000"});
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
  Entries({"300", "3", "0.01"});
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("0000x.RA0")});
  CmSingle(window);
  ASSERT_FALSE(liveWhileSimulating.empty()) << testing::PrintToString(LogLinesWith(""));
  EXPECT_EQ(liveWhileSimulating, std::vector<bool>(liveWhileSimulating.size(), true));
  EXPECT_FALSE(SpeciesSignals.LiveRunDisplay);
}

// With an automatic scan count and no right fit limit beyond the meniscus,
// the series is refused before anything is written.
TEST_F(GenerateCommandsTest, AutomaticCountWithoutARightLimitIsRefused) {
  ScanDataSet.FitRightLim = 0.0f;
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("0000x.RA0")});
  Entries({"1", "0.01", "1", "50000"});
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  Entries({"300", "0", "1", "0.01", "1", "6.2", "1", "1", "0"});
  CmSeries(window);
  EXPECT_EQ(LogLinesWith("cannot choose the number of scans automatically").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "1"));
}

TEST_F(GenerateCommandsTest, SeriesIsSilentForContinuousModels) {
  ModelSelection.Kind = ModelKind::ContinuousCS;
  CmSeries(window);
  EXPECT_TRUE(backend().ShownForms().empty());
}

// A single generation replaces the loaded scans: the caption then names the
// generated files in the chosen folder, no longer the earlier data set.
TEST_F(GenerateCommandsTest, SingleNamesTheGeneratedScansInTheCaption) {
  LoadNamedScans({NamedScan{.name = "earlier.RA1"}});
  std::vector<std::string> captions;
  SetMainWindowCaption = [&](platform::WindowHandle, const std::string& text) {
    captions.push_back(text);
  };
  const bool massAndS = FitControl.MassInsteadOfD;
  backend().ScriptBoxAnswer(massAndS ? platform::BoxAnswer::Yes : platform::BoxAnswer::No);
  Entries({"0.01", "50000"});
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
  Entries({"300", "3", "0.01"});
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("0000x.RA0")});
  CmSingle(window);
  ASSERT_EQ(ScanDataSet.NFILES, 3);
  ASSERT_EQ(captions.size(), 1u);
  const std::string& caption = captions.back();
  EXPECT_EQ(caption.find("earlier"), std::string::npos) << caption;
  EXPECT_NE(caption.find("00001.ra0"), std::string::npos) << caption;
  EXPECT_NE(caption.find(scratch.path().filename().string()), std::string::npos) << caption;
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "00003.ra0"));
}

// Settings that generate nothing leave the scans, and the caption, as they were.
TEST_F(GenerateCommandsTest, SingleThatGeneratesNothingKeepsTheCaption) {
  LoadNamedScans({NamedScan{.name = "earlier.RA1"}});
  int captions = 0;
  SetMainWindowCaption = [&](platform::WindowHandle, const std::string&) { ++captions; };
  backend().ScriptBoxAnswer(FitControl.MassInsteadOfD ? platform::BoxAnswer::Yes
                                                      : platform::BoxAnswer::No);
  Entries({"0.01", "50000"});
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);
  Entries({"300", "0", "0.01"});  // no scans
  backend().ScriptFileDialog(std::vector<std::string>{scratch.File("0000x.RA0")});
  CmSingle(window);
  EXPECT_EQ(captions, 0);
  EXPECT_EQ(ScanDataSet.ScanFilePaths[1], "earlier.RA1");
}

// Cancelled at the file name, nothing was generated: the form, its check
// mark, the slots and the loaded cell's bottom stay as they were, although
// the parameters dialog had been confirmed.
TEST_F(GenerateCommandsTest, SingleCancelledAtTheFileNameChangesNothing) {
  LoadNamedScans({NamedScan{.name = "earlier.RA1"}});
  ModelParameters.Bottom = 7.147f;
  PackParameterVector();
  FitControl.MassInsteadOfD = false;
  window.CheckMenuItem(217, false);
  const auto slots = ParameterVector;
  const auto flags = ParameterFitted;
  backend().ScriptBoxAnswer(platform::BoxAnswer::Yes);  // M and s
  Entries({"0.01", "50000"});
  backend().ScriptBoxAnswer(platform::BoxAnswer::No);  // no acceleration phase
  Entries({"300", "3", "0.01"});
  backend().ScriptFileDialog(std::nullopt);
  CmSingle(window);
  ASSERT_FALSE(backend().ShownForms().empty());  // the parameters were confirmed
  EXPECT_FALSE(FitControl.MassInsteadOfD);
  EXPECT_FALSE(window.Menu().IsChecked(217));
  EXPECT_EQ(ModelParameters.Bottom, 7.147f);
  EXPECT_EQ(std::memcmp(slots.data(), ParameterVector.data(), sizeof slots), 0);
  EXPECT_EQ(flags, ParameterFitted);
  EXPECT_EQ(ScanDataSet.ScanFilePaths[1], "earlier.RA1");
}

// Generate > Single after correlation functions: the scans are velocity
// scans from a fresh meniscus (the lag axis gave -6.0 cm, two "invalid
// geometry" boxes and 50 scans of baseline and noise from -6.0 to 7.2 cm),
// the model is simulated into them, and the viscosity the user typed comes
// back in place of the correlation functions' (which stayed for every later
// load).
TEST_F(GenerateCommandsTest, SingleAfterCorrelationFunctionsMakesVelocityScans) {
  constexpr float kWater = 0.01002f;
  // The species in the D form (1e-7 cm^2/s), the viscosity typed in a dialog.
  FitControl.MassInsteadOfD = false;
  ModelParameters.MassOrD[1] = 5.0f;
  ModelParameters.MassOrD[2] = 3.0f;
  // Nothing floats: the species' dialog takes them while correlation
  // functions are loaded.
  for (int c = 1; c <= NCOMP; ++c) {
    auto& p = ModelParameters;
    p.ConcentrationFitted[c] = p.MassOrDFitted[c] = p.SedCoefficientFitted[c] = 0;
  }
  PackParameterVector();
  SolventConditions.RELVISCOSITY = 0.0102f / kWater;
  const float typed = SolventConditions.RELVISCOSITY;
  ScratchFolder lightScattering;
  backend().ScriptFileDialog(CorrelationFilesOfViscosity(lightScattering, "0.008900"));
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  // The meniscus the load set (the start of the lag axis) in its slot too,
  // as every command that packs the parameters puts it there.
  ASSERT_LT(ModelParameters.Meniscus, 0.0f);
  PackParameterVector();
  ASSERT_NEAR(SolventConditions.RELVISCOSITY * kWater, 0.0089f, 1e-6f);

  GenerateThreeScans();
  EXPECT_TRUE(LogLinesWith("CLammIdeal").empty()) << testing::PrintToString(LogLinesWith(""));
  EXPECT_FALSE(DlsDataMode);
  EXPECT_EQ(SolventConditions.RELVISCOSITY, typed);
  EXPECT_FLOAT_EQ(ModelParameters.Meniscus, 6.2f);
  const auto& d = ScanDataSet;
  ASSERT_EQ(d.NFILES, 3);
  EXPECT_NEAR(d.ScanRadius[1][1], 6.2f, 1e-5f);
  // The species sediment: the last scan's plateau holds most of the loading
  // of 1, far above the noise.
  float plateau = 0.0f;
  for (int k = 1; k <= d.ScanPointCount[3]; ++k) plateau = std::max(plateau, d.ScanModel[3][k]);
  EXPECT_GT(plateau, 0.5f);
  for (const char* name : {"00001.ra0", "00003.ra0"})
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / name)) << name;
}

// The parameters dialog of Generate describes the velocity scans it is
// about to make: after correlation functions it takes s and D of a species
// floating together (they are no fit against a decay that sees only D;
// once "linear dependent floating parameters for modeling DLS data" and no
// OK), while the dialog of the loaded correlation functions still refuses
// them.
TEST_F(GenerateCommandsTest, SingleAfterCorrelationFunctionsTakesSAndDFloatingTogether) {
  FitControl.MassInsteadOfD = false;
  ModelParameters.MassOrD[1] = 5.0f;
  ModelParameters.MassOrDFitted[1] = 1;
  ModelParameters.SedCoefficientFitted[1] = 1;
  PackParameterVector();
  ScratchFolder lightScattering;
  backend().ScriptFileDialog(CorrelationFilesOfViscosity(lightScattering, "0.010020"));
  CmLoadDLSData(window);
  ASSERT_TRUE(DlsDataMode);
  PackParameterVector();
  ParameterFitted[1] = ParameterFitted[5] = 1;
  UnpackParameterVector();

  // The loaded data's own dialog: refused, then cancelled.
  backend().ScriptForm({}, true);
  backend().ScriptForm({}, false);
  EXPECT_FALSE(CmParameters(window.Handle()));
  ASSERT_GE(backend().ShownForms().size(), 1u);
  EXPECT_EQ(LogLinesWith("linear dependent floating parameters").size(), 1u);

  backend().ClearLog();
  GenerateThreeScans();
  EXPECT_TRUE(LogLinesWith("linear dependent floating parameters").empty());
  EXPECT_FALSE(DlsDataMode);
  EXPECT_EQ(ScanDataSet.NFILES, 3);
}

// A simulation that fails (here the solver refuses a negative loading)
// writes no scan and leaves none loaded (the scans of baseline and noise
// alone were written and shown as the generated data).
TEST_F(GenerateCommandsTest, SingleWhoseSimulationFailsWritesAndLoadsNothing) {
  LoadNamedScans({NamedScan{.name = "earlier.RA1"}});
  int captions = 0;
  SetMainWindowCaption = [&](platform::WindowHandle, const std::string&) { ++captions; };
  ModelParameters.Concentration[1] = -1.0f;
  PackParameterVector();
  GenerateThreeScans();
  EXPECT_FALSE(LogLinesWith("c0 < 0 loaded in CLammIdeal").empty());
  EXPECT_EQ(LogLinesWith("no scans were written or loaded").size(), 1u);
  EXPECT_EQ(ScanDataSet.NFILES, 0);
  EXPECT_EQ(captions, 0);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "00001.ra0"));
}

}  // namespace
