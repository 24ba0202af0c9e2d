// What a batch fit's verdict and exit code say of its end, as automation
// reads them: a fit started at its own minimum ends there, "converged" with
// code 0, and Levenberg-Marquardt from that end gains nothing; the values a
// report gives are those of the rmsd it gives.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch/BatchReportXml.h"
#include "batch/InProcessBatchRun.h"
#include "data/LoadMessages.h"
#include "support/ReferenceLamm.h"
#include "support/TestSupport.h"

#ifdef TALUVO_PROGRAM

namespace batch_fit_verdict {

namespace fs = std::filesystem;

constexpr double kRpm = 50000.0;
constexpr double kNoise = 0.005;
constexpr int kScans = 5;

// D (cm^2/s) of a particle of s (S) and frictional ratio ff0 in the
// batch's default solvent (water at 20 C, density 1.0, vbar 0.73).
double DiffusionOf(double svedberg, double ff0) {
  const double kT = 1.380649e-16 * 293.15, avogadro = 6.02214076e23, eta = 0.01002;
  const double vbar = 0.73, buoyancy = 1.0 - vbar * 1.0, pi = 3.14159265358979;
  const double perMass = ff0 * 6.0 * pi * eta * std::cbrt(3.0 * vbar / (4.0 * pi * avogadro));
  const double mass = std::pow(svedberg * 1e-13 * avogadro * perMass / buoyancy, 1.5);
  return kT / (perMass * std::cbrt(mass));
}

double ScanTime(int scan) {
  return 1000.0 + 1500.0 * scan;
}
double Radius(int k) {
  return 5.95 + 0.02 * k;
}
constexpr int kRadii = 61;  // 5.95 to 7.15 cm

// The species of the fits below: 3.0 and 6.0 S at f/f0 1.3, 0.4 each.
std::vector<reference_lamm::Species> TwoSpecies() {
  std::vector<reference_lamm::Species> species;
  for (const double s : {3.0, 6.0}) species.push_back({s * 1e-13, DiffusionOf(s, 1.3), 0.4});
  return species;
}

// The species in a cell of 5.9 to 7.2 cm at 50,000 rpm, from the reference
// solver, with seeded noise of width `width`: [scan][radius].
std::vector<std::vector<double>> ThreeSpeciesScans(
    double width, const std::vector<reference_lamm::Species>& species = TwoSpecies()) {
  return [width, &species] {
    std::vector<double> times, radii;
    for (int j = 0; j < kScans; ++j) times.push_back(ScanTime(j));
    for (int k = 0; k < kRadii; ++k) radii.push_back(Radius(k));
    auto signal = reference_lamm::Signal({5.9, 7.2, kRpm}, species, times, radii);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, width);
    for (auto& scan : signal)
      for (double& value : scan) value += noise(random);
    return signal;
  }();
}

// The scans of ThreeSpeciesScans at noise `width` written into data; their
// paths.
std::vector<std::string> WriteThreeSpeciesScans(
    const fs::path& data, double width,
    const std::vector<reference_lamm::Species>& species = TwoSpecies()) {
  fs::create_directories(data);
  const double omega = kRpm * 3.14159265358979 / 30.0;
  const auto scans = ThreeSpeciesScans(width, species);
  std::vector<std::string> paths;
  for (int j = 0; j < kScans; ++j) {
    std::string text = "three species\n" + FormatText("R 1 20.0 50000 %.0f %.5E 280 2\n",
                                                      ScanTime(j), omega * omega * ScanTime(j));
    for (int k = 0; k < kRadii; ++k)
      text += FormatText("%.4f %.5E 1.00000E-02\n", Radius(k),
                         scans[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)]);
    const std::string name = FormatText("%05d.RA1", j + 1);
    std::ofstream(data / name) << text;
    paths.push_back((data / name).string());
  }
  return paths;
}

// A c(s) of the meniscus and f/f0 from the start values, fitted by the
// optimiser (empty: a Run alone); unregularised, so that the rmsd of two
// ends compares their chi-square. The keys beside the scans' and the
// results' own.
std::string CsAnalysisTags(const std::string& optimiser, const std::string& meniscus,
                           const std::string& ff0) {
  const std::string steps = optimiser.empty()
                                ? Tag("AutoRun", "TRUE")
                                : Tag("FittingAlgorithm", optimiser) + Tag("AutoFit", "TRUE");
  return Tag("Model", "cofs") + Tag("Resolution", "8") + Tag("Smin", "1") + Tag("Smax", "8") +
         Tag("RegularizationPvalue", "0") + Tag("Meniscus", meniscus) +
         Tag("MeniscusLowerLimit", "5.85") + Tag("MeniscusUpperLimit", "5.95") +
         Tag("MeniscusFitted", "TRUE") + Tag("StartingFrictionalRatio", ff0) +
         Tag("FrictionalRatioFitted", "TRUE") + Tag("TINoiseFitted", "FALSE") +
         Tag("LeftFitLimit", "6.0") + Tag("RightFitLimit", "7.0") + Tag("Bottom", "7.2") +
         Tag("NumberComputationThreads", "1") + steps + Tag("AutoExit", "TRUE");
}

class BatchFitVerdict : public InProcessBatchRun {
 protected:
  void SetUp() override {
    InProcessBatchRun::SetUp();
    paths = WriteThreeSpeciesScans(data, kNoise);
  }

  // The analysis of CsAnalysisTags; the report is read after the run.
  int Analyse(const std::string& optimiser, const std::string& meniscus, const std::string& ff0) {
    fs::remove_all(results);
    const int code = Run(ScanListTags(paths) + CsAnalysisTags(optimiser, meniscus, ff0));
    report = ReadWholeFile((results / "ResultParameters.xml").string());
    return code;
  }

  double Rmsd() const { return std::stod(Element(report, "RMSD")); }
  // How much lower chi-square at the rmsd now lies than at the rmsd before,
  // in variances of the noise put in.
  double GainFrom(double before) const {
    const double points = std::stod(Element(report, "RMSD-points"));
    return points * (before * before - Rmsd() * Rmsd()) / (kNoise * kNoise);
  }

  std::vector<std::string> paths;
  std::string report;
};

// Two species (3.0 and 6.0 S, f/f0 1.3), the meniscus and f/f0 fitted by
// the simplex; started again at the end that fit wrote, the simplex and
// Levenberg-Marquardt end there: code 0, "converged", and neither goes
// lower than the noise allows. A verdict that outlives the search it was
// said of fails here with code 8 at the minimum (a simplex run that used up
// its evaluations while the fit went on to the minimum from its best
// point). The values reported are those of the rmsd reported: a Run of
// them gives it.
TEST_F(BatchFitVerdict, AFitStartedAtItsOwnEndIsConvergedThereWithCodeZero) {
  ASSERT_EQ(Analyse("Simplex", "5.905", "1.25"), 0) << report << errors;
  EXPECT_EQ(Element(report, "FitConvergence"), "converged");
  const double end = Rmsd();
  const std::string meniscus = Element(report, "Meniscus");
  const std::string ff0 = Element(report, "FrictionalRatio");

  ASSERT_EQ(Analyse("", meniscus, ff0), 0) << report << errors;
  EXPECT_NEAR(Rmsd(), end, 2e-6) << "the values reported are not those of the rmsd reported";

  for (const char* again : {"Simplex", "Levenberg-Marquardt"}) {
    SCOPED_TRACE(again);
    EXPECT_EQ(Analyse(again, meniscus, ff0), 0) << report << errors;
    EXPECT_EQ(Element(report, "FitConvergence"), "converged") << report;
    EXPECT_EQ(Element(report, "RunStatus"), "completed");
    EXPECT_EQ(Element(report, "FitNotConvergedReason"), "(none)");
    EXPECT_LT(std::fabs(GainFrom(end)), 2.0) << "rmsd " << end << " -> " << Rmsd();
  }
}

// At noise 1e-5 of the signal the fit's model is refined. A Run from the
// values its report gives, in a process of its own on the same scans,
// computes the fit's model while the fit's saved analysis stands beside the
// scans: on the fit's discretisation, each scan's rmsd the fit's. Refined
// anew from its own measurement it landed on another grid, which the
// report showed only in the fourth digit, with each scan's rmsd up to 0.6 %
// and chi-square tens of noise variances from the fit's. Where the saved
// analysis is gone or tells another end, the Run refines on its own, and
// its report says so, with how far its chi-square may lie from the fit's:
// no farther than it does.
class BatchRunOfAReport : public ThreeScanProgramRun {
 protected:
  static constexpr double kLowNoise = 1e-5;
  void SetUp() override {
    ThreeScanProgramRun::SetUp();
    paths = WriteThreeSpeciesScans(data / "low", kLowNoise);
  }
  void Analyse(const std::string& optimiser, const std::string& meniscus, const std::string& ff0) {
    fs::remove_all(results);
    std::string list = Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
                       Tag("OutputResultsDirectory", results.string()) +
                       Tag("DataDirectory", (data / "low").string()) + Tag("PassThrough", "") +
                       Tag("nIndividualScanFilePaths", std::to_string(paths.size()));
    for (std::size_t k = 0; k < paths.size(); ++k)
      list += Tag("ScanFilePath" + std::to_string(k + 1), paths[k]);
    Run(list + CsAnalysisTags(optimiser, meniscus, ff0));
    report = Report();
  }
  // Each scan's rmsd, from ScanRMSD.dat.
  std::vector<double> ScanRmsds() const {
    std::istringstream in(ReadWholeFile((results / "ScanRMSD.dat").string()));
    std::vector<double> rms;
    std::string path;
    double value = 0.0;
    while (in >> path >> value) rms.push_back(value);
    return rms;
  }
  std::vector<std::string> paths;
  std::string report;
};

// The noise variances by which a Run refined on its own says its
// chi-square may lie from a fit's end at its values; negative where it
// says nothing.
double StatedChiSquareBound(const std::string& words) {
  const std::string lead = "may lie up to ";
  const std::size_t at = words.find(lead);
  return at == std::string::npos ? -1.0 : std::stod(words.substr(at + lead.size()));
}

TEST_F(BatchRunOfAReport, ComputesTheFitsModelOrSaysHowFarItMayLie) {
  Analyse("Levenberg-Marquardt", "5.905", "1.25");
  ASSERT_EQ(Element(report, "RunStatus"), "completed") << report << errors;
  const std::string discretization = Element(report, "LammDiscretization");
  ASSERT_NE(discretization.find("finer"), std::string::npos) << report;
  const std::vector<double> fit = ScanRmsds();
  ASSERT_EQ(fit.size(), static_cast<std::size_t>(kScans));
  const double points = std::stod(Element(report, "RMSD-points"));
  const std::string meniscus = Element(report, "Meniscus");
  const std::string ff0 = Element(report, "FrictionalRatio");
  const fs::path saved = data / "low" / "~tmppars.RA1";
  ASSERT_TRUE(fs::exists(saved));
  const std::string fitsAnalysis = ReadWholeFile(saved.string());

  // What stands beside the scans when the Run starts, and the words that
  // say why the Run did not take the fit's end.
  struct Row {
    const char* beside;
    const char* why;
  };
  for (const Row& row : {Row{"the fit's saved analysis", ""},
                         Row{"nothing", "no saved analysis of a fit stands beside the scans"},
                         Row{"another end's", "is another end's"}}) {
    SCOPED_TRACE(row.beside);
    const std::string beside = row.beside;
    fs::remove(saved);
    if (beside != "nothing") {
      std::string text = fitsAnalysis;
      // Another end: the first part of its key one apart.
      if (beside == "another end's") {
        std::size_t line = 0;
        for (int k = 0; k < 215; ++k) line = text.find('\n', line) + 1;
        const std::size_t end = text.find('\n', line);
        const double part = std::stod(text.substr(line, end - line));
        text.replace(line, end - line, FormatText("%f", part > 0.0 ? part - 1.0 : 1.0));
      }
      std::ofstream(saved) << text;
    }
    Analyse("", meniscus, ff0);
    ASSERT_EQ(Element(report, "RunStatus"), "completed") << report << errors;
    const std::vector<double> run = ScanRmsds();
    ASSERT_EQ(run.size(), fit.size());
    // Chi-square from the scans' rmsd, each over an equal share of the points.
    double gain = 0.0;
    for (std::size_t j = 0; j < fit.size(); ++j)
      gain += (fit[j] * fit[j] - run[j] * run[j]) * points / kScans;
    const double apart = std::fabs(gain) / (kLowNoise * kLowNoise);
    const std::string own = Element(report, "LammDiscretizationRefinedOnItsOwn");
    if (*row.why == '\0') {
      EXPECT_EQ(Element(report, "LammDiscretization"), discretization);
      for (std::size_t j = 0; j < fit.size(); ++j)
        EXPECT_NEAR(run[j], fit[j], 1e-5 * fit[j]) << "scan " << j + 1;
      EXPECT_LT(apart, 2.0) << "noise variances";
      EXPECT_EQ(own, "(none)") << report;
      continue;
    }
    EXPECT_NE(own.find(row.why), std::string::npos) << report;
    EXPECT_NE(own.find("refined on this Run's own measurement"), std::string::npos) << own;
    EXPECT_GE(StatedChiSquareBound(own), apart) << own;
  }
}

// The discrete species of a batch fit, one of 4.3 S with D = 6.0e-7 cm^2/s
// at a loading of 1, whose meniscus, TI and RI noise a fit at noise 1e-4
// floats, on a discretisation it refines. A Run from the report's meniscus
// in a process of its own computes the fit's model while the saved analysis
// stands beside the scans, and where it is gone, refines on its own and
// says how far its chi-square may lie from the fit's.
TEST_F(BatchRunOfAReport, OfADiscreteFitComputesItsModelOrSaysHowFarItMayLie) {
  constexpr double kNoise = 1e-4;
  const fs::path folder = data / "discrete";
  const std::vector<std::string> scans =
      WriteThreeSpeciesScans(folder, kNoise, {{4.3e-13, 6.0e-7, 1.0}});
  std::string list = Tag("DataDirectory", folder.string()) + Tag("PassThrough", "") +
                     Tag("nIndividualScanFilePaths", std::to_string(scans.size()));
  for (std::size_t k = 0; k < scans.size(); ++k)
    list += Tag("ScanFilePath" + std::to_string(k + 1), scans[k]);
  const auto analyse = [&](bool fit, const std::string& meniscus) {
    fs::remove_all(results);
    Run(list + Tag("AllDoneFlagFile", (results / "alldone.txt").string()) +
        Tag("OutputResultsDirectory", results.string()) + Tag("Model", "discrete") +
        Tag("SimulateS", "4.3") + Tag("SimulateD", "6.0") + Tag("SimulateC", "1.0") +
        Tag("Meniscus", meniscus) + Tag("MeniscusLowerLimit", "5.85") +
        Tag("MeniscusUpperLimit", "5.95") + Tag("MeniscusFitted", "TRUE") +
        Tag("TINoiseFitted", "TRUE") + Tag("RINoiseFitted", "TRUE") + Tag("LeftFitLimit", "6.0") +
        Tag("RightFitLimit", "7.0") + Tag("Bottom", "7.2") + Tag("NumberComputationThreads", "1") +
        Tag("AutoRun", "TRUE") +
        (fit ? Tag("FittingAlgorithm", "Levenberg-Marquardt") + Tag("AutoFit", "TRUE")
             : std::string()) +
        Tag("AutoExit", "TRUE"));
    report = Report();
    // Chi-square from the scans' rmsd, each over an equal share of the points.
    double chiSquare = 0.0;
    for (const double rms : ScanRmsds())
      chiSquare += rms * rms * std::stod(Element(report, "RMSD-points")) / kScans;
    return chiSquare;
  };
  const double fitChiSquare = analyse(true, "5.905");
  ASSERT_EQ(Element(report, "RunStatus"), "completed") << report << errors;
  const std::string discretization = Element(report, "LammDiscretization");
  ASSERT_NE(discretization.find("finer"), std::string::npos) << report;
  const std::string meniscus = Element(report, "Meniscus");

  const double kept = analyse(false, meniscus);
  ASSERT_EQ(Element(report, "RunStatus"), "completed") << report << errors;
  EXPECT_EQ(Element(report, "LammDiscretization"), discretization);
  EXPECT_LT(std::fabs(kept - fitChiSquare) / (kNoise * kNoise), 2.0) << "noise variances";

  fs::remove(folder / "~tmppars.RA1");
  const double own = analyse(false, meniscus);
  ASSERT_EQ(Element(report, "RunStatus"), "completed") << report << errors;
  const double apart = std::fabs(own - fitChiSquare) / (kNoise * kNoise);
  const std::string words = Element(report, "LammDiscretizationRefinedOnItsOwn");
  if (apart >= 2.0) {
    EXPECT_GE(StatedChiSquareBound(words), apart) << report;
  }
  // Refined on its own, it says so, and why it took no end.
  const bool refined = Element(report, "LammDiscretization").find("finer") != std::string::npos;
  EXPECT_EQ(words.find("no saved analysis of a fit stands beside the scans") != std::string::npos,
            refined)
      << report;
}

}  // namespace batch_fit_verdict

#endif
