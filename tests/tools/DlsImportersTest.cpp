// The importers of DLS instrument exports on small exports written by hand
// in each layout: units, offsets and counts as the files state them, the
// written file read back, and short or malformed exports refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/DlsDataFile.h"
#include "support/TestSupport.h"
#include "tools/DlsImportFixture.h"
#include "tools/DlsImporters.h"

namespace {

class DlsImporters : public DlsImportFixture {};

TEST_F(DlsImporters, Dynamics7) {
  const std::string source =
      folder.Write("d7.csv", "Sample,x\nTime (us),Coef\n1.5,1.25\n3,1.125\n\n99,1.0\n");
  const std::string out = folder.File("00001.dlsdat");
  ASSERT_EQ(ImportDynamics7(source, out, 1.333f, 0.01002f, 660e-9f, 90, 20), 1);
  DlsRecord r;
  std::vector<double> lags, values;
  ReadBack(out, r, lags, values);
  ASSERT_EQ(lags.size(), 2u);  // the empty line ends the block
  EXPECT_NEAR(lags[0], 1.5e-6, 1e-11);
  EXPECT_NEAR(values[0], 0.25, 1e-6);
  EXPECT_NEAR(values[1], 0.125, 1e-6);
  EXPECT_FLOAT_EQ(r.DlsTemperature, 20);
  EXPECT_FLOAT_EQ(r.DlsSetting3, 1.0f);
  EXPECT_NEAR(r.DlsSetting7, 660e-9, 1e-12);
}

// A correlation of zeros is no measurement, from any exporter, and a
// measurement the load would refuse is refused before its file is written.
TEST_F(DlsImporters, ZerosAndUnloadableRefused) {
  DlsMeasurementSettings s;
  s.wavelength = 632.8e-9f;
  const std::string zeros = folder.Write("zeros.txt", "1 0\n2 0\n3 0\n");
  EXPECT_EQ(ImportTwoColumnG2(zeros, folder.File("zeros.dlsdat"), s), 0);
  EXPECT_EQ(LogLinesWith("its correlation is 0 at every lag: it holds no measurement").size(), 1u);
  s.wavelength = 0;
  const std::string decay = folder.Write("decay.txt", "1 0.8\n2 0.6\n3 0.4\n");
  EXPECT_EQ(ImportTwoColumnG2(decay, folder.File("decay.dlsdat"), s), 0);
  EXPECT_EQ(LogLinesWith("the converted file would not load: wavelength 0 m").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder.File("zeros.dlsdat")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("decay.dlsdat")));
}

std::string BicExport(double k1, double k2, int pairs) {
  std::string text = "1 25000.5 3 4 5 6 " + std::to_string(k1) + " 8 90 532 298.15 0.89 13 1.33";
  for (int t = 15; t <= 20; ++t) text += " " + std::to_string(t);
  text += " " + std::to_string(k2) + " 22 1000\n";
  for (int t = 24; t <= 37; ++t) text += std::to_string(t) + " ";
  text += "\n";
  for (int k = 1; k <= pairs; ++k) text += std::to_string(k) + " 1500\n";
  text += "lysozyme\nme\nrun 1\nday 2\n";
  return text;
}

TEST_F(DlsImporters, BicCountsAndBaseline) {
  DlsMeasurement m;
  std::string reason;
  ASSERT_TRUE(ParseBic(BicExport(136.0, 8.0, 144), false, m, reason)) << reason;
  ASSERT_EQ(m.lags.size(), 144u);
  EXPECT_NEAR(m.lags[0], 1e-6, 1e-12);
  EXPECT_NEAR(m.values[0], 0.5, 1e-6);  // 1500 / 1000 - 1
  EXPECT_NEAR(m.record.DlsTemperature, 25.0, 1e-4);
  EXPECT_EQ(m.title, "sample: lysozyme, operator: me, run 1, day 2");
  // A header promising more pairs than the file holds is refused.
  EXPECT_FALSE(ParseBic(BicExport(136.0, 8.0, 100), false, m, reason));
  EXPECT_FALSE(ParseBic("1 2 3\n", false, m, reason));
}

TEST_F(DlsImporters, PhotoCorWavelengthInNanometres) {
  const std::string text =
      "PhotoCor Runtime Report\nTemperature, C: 25\nViscosity, cP: 0.89\n"
      "Refractive index: 1.33\nLaser wavelength, nm: 633\nScatteting angle, deg: 90\n"
      "Mean signal intensity, Hz: 50000\nSample time, s: 1e-6\nNumber of channels: 2\n"
      "ARG[1] = 1\nACF[1] = 0.8\nARG[2] = 2\nACF[2] = 0.6\n";
  DlsMeasurement m;
  std::string reason;
  ASSERT_TRUE(ParsePhotoCor(text, m, reason)) << reason;
  EXPECT_NEAR(m.record.DlsSetting7, 633e-9, 1e-13);
  EXPECT_NEAR(m.record.DlsViscosity, 0.0089, 1e-9);
  ASSERT_EQ(m.lags.size(), 2u);
  EXPECT_NEAR(m.lags[1], 2e-6, 1e-12);
  EXPECT_NEAR(m.values[1], 0.6, 1e-7);
  // A channel missing from the report.
  const std::string shortText = text.substr(0, text.find("ACF[2]"));
  EXPECT_FALSE(ParsePhotoCor(shortText, m, reason));
  EXPECT_NE(reason.find("ACF[2]"), std::string::npos);
}

TEST_F(DlsImporters, TwoColumnData) {
  // Rules of dashes and notes between the values are text, not damage.
  const std::string source = folder.Write(
      "two.txt", "lag g2\n-----\n20 120000\n-- data --\n10 150000\nnot a line\n-\n.\n");
  const std::string out = folder.File("two.dlsdat");
  DlsMeasurementSettings s;
  s.wavelength = 808.3e-9f;
  ASSERT_EQ(ImportTwoColumnData(source, out, 1e-6f, 100000, s), 1);
  DlsRecord r;
  std::vector<double> lags, values;
  ReadBack(out, r, lags, values);
  ASSERT_EQ(lags.size(), 2u);  // sorted by lag
  EXPECT_NEAR(lags[0], 1e-5, 1e-10);
  EXPECT_NEAR(values[0], 0.5, 1e-6);
  EXPECT_NEAR(values[1], 0.2, 1e-6);
  EXPECT_EQ(ImportTwoColumnData(folder.Write("empty.txt", "x\n"), out, 1e-6f, 100000, s), 0);
  EXPECT_EQ(LogLinesWith("no lines with two numbers").size(), 1u);
}

// A line that begins as a number holds two whole ones, or the export is
// refused naming the line and the word: "7.82x" was read as 7.82, and a line
// with a damaged second value was dropped without a word.
TEST_F(DlsImporters, ADamagedTwoColumnLineRefusesTheExport) {
  const struct {
    std::string text;
    std::string named;
  } cases[] = {
      {"lag g2\n20 1.2\n10 1.5x\n", "line 3 holds \"1.5x\", which is not a number"},
      {"20 1.2\n10,5 1.5\n", "line 2 holds \"10,5\", which is not a number"},
      {"20 1.2\n10 inf\n", "line 2 holds \"inf\""},
      {"20 1.2\n10\n", "line 2 holds one value where two belong"},
  };
  const std::string out = folder.File("two.dlsdat");
  DlsMeasurementSettings s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    backend().ClearLog();
    const std::string source = folder.Write("two.txt", c.text);
    EXPECT_EQ(ImportTwoColumnData(source, out, 1e-6f, 100000, s), 0);
    EXPECT_EQ(ImportTwoColumnG2(source, out, s), 0);
    EXPECT_EQ(LogLinesWith(c.named).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Every word of an export that becomes a number is read whole, or the
// export is refused naming the file, the line and the word, and nothing is
// written. Each site is an export in its layout with one word that the
// import takes as a number (the "@"); the row puts a damaged form of it
// there. Read by their leading number, "0.89x" gave 0.89 and "1,25" gave 1,
// and a damaged pair ended a data block without a word.
struct ExportWordSite {
  const char* name;
  std::string text;  // "@" stands for the word
  std::string word;  // the word as the instrument writes it
  int line;
  int (*import)(const std::string& source, const std::string& output);
};

std::string ProteinSolutionsData(const std::string& pairs) {
  // The pairs start 26 characters after the label.
  return "Measurement number 1" + std::string(25, ' ') + "\n" + pairs;
}

const ExportWordSite kExportWordSites[] = {
    {"Dynamics7Pair", "Sample,x\nTime (us),Coef\n1.5,1.25\n3,@\n", "1.125", 4,
     [](const std::string& in, const std::string& out) {
       return ImportDynamics7(in, out, 1.333f, 0.01002f, 660e-9f, 90, 20);
     }},
    {"PS99v6205Pair", "Time Coef\n1.5 1.25\n3 @\n", "1.125", 3,
     [](const std::string& in, const std::string& out) {
       return ImportPS99v6205(in, out, 1.333f, 0.01002f, 825e-9f, 90, 20);
     }},
    {"AlvHeader",
     "ALV-5000/E-WIN Data\nDate :\t\"01.02.2003\"\nTime :\t\"12:34:56\"\n"
     "Temperature [K] :\t     @\nViscosity [cp]  :\t       0.89000\n"
     "Refractive Index:\t       1.33200\nWavelength [nm] :\t     632.80000\n"
     "Angle [\xb0]       :\t      90.00000\nMeanCR0 [kHz]   :\t      12.50000\n"
     "\"Correlation\"\n  2.0E-004\t  0.75\n  4.0E-004\t  0.5\n\n\"Count Rate\"\n",
     "298.15000", 4, &ImportALV},
    {"AlvPair",
     "ALV-5000/E-WIN Data\nDate :\t\"01.02.2003\"\nTime :\t\"12:34:56\"\n"
     "Temperature [K] :\t     298.15000\nViscosity [cp]  :\t       0.89000\n"
     "Refractive Index:\t       1.33200\nWavelength [nm] :\t     632.80000\n"
     "Angle [\xb0]       :\t      90.00000\nMeanCR0 [kHz]   :\t      12.50000\n"
     "\"Correlation\"\n  2.0E-004\t  0.75\n  4.0E-004\t  @\n\n\"Count Rate\"\n",
     "0.5", 12, &ImportALV},
    {"PhotoCorHeader",
     "PhotoCor Runtime Report\nTemperature, C: 25\nViscosity, cP: @\n"
     "Refractive index: 1.33\nLaser wavelength, nm: 633\nScatteting angle, deg: 90\n"
     "Mean signal intensity, Hz: 50000\nSample time, s: 1e-6\nNumber of channels: 2\n"
     "ARG[1] = 1\nACF[1] = 0.8\nARG[2] = 2\nACF[2] = 0.6\n",
     "0.89", 3, &ImportPhotoCor},
    {"PhotoCorChannel",
     "PhotoCor Runtime Report\nTemperature, C: 25\nViscosity, cP: 0.89\n"
     "Refractive index: 1.33\nLaser wavelength, nm: 633\nScatteting angle, deg: 90\n"
     "Mean signal intensity, Hz: 50000\nSample time, s: 1e-6\nNumber of channels: 2\n"
     "ARG[1] = 1\nACF[1] = 0.8\nARG[2] = 2\nACF[2] = @\n",
     "0.6", 13, &ImportPhotoCor},
    {"BicHeader",
     "1 25000.5 3 4 5 6 2 8 90 532 298.15 @ 13 1.33 15 16 17 18 19 20 1 22 1000\n"
     "24 25 26 27 28 29 30 31 32 33 34 35 36 37\n1 1500\n2 1400\n3 1300\n"
     "lysozyme\nme\nrun 1\nday 2\n",
     "0.89", 1, &ImportBIC9kdlsw32},
    {"BicPair",
     "1 25000.5 3 4 5 6 2 8 90 532 298.15 0.89 13 1.33 15 16 17 18 19 20 1 22 1000\n"
     "24 25 26 27 28 29 30 31 32 33 34 35 36 37\n1 1500\n2 @\n3 1300\n"
     "lysozyme\nme\nrun 1\nday 2\n",
     "1400", 4, &ImportBIC9kdlsw32},
    {"PSv4Pair", ProteinSolutionsData("1e-6 1.5\n2e-6 @\n"), "1.25", 3,
     [](const std::string& in, const std::string& out) {
       return ImportPSv4(in, out, 1.333f, 0.01002f, 825e-9f, 90, 20, 2);
     }},
    {"PS99v52005SosRow",
     "SOS\nr 10 3 4 5 6 7 8 9 10 11 12 13 @ 1000 16 17\n\n" +
         ProteinSolutionsData("1e-6 1.5\n2e-6 1.25\n"),
     "21", 2,
     [](const std::string& in, const std::string& out) {
       return ImportPS99v52005(in, out, 1.333f, 0.01002f, 2, 90, 808.3e-9f);
     }},
    {"PS99v52638Wavelength",
     "Laser Wavelength (A)   = @\nScattering Angle (deg) = 90\nSOS\n"
     "r 10 3 4 5 6 7 21 1000 10 11\n\n-----\nCoefficients (Ave)\n"
     "1e-6 1.5 1.5\n2e-6 1.25 1.25\n",
     "8250", 1,
     [](const std::string& in, const std::string& out) {
       return ImportPS99v52638(in, out, 1.333f, 0.01002f, 2, true);
     }},
    {"PS99v52638SosRow",
     "Laser Wavelength (A)   = 8250\nScattering Angle (deg) = 90\nSOS\n"
     "r 10 3 4 5 6 7 @ 1000 10 11\n\n-----\nCoefficients (Ave)\n"
     "1e-6 1.5 1.5\n2e-6 1.25 1.25\n",
     "21", 4,
     [](const std::string& in, const std::string& out) {
       return ImportPS99v52638(in, out, 1.333f, 0.01002f, 2, true);
     }},
    {"PS99v52638Coefficient",
     "Laser Wavelength (A)   = 8250\nScattering Angle (deg) = 90\nSOS\n"
     "r 10 3 4 5 6 7 21 1000 10 11\n\n-----\nCoefficients (Ave)\n"
     "1e-6 1.5 1.5\n2e-6 @ 1.25\n",
     "1.25", 9,
     [](const std::string& in, const std::string& out) {
       return ImportPS99v52638(in, out, 1.333f, 0.01002f, 2, true);
     }},
};

enum class WordDamage { TrailingText, DecimalComma, NotANumber };

std::string Damaged(const std::string& word, WordDamage damage) {
  switch (damage) {
    case WordDamage::TrailingText:
      return word + "x";
    case WordDamage::DecimalComma: {
      std::string comma = word;
      const std::size_t point = comma.find('.');
      return point == std::string::npos ? comma + ",5" : comma.replace(point, 1, ",");
    }
    case WordDamage::NotANumber:
      return "nan";
  }
  return word;
}

struct ExportWordRow {
  const ExportWordSite* site;
  WordDamage damage;
};

std::vector<ExportWordRow> ExportWordRows() {
  std::vector<ExportWordRow> rows;
  for (const ExportWordSite& site : kExportWordSites)
    for (WordDamage d :
         {WordDamage::TrailingText, WordDamage::DecimalComma, WordDamage::NotANumber})
      // A comma separates the values of a Dynamics 7 export.
      if (!(d == WordDamage::DecimalComma && std::string(site.name) == "Dynamics7Pair"))
        rows.push_back({&site, d});
  return rows;
}

class DamagedExportWord : public HeadlessTest, public ::testing::WithParamInterface<ExportWordRow> {
 protected:
  ScratchFolder folder;
};

TEST_P(DamagedExportWord, RefusesTheExportNamingTheLineAndTheWord) {
  const ExportWordSite& site = *GetParam().site;
  const auto with = [&](const std::string& word) {
    std::string text = site.text;
    return text.replace(text.find('@'), 1, word);
  };
  std::filesystem::create_directory(folder.path() / "out");
  const std::string out = folder.File("out/00001.dlsdat");
  // The word as written is read: the site is one the import takes.
  ASSERT_GE(site.import(folder.Write("sound.txt", with(site.word)), out), 1);
  std::filesystem::remove_all(folder.path() / "out");
  std::filesystem::create_directory(folder.path() / "out");

  const std::string damaged = Damaged(site.word, GetParam().damage);
  const std::string source = folder.Write("damaged.txt", with(damaged));
  EXPECT_EQ(site.import(source, out), 0);
  const std::string named = "line " + std::to_string(site.line) + " holds " + "\"" + damaged +
                            "\", which is not a number";
  EXPECT_EQ(LogLinesWith("could not convert " + source + ":").size(), 1u);
  EXPECT_EQ(LogLinesWith(named).size(), 1u) << "expected: " << named;
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "out"));
}

std::string ExportWordRowName(const ::testing::TestParamInfo<ExportWordRow>& info) {
  const char* damages[] = {"TrailingText", "DecimalComma", "NotANumber"};
  return std::string(info.param.site->name) + "_" + damages[static_cast<int>(info.param.damage)];
}

INSTANTIATE_TEST_SUITE_P(EveryNumberWord, DamagedExportWord, ::testing::ValuesIn(ExportWordRows()),
                         ExportWordRowName);

TEST_F(DlsImporters, ProteinSolutionsSeries) {
  // Three measurements: the SOS table has three rows and an empty line
  // before the "-" that follows.
  std::string text = "Laser Wavelength (A)   = 8250\nScattering Angle (deg) = 90\nSOS\n";
  for (int k = 1; k <= 3; ++k)
    text +=
        "r " + std::to_string(10 * k) + " 3 4 5 6 7 " + std::to_string(20 + k) + " 1000 10 11\n";
  text += "\n-----\nCoefficients (Ave)\n";
  text += "1e-6 1.5 1.6 1.7 1.6\n2e-6 1.25 1.3 1.35 1.3\n";
  const std::string source = folder.Write("ps.txt", text);
  const std::string out = folder.File("sub/x.dlsdat");
  std::filesystem::create_directory(folder.path() / "sub");
  EXPECT_EQ(ImportPS99v52638(source, out, 1.333f, 0.01002f, 2, false), 3);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "sub" / "average.dlsdat"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "sub" / "00001.dlsdat"));
  EXPECT_EQ(ImportPS99v52638(source, out, 1.333f, 0.01002f, 2, true), 3);
  for (const char* name : {"00001.dlsdat", "00002.dlsdat", "00003.dlsdat"})
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "sub" / name)) << name;
  DlsRecord r;
  std::vector<double> lags, values;
  ReadBack(folder.File("sub/average.dlsdat"), r, lags, values);
  EXPECT_NEAR(values[0], 0.6, 1e-6);
  EXPECT_NEAR(r.DlsTemperature, 22, 1e-5);
  EXPECT_NEAR(r.DlsSetting7, 825e-9, 1e-13);
  // More channels asked for than the table holds.
  EXPECT_EQ(ImportPS99v52638(source, out, 1.333f, 0.01002f, 5, false), 0);
}

// The lags of a converted file are above 0 s, as the load takes them: a lag
// of 0 or below is refused before the file is written.
TEST_F(DlsImporters, ALagNotAboveZeroIsRefusedBeforeTheFileIsWritten) {
  DlsMeasurementSettings s;
  s.wavelength = 632.8e-9f;
  const struct {
    const char* text;
    const char* named;
  } rows[] = {{"0 0.8\n1 0.6\n", "its lag 1 is 0.000000 s, which is not above 0 s"},
              {"1 0.8\n-2 0.6\n", "its lag 2 is -0.000002 s, which is not above 0 s"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const std::string out = folder.File("lag.dlsdat");
    EXPECT_EQ(ImportTwoColumnG2(folder.Write("lag.txt", r.text), out, s), 0);
    EXPECT_EQ(LogLinesWith(r.named).size(), 1u) << LogText();
    EXPECT_FALSE(std::filesystem::exists(out));
    backend().ClearLog();
  }
}

std::string MeasurementBlock(int k, const std::string& pairs) {
  // The pairs start 26 characters after the label.
  return "Measurement number " + std::to_string(k) + std::string(25, ' ') + "\n" + pairs;
}

// A series export is checked whole before its first file is written: a
// later measurement of zeros (g(2) of 1 throughout) or with fewer points
// than asked for refuses the series, and no member is left behind.
TEST_F(DlsImporters, ASeriesIsCheckedWholeBeforeAnyMemberIsWritten) {
  const std::string good = "1e-6 1.5\n2e-6 1.25\n3e-6 1.1\n";
  const std::string flat = "1e-6 1.0\n2e-6 1.0\n3e-6 1.0\n";
  const std::string sos =
      "SOS\nr 10 3 4 5 6 7 8 9 10 11 12 13 21 1000 16 17\n"
      "r 20 3 4 5 6 7 8 9 10 11 12 13 22 1000 16 17\n\n";
  const std::string head52638 =
      "Laser Wavelength (A)   = 8250\nScattering Angle (deg) = 90\nSOS\n"
      "r 10 3 4 5 6 7 21 1000 10 11\nr 20 3 4 5 6 7 22 1000 10 11\n\n-----\nCoefficients (Ave)\n";
  const auto psv4 = [](const std::string& in, const std::string& out) {
    return ImportPSv4(in, out, 1.333f, 0.01002f, 825e-9f, 90, 20, 3);
  };
  const auto ps52005 = [](const std::string& in, const std::string& out) {
    return ImportPS99v52005(in, out, 1.333f, 0.01002f, 3, 90, 808.3e-9f);
  };
  const auto ps52638 = [](const std::string& in, const std::string& out) {
    return ImportPS99v52638(in, out, 1.333f, 0.01002f, 3, true);
  };
  const struct {
    const char* name;
    std::string text;
    int (*import)(const std::string&, const std::string&);
    const char* named;
  } rows[] = {
      {"PSv4 zeros", MeasurementBlock(1, good) + MeasurementBlock(2, flat), psv4,
       "measurement 2: its correlation is 0 at every lag"},
      {"PS99 5.20.05 zeros", sos + MeasurementBlock(1, good) + MeasurementBlock(2, flat), ps52005,
       "measurement 2: its correlation is 0 at every lag"},
      {"PS99 5.26.38 zeros",
       head52638 + "1e-6 1.5 1.0 1.25\n2e-6 1.25 1.0 1.1\n3e-6 1.1 1.0 1.05\n", ps52638,
       "measurement 2: its correlation is 0 at every lag"},
      {"PSv4 short", MeasurementBlock(1, good) + MeasurementBlock(2, "1e-6 1.5\n2e-6 1.25\n"), psv4,
       "\"Measurement number 2\" holds fewer points than asked for"},
      {"PS99 5.20.05 short",
       sos + MeasurementBlock(1, good) + MeasurementBlock(2, "1e-6 1.5\n2e-6 1.25\n"), ps52005,
       "\"Measurement number 2\" holds fewer points than asked for"},
      {"PS99 5.26.38 short", head52638 + "1e-6 1.5 1.4 1.45\n2e-6 1.25 1.2 1.22\n", ps52638,
       "the coefficient table is short"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove_all(folder.path() / "series");
    std::filesystem::create_directory(folder.path() / "series");
    const std::string source = folder.Write("series.txt", r.text);
    EXPECT_EQ(r.import(source, folder.File("series/00001.dlsdat")), 0);
    EXPECT_EQ(LogLinesWith(r.named).size(), 1u) << LogText();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "series"));
    backend().ClearLog();
  }
  // The sound series is written whole.
  std::filesystem::create_directory(folder.path() / "sound");
  EXPECT_EQ(psv4(folder.Write("sound.txt", MeasurementBlock(1, good) + MeasurementBlock(2, good)),
                 folder.File("sound/00001.dlsdat")),
            1);
  for (const char* name : {"00001.dlsdat", "00002.dlsdat", "average.dlsdat"})
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "sound" / name)) << name;
}

TEST_F(DlsImporters, UnwritableOutputIsAnErrorBox) {
  const std::string source = folder.Write("d7.csv", "Coef\n1.5,1.25\n");
  EXPECT_EQ(ImportDynamics7(source, folder.File("no/such/folder/x.dlsdat"), 1.333f, 0.01002f,
                            660e-9f, 90, 20),
            0);
  EXPECT_EQ(LogLinesWith("could not open").size(), 1u);
}

}  // namespace
