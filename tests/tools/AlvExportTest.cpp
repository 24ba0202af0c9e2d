// The ALV correlator's export on exports written as its software writes
// them: which correlation column and count rate a layout is read with, the
// time of day in the computer's forms, and what is refused, in words that
// name the line and say how to convert it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/DlsDataFile.h"
#include "support/TestSupport.h"
#include "tools/DlsImportFixture.h"
#include "tools/AlvExport.h"
#include "tools/DlsImporters.h"

namespace {

const std::vector<double> kMeasured = {0.8, 0.6, 0.4, 0.2, 0.1, 0.05};
const std::vector<double> kOther = {0.3, 0.29, 0.27, 0.22, 0.15, 0.07};

// An export as the correlator's software writes it: tabs between key and
// value, the time of day in the computer's own form, the correlation
// columns after the lag in ms. Its columns are spelled one letter each: M
// holds the measured correlation, O another channel's (or a cross
// correlation), 0 an unused channel's zeros.
struct AlvExport {
  std::string first = "ALV-7004/USB";
  std::string time = "1:32:01 PM";
  std::optional<std::string> mode = "A- A-CH3 ";
  std::string columns = "000M";
  std::vector<double> meanCR = {0, 0, 0, 27.70182};  // kHz, CH0-CH3
  double wavelength = 632.8;                         // nm
  double angle = 90.0;                               // degrees
  int angles = 0;                                    // Angle(1) ... of a goniometer
  std::string eol = "\r\n";
  std::vector<double> correlation = kMeasured;

  std::string Text() const {
    const auto line = [&](const std::string& l) { return l + eol; };
    char number[64];
    const auto value = [&](double v) {
      std::snprintf(number, sizeof number, "%14.5f", v);
      return std::string(number);
    };
    std::string t = line(first);
    t += line("Date :\t\"7/7/2017\"");
    t += line("Time :\t\"" + time + "\"");
    t += line("Samplename : \t\"lysozyme\"");
    t += line("Temperature [K] :\t" + value(298.15));
    t += line("Viscosity [cp]  :\t" + value(0.89));
    t += line("Refractive Index:\t" + value(1.332));
    t += line("Wavelength [nm] :\t" + value(wavelength));
    if (angles == 0) t += line("Angle [\xb0]       :\t" + value(angle));
    for (int k = 1; k <= angles; ++k)
      t += line("Angle(" + std::to_string(k) + ")[\xb0]  :\t" + value(20 + 15 * k));
    t += line("Duration [s]    :\t        30");
    t += line("Runs            :\t         1");
    if (mode) t += line("Mode            :\t\"" + *mode + "\"");
    for (std::size_t c = 0; c < meanCR.size(); ++c)
      t += line("MeanCR" + std::to_string(c) + " [kHz]   :\t" + value(meanCR[c]));
    t += line("");
    t += line("\"Correlation\"");
    double lag = 2.5e-5;
    for (std::size_t k = 0; k < correlation.size(); ++k) {
      std::snprintf(number, sizeof number, "  %.5E", lag);
      std::string row = number;
      for (const char c : columns) {
        const double v = c == 'M' ? correlation[k] : c == 'O' ? kOther[k] : 0.0;
        std::snprintf(number, sizeof number, "\t  %.5E", v);
        row += number;
      }
      t += line(row);
      lag *= 2.0;
    }
    t += line("");
    t += line("\"Count Rate\"");
    return t;
  }
};

class AlvExportTest : public DlsImportFixture {};

TEST_F(AlvExportTest, TimeTemperatureAndUnits) {
  const std::string text =
      "ALV-5000/E-WIN Data\nDate :\t\"01.02.2003\"\nTime :\t\"12:34:56\"\n"
      "Temperature [K] :\t     298.15000\nViscosity [cp]  :\t       0.89000\n"
      "Refractive Index:\t       1.33200\nWavelength [nm] :\t     632.80000\n"
      "Angle [\xb0]       :\t      90.00000\nMeanCR0 [kHz]   :\t      12.50000\n"
      "\"Correlation\"\n  2.0E-004\t  0.75\n  4.0E-004\t  0.5\n\n\"Count Rate\"\n";
  const std::string source = folder.Write("alv.asc", text);
  DlsMeasurement m;
  std::string reason;
  ASSERT_TRUE(ParseAlv(text, m, reason)) << reason;
  EXPECT_EQ(m.record.DlsTime, 45296.0);
  EXPECT_NEAR(m.record.DlsTemperature, 25.0, 1e-4);
  EXPECT_NEAR(m.record.DlsViscosity, 0.0089, 1e-9);
  EXPECT_NEAR(m.record.DlsSetting7, 632.8e-9, 1e-13);
  EXPECT_NEAR(m.record.DlsSetting3, 12500, 1e-3);
  ASSERT_EQ(m.lags.size(), 2u);
  EXPECT_NEAR(m.lags[0], 2e-7, 1e-13);
  EXPECT_EQ(ImportALV(source, folder.File("alv.dlsdat")), 1);
  // Without a line end after the data the export is cut short: refused.
  EXPECT_FALSE(ParseAlv(text.substr(0, text.find("  0.5\n") + 5), m, reason));
}

// The time of day as the correlator's computer writes it: 24-hour, or
// 12-hour with its mark in the words of the computer's language. A mark
// the fixed places hh?mm?ss passed over read "01:10:00 p. m." 12 hours
// early, and a series measured across noon was loaded out of order.
TEST_F(AlvExportTest, TimeOfDayInEveryFormTheComputerWrites) {
  const struct {
    const char* time;
    double seconds;
  } read[] = {{"13:32:01", 48721},       {"1:32:01 PM", 48721},    {"1:32 PM", 48720},
              {"13:32", 48720},          {"00:00 AM", 0},          {"12:00:00 AM", 0},
              {"12:05 PM", 43500},       {"9:07:03 am", 32823},    {"12:34:56", 45296},
              {"01:10:00 p. m.", 47400}, {"1:10:00 p. m.", 47400}, {"01:32:01 nachm.", 48721},
              {"09:07:03 vorm.", 32823}, {"12:05:00 a. m.", 300},  {"01:10:00 p.m.", 47400},
              {"13:32:01 PM", 48721},    {"14:00:00 MEZ", 50400},  {"13.32.01", 48721}};
  for (const auto& c : read) {
    SCOPED_TRACE(c.time);
    AlvExport e;
    e.time = c.time;
    DlsMeasurement m;
    std::string reason;
    ASSERT_TRUE(ParseAlv(e.Text(), m, reason)) << reason;
    EXPECT_EQ(m.record.DlsTime, c.seconds);
  }
  const struct {
    const char* time;
    const char* why;
  } refused[] = {
      {"1:32:01 XM", "which is not a time of day"},
      {"1:75 PM", "which is not a time of day"},
      {"noon", "which is not a time of day"},
      {"1.32.01 PM", "which is not a time of day"},
      {"7/7/2017", "which is not a time of day"},
      {"01:10:00 MEZ",
       "whose mark \"MEZ\" is not AM or PM: the clock may be of the morning or of "
       "the afternoon; write the time in 24-hour form (as 13:32:01) in that line"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.time);
    AlvExport e;
    e.time = c.time;
    const std::string source = folder.Write("time.asc", e.Text());
    const std::string out = folder.File("time.dlsdat");
    EXPECT_EQ(ImportALV(source, out), 0);
    EXPECT_EQ(LogLinesWith("line 3 holds \"" + std::string(c.time) + "\", " + c.why).size(), 1u)
        << LogText();
    EXPECT_FALSE(std::filesystem::exists(out));
    backend().ClearLog();
  }
}

// Every Mode line of the exports met, and the words of the same class: the
// first correlation column with the count rate MeanCR0 wherever that column
// holds the correlation; a channel's own column and count rate only where
// the first holds zeros and exactly one autocorrelation channel the mode
// names holds one; anything else refused in words that say what the export
// holds and how to convert it. The mode rule before refused the dual mode
// "A-CH0+1" ("names no correlator channel CH0 to CH3") and the ALV-5000's
// "FAST AUTO CH1", whose one column holds what it measured.
TEST_F(AlvExportTest, EachLayoutIsReadAsMeasuredOrRefusedInTrueWords) {
  struct Layout {
    const char* name;
    std::optional<std::string> mode;
    const char* columns;
    std::vector<double> meanCR;  // kHz
    double countRate;            // kHz, of the column read; 0 where refused
    std::string refusal;         // empty where read
    const char* first = "ALV-7004/USB";
  };
  const std::string twoColumns =
      "copy the lags (in microseconds) and the measured correlation "
      "into a two-column file and convert that with \"2 Column ASCII "
      "g(2)-1\"";
  const Layout layouts[] = {
      {"cross", "C-CH0/1+1/0", "MO", {152.07173, 85.06638, 0, 0}, 152.07173, ""},
      {"cross, blank", "C-CH0/1+1/0 ", "MO", {152.07173, 85.06638, 0, 0}, 152.07173, ""},
      {"cross a", "C-CH0/1a1/0 ", "MO", {96.1, 95.2, 0, 0}, 96.1, ""},
      {"channel 0", "A-CH0 ", "M000", {12.5, 0, 0, 0}, 12.5, ""},
      {"channel 0, one column", "A-CH0 ", "M", {12.5, 0, 0, 0}, 12.5, ""},
      {"channel 3", "A- A-CH3 ", "000M", {0, 0, 0, 27.70182}, 27.70182, ""},
      {"dual and cross",
       "A-CH0+1  C-CH0/1+1/0 ",
       "MOOO",
       {152.07173, 85.06638, 0, 0},
       152.07173,
       ""},
      {"input CH1, one column",
       "FAST AUTO CH1",
       "M",
       {96.01563, 0, 0, 0},
       96.01563,
       "",
       "ALV-5000/E-WIN Data"},
      {"dual auto", "DUAL AUTO CH0+CH1", "MO", {40.5, 38.25, 0, 0}, 40.5, ""},
      {"single cross", "SINGLE CROSS CH0,1", "MO", {40.5, 38.25, 0, 0}, 40.5, ""},
      {"single auto channel", "SINGLE AUTO CHANNEL 0", "M", {40.5, 0, 0, 0}, 40.5, ""},
      {"no mode line", std::nullopt, "M", {40.5, 0, 0, 0}, 40.5, ""},
      {"no channel the correlator has", "A-CH7 ", "M", {40.5, 0, 0, 0}, 40.5, ""},
      {"channel 1", "SINGLE AUTO CH1", "0M00", {0, 33.25, 0, 0}, 33.25, ""},
      {"channel 3 first", "A-CH3 A-CH0 ", "000M", {0, 0, 0, 27.70182}, 27.70182, ""},
      {"dual, one measured", "A-CH0+1 ", "0M", {0, 33.25, 0, 0}, 33.25, ""},
      {"zeros where the mode's channel stands",
       "A-CH0 ",
       "000M",
       {12.5, 0, 0, 27.7},
       0,
       "column 2, the first correlation after the lag, holds 0 on every line, and the mode \"A-CH0 "
       "\" on line 12 names no other autocorrelation channel CH1 to CH3: it holds no measurement "
       "this converter can take; " +
           twoColumns},
      {"the mode's channel's column missing",
       "A- A-CH3 ",
       "0",
       {0, 0, 0, 27.7},
       0,
       "column 2, the first correlation after the lag, holds 0 on every line; the mode \"A- A-CH3 "
       "\" on line 12 names CH3 (column 5), which the data lines do not hold: it holds no "
       "measurement this converter can take; " +
           twoColumns},
      {"two channels measured",
       "DUAL AUTO CH1+CH2",
       "0MO0",
       {0, 33.25, 30.0, 0},
       0,
       "column 2, the first correlation after the lag, holds 0 on every line, and the channels "
       "CH1 (column 3) and CH2 (column 4) that the mode \"DUAL AUTO CH1+CH2\" on line 12 names "
       "each hold a correlation: which one is the measurement the export does not tell"},
      {"cross of channels 1 and 2",
       "C-CH1/2 ",
       "0M",
       {0, 33.25, 30.0, 0},
       0,
       "the mode \"C-CH1/2 \" on line 12 names no other autocorrelation channel CH1 to CH3"},
      {"single cross of channels 1 and 2",
       "SINGLE CROSS CH1,2",
       "0M",
       {0, 33.25, 30.0, 0},
       0,
       "the mode \"SINGLE CROSS CH1,2\" on line 12 names no other autocorrelation channel"},
      {"no mode line, zeros",
       std::nullopt,
       "0M",
       {0, 33.25, 0, 0},
       0,
       "holds 0 on every line, and the export has no Mode line that names another channel"},
  };
  for (const char* eol : {"\r\n", "\n"}) {
    for (const Layout& c : layouts) {
      SCOPED_TRACE(std::string(c.name) + (eol[0] == '\r' ? ", CRLF" : ", LF"));
      AlvExport e;
      e.first = c.first;
      e.mode = c.mode;
      e.columns = c.columns;
      e.meanCR = c.meanCR;
      e.eol = eol;
      const std::string source = folder.Write("layout.asc", e.Text());
      const std::string out = folder.File("layout.dlsdat");
      std::filesystem::remove(out);
      if (!c.refusal.empty()) {
        EXPECT_EQ(ImportALV(source, out), 0);
        EXPECT_EQ(LogLinesWith(c.refusal).size(), 1u) << "expected: " << c.refusal << "\n"
                                                      << LogText();
        EXPECT_FALSE(std::filesystem::exists(out));
        backend().ClearLog();
        continue;
      }
      ASSERT_EQ(ImportALV(source, out), 1) << LogText();
      DlsRecord r;
      std::vector<double> lags, values;
      ReadBack(out, r, lags, values);
      ASSERT_EQ(values.size(), kMeasured.size());
      for (std::size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(values[k], kMeasured[k], 1e-6);
      EXPECT_NEAR(lags[0], 2.5e-8, 1e-13);
      EXPECT_FLOAT_EQ(r.DlsSetting3, static_cast<float>(c.countRate * 1000));
      EXPECT_TRUE(backend().Log().empty()) << LogText();
    }
  }
}

// An export of eight angles at once ("8 x AUTO, 100 ns STC", Angle(1) to
// Angle(8) in the header, a column each), and one with no laser wavelength
// or no scattering angle (an FCS export; either alone as much as both) is
// refused saying what the file is and lacks, nothing written.
TEST_F(AlvExportTest, WhatIsNoMeasurementOfOneAngleIsRefused) {
  struct Case {
    const char* name;
    AlvExport e;
    std::string named;
  };
  std::vector<Case> cases;
  {
    AlvExport e;
    e.mode = "8 x AUTO, 100 ns STC";
    e.columns = "MMMMMMMM";
    e.angles = 8;
    cases.push_back({"eight angles", e,
                     "the file is the export of 8 scattering angles measured at once "
                     "(\"Angle(1)\" on line 9), which this converter does not take"});
  }
  {
    AlvExport e;
    e.wavelength = 0;
    e.angle = 0;
    cases.push_back({"FCS", e,
                     "its wavelength is 0 nm (line 8) and its angle is 0 degrees (line 9), as in "
                     "a fluorescence correlation (FCS) export"});
  }
  {
    AlvExport e;
    e.wavelength = 0;
    cases.push_back({"no wavelength", e, "its wavelength is 0 nm (line 8), as in a fluorescence"});
  }
  {
    AlvExport e;
    e.angle = 0;
    cases.push_back({"no angle", e, "its angle is 0 degrees (line 9), as in a fluorescence"});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.e.Text();
    const std::string source = folder.Write("bad.asc", text);
    const std::string out = folder.File("bad.dlsdat");
    EXPECT_EQ(ImportALV(source, out), 0);
    EXPECT_EQ(LogLinesWith("could not convert " + source + ":").size(), 1u);
    EXPECT_EQ(LogLinesWith(c.named).size(), 1u) << "expected: " << c.named << "\n" << LogText();
    EXPECT_FALSE(std::filesystem::exists(out));
    backend().ClearLog();
  }
}

// A file that lacks a part of an export (cut short, or written by another
// program) is refused naming the part, and says how to convert it instead.
TEST_F(AlvExportTest, AnExportMissingAPartIsRefusedWithWhatToDoInstead) {
  const std::string whole = AlvExport{}.Text();
  const auto without = [&](const std::string& part) {
    std::string t = whole;
    t.erase(t.find(part), part.size());
    return t;
  };
  const std::string block = whole.substr(whole.find("\"Correlation\""));
  const struct {
    const char* name;
    std::string text;
    std::string named;
  } cases[] = {
      {"no time", without("Time :\t\"1:32:01 PM\"\r\n"), "no \"Time\""},
      {"no viscosity", without("Viscosity"), "no value for \"Viscosity \""},
      {"no count rate", without("MeanCR3"), "no value for \"MeanCR3 \""},
      {"no correlation block", whole.substr(0, whole.find("\"Correlation\"")),
       "no \"Correlation\" data block"},
      {"cut inside a line", whole.substr(0, whole.find("\"Correlation\"") + 40),
       "the data block ends inside a line"},
      {"no pairs", without(block.substr(15, block.find("\r\n\r\n") - 15)),
       "no lag and correlation pairs were found"},
  };
  const std::string remedy =
      ": the file is no whole export of one measurement; export it again from the correlator's "
      "software, or copy the lags (in microseconds) and the measured correlation into a "
      "two-column file and convert that with \"2 Column ASCII g(2)-1\"";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.Write("cut.asc", c.text);
    const std::string out = folder.File("cut.dlsdat");
    EXPECT_EQ(ImportALV(source, out), 0);
    EXPECT_EQ(LogLinesWith(c.named + remedy).size(), 1u) << LogText();
    EXPECT_FALSE(std::filesystem::exists(out));
    backend().ClearLog();
  }
}

// A correlation without a decay (the solvent alone) is read as measured.
TEST_F(AlvExportTest, FlatCorrelationIsReadAsMeasured) {
  AlvExport flat;
  flat.correlation = {0.0021, 0.0019, 0.0020, 0.0022, 0.0018, 0.0020};
  const std::string out = folder.File("flat.dlsdat");
  ASSERT_EQ(ImportALV(folder.Write("flat.asc", flat.Text()), out), 1);
  DlsRecord r;
  std::vector<double> lags, values;
  ReadBack(out, r, lags, values);
  EXPECT_NEAR(values[3], 0.0022, 1e-9);
}

// A sound conversion whose correlation rises above 1 at its first lag is
// told as what it is: the file written, where the values stand, with a
// warning; it was an error box captioned "Error" that named no file and no
// fault.
TEST_F(AlvExportTest, ValuesAboveOneAfterAConversionAreAWarningThatSaysWhere) {
  AlvExport e;
  e.correlation = {1.02, 0.6, 0.4, 0.2, 0.1, 0.05};
  const std::string out = folder.File("above.dlsdat");
  ASSERT_EQ(ImportALV(folder.Write("above.asc", e.Text()), out), 1);
  ASSERT_EQ(backend().Log().size(), 1u);
  EXPECT_EQ(LogLinesWith("box [DLS DATA WRITTEN] (warning) " + out +
                         " is written, and 1 of its 6 correlation values lie above 1 (the "
                         "largest, 1.02, at the lag 2.5e-08 s)")
                .size(),
            1u)
      << LogText();
}

}  // namespace
