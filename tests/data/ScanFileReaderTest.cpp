// Reading scan files: instrument files as they come, the header and
// description values, the number of points a file yields, and the load-time
// treatments (averaging, spikes, electrophoresis, fixed columns).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <sys/stat.h>

#include "DataTestSupport.h"
#include "data/ScanFileText.h"

namespace {

std::string Fixture(const std::string& name) {
  return (TestDataFolder() / "scans" / name).string();
}

class ScanFileReaderTest : public DataTest {};

struct InstrumentFile {
  const char* file;
  char type;
  int points;
  float firstRadius, firstSignal, lastRadius, lastSignal;
  bool thirdKept;
  bool absorbance, interference, intensity, fluorescence;
};

TEST_F(ScanFileReaderTest, ReadsInstrumentFilesAsTheyCome) {
  const InstrumentFile files[] = {
      {"velocity_step_crlf.RA1", 'R', 40, 5.9012f, 0.08954f, 6.0170f, 0.74575f, true, true, false,
       false, false},
      {"interference_two_columns.IP2", 'P', 30, 5.85f, 0.100504f, 5.87059f, 7.35050f, false, false,
       true, false, false},
      {"wavelength_type.RA3", 'W', 12, 6.0f, 0.3f, 6.011f, 0.41f, true, true, false, false, false},
      {"fluorescence.FI1", 'F', 20, 6.1f, 3000.0f, 6.138f, 3190.0f, true, true, false, false, true},
      {"intensity.RI1", 'I', 25, 5.95f, 1000.0f, 5.998f, 1120.0f, true, false, false, true, false},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    ScanReaderOptions = ScanReaderOptionsRecord{};
    const ReadScan s = ReadScanAt(Fixture(f.file));
    ASSERT_EQ(s.result, 1) << ScanFileProblem();
    EXPECT_EQ(s.header.DataType, f.type);
    ASSERT_EQ(s.count, f.points);
    EXPECT_EQ(s.header.PointCount, f.points);
    EXPECT_EQ(s.radius.size(), f.points);
    EXPECT_FLOAT_EQ(s.radius[1], f.firstRadius);
    EXPECT_FLOAT_EQ(s.signal[1], f.firstSignal);
    EXPECT_FLOAT_EQ(s.radius[f.points], f.lastRadius);
    EXPECT_NEAR(s.signal[f.points], f.lastSignal, 1e-4f * std::fabs(f.lastSignal));
    EXPECT_EQ(s.third.size(), f.thirdKept ? f.points : 0);
    for (int k = 2; k <= s.count; ++k) EXPECT_GT(s.radius[k], s.radius[k - 1]) << k;
    EXPECT_EQ(ScanReaderOptions.AbsorbanceData, f.absorbance);
    EXPECT_EQ(ScanReaderOptions.InterferenceData, f.interference);
    EXPECT_EQ(ScanReaderOptions.IntensityData, f.intensity);
    EXPECT_EQ(ScanReaderOptions.FluorescenceData, f.fluorescence);
    EXPECT_EQ(s.header.FileTimesValid, 1);
  }
}

TEST_F(ScanFileReaderTest, HeaderValuesAndRampEstimate) {
  const ReadScan s = ReadScanAt(Fixture("velocity_step_crlf.RA1"));
  ASSERT_EQ(s.result, 1);
  const ScanHeader& h = s.header;
  EXPECT_EQ(h.Description, "Lysozyme 0.5 mg/ml cell 1 run 0412");
  EXPECT_EQ(h.Cell, 1);
  EXPECT_FLOAT_EQ(h.Temperature, 20.0f);
  EXPECT_FLOAT_EQ(h.Rpm, 50000.0f);
  EXPECT_DOUBLE_EQ(h.Time, 1200.0);
  EXPECT_DOUBLE_EQ(h.RecordedTime, 1200.0);
  EXPECT_DOUBLE_EQ(h.StampCorrectedTime, 1200.0);
  EXPECT_DOUBLE_EQ(h.Omega2t, 3.2e10);
  EXPECT_FLOAT_EQ(h.Wavelength, 280.0f);
  EXPECT_EQ(h.ColumnCode, 2);
  EXPECT_FALSE(h.TimeStampChecked);
  // 1.5 (t - omega^2 t / omega^2) of a linear ramp from rest.
  EXPECT_NEAR(h.RampDuration, 49.17, 0.01);
  EXPECT_NEAR(h.RampAcceleration, 1016.9, 0.1);

  const std::string late = scratch.Write(
      "late.RA1", ScanText("x", "R 1 20.0 50000 1200 3.3000E+10 280 2", DataLines({0.1, 0.2})));
  EXPECT_DOUBLE_EQ(ReadScanAt(late).header.RampAcceleration, 1e6);
  const std::string fw = Fixture("wavelength_type.RA3");
  EXPECT_FLOAT_EQ(ReadScanAt(fw).header.Wavelength, 230.5f);
}

TEST_F(ScanFileReaderTest, CrlfAndLfLineEndsReadAlike) {
  std::string text = ReadWholeFile(Fixture("velocity_step_crlf.RA1"));
  std::string lf;
  for (char c : text)
    if (c != '\r') lf.push_back(c);
  const ReadScan a = ReadScanAt(Fixture("velocity_step_crlf.RA1"));
  const ReadScan b = ReadScanAt(scratch.Write("lf.RA1", lf));
  ASSERT_EQ(a.count, b.count);
  EXPECT_EQ(a.header.Description, b.header.Description);
  for (int k = 1; k <= a.count; ++k) {
    EXPECT_EQ(a.radius[k], b.radius[k]);
    EXPECT_EQ(a.signal[k], b.signal[k]);
    EXPECT_EQ(a.third[k], b.third[k]);
  }
}

// A file larger than any read block reads whole, CRLF line ends and all.
TEST_F(ScanFileReaderTest, LongCrlfFileReadsWhole) {
  std::string text = "long run\r\nR 1 20.0 50000 1200 3.2000E+10 280 2\r\n";
  const int n = 6000;
  char line[100];
  for (int k = 0; k < n; ++k) {
    std::snprintf(line, sizeof line, "%.4f %.5E %.5E\r\n", 5.8 + 0.0002 * k, 0.0001 * k, 0.004);
    text += line;
  }
  ASSERT_GT(text.size(), 150000u);
  const ReadScan s = ReadScanAt(scratch.Write("long.RA1", text));
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.count, n);
  EXPECT_NEAR(s.radius[n], 5.8f + 0.0002f * (n - 1), 1e-4f);
  EXPECT_NEAR(s.signal[n], 0.0001f * (n - 1), 1e-5f);
  EXPECT_FLOAT_EQ(s.third[n], 0.004f);
}

// Every value of the header line and the numbers of the description's tags
// are read whole: damaged at one character, each was read by its leading
// number ("1,800" as a time of 1 s) or a short header took the first data
// word. Each is refused naming the line and the word.
TEST_F(ScanFileReaderTest, HeaderAndDescriptionNumbersAreReadWholeOrRefused) {
  const std::vector<std::string> data = DataLines({0.1, 0.2});
  const struct Case {
    std::string description, header;
    std::string problem;
  } cases[] = {
      {"d", "R 1x 20.0 50000 1800 4.9348e+10 280 2", "holds \"1x\" as its cell"},
      {"d", "R 1 20.0C 50000 1800 4.9348e+10 280 2", "holds \"20.0C\" as its temperature"},
      {"d", "R 1 20.0 50,000 1800 4.9348e+10 280 2", "holds \"50,000\" as its rotor speed"},
      {"d", "R 1 20.0 50000x 1800 4.9348e+10 280 2", "holds \"50000x\" as its rotor speed"},
      {"d", "R 1 20.0 50000 1,800 4.9348e+10 280 2", "holds \"1,800\" as its time"},
      {"d", "R 1 20.0 50000 1800x 4.9348e+10 280 2", "holds \"1800x\" as its time"},
      {"d", "R 1 20.0 50000 1800 4,9348e+10 280 2", "holds \"4,9348e+10\" as its w^2t"},
      {"d", "R 1 20.0 50000 1800 4.9348e+10 28O 2", "holds \"28O\" as its wavelength"},
      {"d", "R 1 20.0 50000 1800 4.9348e+10 280 2;", "holds \"2;\" as its column code"},
      {"d", "R 1 20.0 50000 1800 4.9348e+10 280", "its column code is missing"},
      {"cell 1 6.05x - meniscus", "R 1 20.0 50000 1800 4.9348e+10 280 2",
       "the meniscus written before \" - meniscus\" on line 1 is \"6.05x\""},
      {"GFP Voltage: 600,5 Gain: 4 Range: 2", "F 1 20.0 45000 900 1.7500E+10 488 1",
       "gives the voltage \"600,5\", which is not a decimal number"},
      {"GFP Voltage: 600.5 Gain: 4x Range: 2", "F 1 20.0 45000 900 1.7500E+10 488 1",
       "gives the gain \"4x\", which is not a whole number"},
      {"GFP Voltage: 600.5 Gain: 4 Range: 2.5", "F 1 20.0 45000 900 1.7500E+10 488 1",
       "gives the range \"2.5\", which is not a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const ReadScan s = ReadScanAt(scratch.Write("h.RA1", ScanText(c.description, c.header, data)));
    EXPECT_EQ(s.result, 0);
    EXPECT_NE(ScanFileProblem().find(c.problem), std::string::npos) << ScanFileProblem();
    if (c.description == "d") {
      EXPECT_EQ(ScanFileProblem().rfind("the header line 2 (\"" + c.header + "\") ", 0), 0u)
          << ScanFileProblem();
    }
  }
  // The sound header reads, its words in every lab form.
  const ReadScan s = ReadScanAt(
      scratch.Write("h.RA1", ScanText("d", "R  +1 20. 5e4\t1800.0 4.9348E+10 280.0 2 ", data)));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.header.Cell, 1);
  EXPECT_FLOAT_EQ(s.header.Rpm, 50000.0f);
  EXPECT_DOUBLE_EQ(s.header.Time, 1800.0);
  EXPECT_EQ(s.header.ColumnCode, 2);
  EXPECT_EQ(s.count, 2);
}

// Every field of the header record that a file's words give is a finite
// value in its range, or the scan is refused naming the line, the word and
// that field: "1e999" as a wavelength or cell was kept as infinity or the
// int's end, and as a w^2t it was refused naming the time, speed or
// temperature instead.
TEST_F(ScanFileReaderTest, EveryHeaderFieldIsFiniteAndInItsRangeOrRefusedNamingIt) {
  const std::vector<std::string> data = DataLines({0.1, 0.2});
  struct Field {
    const char* name;
    const char* description;  // the line 1 the field is read with
    const char* header;       // its header line, with "%" in the field's place
    bool electrophoresis;
    const char* edge;                 // a value at an end of its range, which reads
    std::vector<const char*> beyond;  // words just beyond its range
  };
  const Field fields[] = {
      {"cell", "d", "R % 20.0 50000 1800 4.9348e+10 280 2", false, "99", {"-1", "100", "2.5"}},
      {"temperature", "d", "R 1 % 50000 1800 4.9348e+10 280 2", false, "-100", {"-101", "201"}},
      {"rotor speed",
       "d",
       "R 1 20.0 % 1800 4.9348e+10 280 2",
       false,
       "200000",
       {"-1", "200001", "2.5", "50000.7"}},
      {"time", "d", "R 1 20.0 50000 % 4.9348e+10 280 2", false, "1e8", {"-5", "1.1e8"}},
      {"w^2t", "d", "R 1 20.0 50000 1800 % 280 2", false, "1e20", {"-1", "2e20"}},
      {"wavelength", "d", "R 1 20.0 50000 1800 4.9348e+10 % 2", false, "1e5", {"-280", "1e6"}},
      {"column code",
       "d",
       "R 1 20.0 50000 1800 4.9348e+10 280 %",
       false,
       "99.0",
       {"-1", "100", "2.5"}},
      {"time", "e", "R 7 % 500 1", true, "-1e8", {"-1.1e8", "1.1e8"}},
      {"wavelength", "e", "R 7 35.5 % 1", true, "0", {"-1", "1e6"}},
      {"column code", "e", "R 7 35.5 500 %", true, "99", {"-1", "1.5"}},
      {"the voltage",
       "GFP Voltage: % Gain: 4 Range: 2",
       "F 1 20.0 45000 900 1.75E+10 488 1",
       false,
       "1e5",
       {"-1", "2e5"}},
      {"the gain",
       "GFP Voltage: 600 Gain: % Range: 2",
       "F 1 20.0 45000 900 1.75E+10 488 1",
       false,
       "1e6",
       {"-1", "2e6"}},
      {"the range",
       "GFP Voltage: 600 Gain: 4 Range: %",
       "F 1 20.0 45000 900 1.75E+10 488 1",
       false,
       "1000000",
       {"-1", "2e6"}},
  };
  const auto put = [](std::string text, const std::string& word) {
    const std::size_t at = text.find('%');
    return at == std::string::npos ? text : text.replace(at, 1, word);
  };
  for (const Field& f : fields) {
    ScanReaderOptions.ElectrophoresisDataMode = f.electrophoresis;
    std::vector<std::string> words = {"1e999", "-1e999", "nan", "inf", "-inf", "1e99999999999"};
    words.insert(words.end(), f.beyond.begin(), f.beyond.end());
    for (const std::string& word : words) {
      SCOPED_TRACE(std::string(f.name) + " " + word);
      const std::string description = put(f.description, word), header = put(f.header, word);
      const ReadScan s = ReadScanAt(scratch.Write("h.RA1", ScanText(description, header, data)));
      EXPECT_EQ(s.result, 0);
      const std::string& problem = ScanFileProblem();
      const bool inDescription = header.find(word) == std::string::npos;
      const std::string named = inDescription
                                    ? "the description on line 1 gives " + std::string(f.name) +
                                          " \"" + word + "\", which "
                                    : "the header line 2 (\"" + header + "\") holds \"" + word +
                                          "\" as its " + f.name + ", which ";
      EXPECT_EQ(problem.rfind(named, 0), 0u) << problem;
    }
    // The ends of the range are values a scan may hold.
    const ReadScan s = ReadScanAt(
        scratch.Write("h.RA1", ScanText(put(f.description, f.edge), put(f.header, f.edge), data)));
    EXPECT_EQ(s.result, 1) << f.name << " " << f.edge << ": " << ScanFileProblem();
  }
  // The meniscus before its tag on line 1; a word that does not begin as a
  // number ("nan", "inf") is the description's own text there.
  ScanReaderOptions.ElectrophoresisDataMode = false;
  const std::string header = "R 1 20.0 50000 1800 4.9348e+10 280 2";
  for (const std::string word : {"1e999", "-1e999", "-inf", "1e99999999999", "-1", "101"}) {
    SCOPED_TRACE("meniscus " + word);
    EXPECT_EQ(
        ReadScanAt(scratch.Write("h.RA1", ScanText("c " + word + " - meniscus", header, data)))
            .result,
        0);
    EXPECT_EQ(
        ScanFileProblem().rfind(
            "the meniscus written before \" - meniscus\" on line 1 is \"" + word + "\", which ", 0),
        0u)
        << ScanFileProblem();
  }
  const ReadScan s = ReadScanAt(scratch.Write("h.RA1", ScanText("c 100 - meniscus", header, data)));
  ASSERT_EQ(s.result, 1) << ScanFileProblem();
  EXPECT_EQ(s.header.FileMeniscus, 100.0f);
}

// Data words are read whole: the lab forms give their values, a damaged
// word none (it read as its leading number or as 0).
TEST_F(ScanFileReaderTest, DataWordsAreWholeDecimalNumbers) {
  const struct {
    const char* word;
    double value;
  } numbers[] = {{"6.52", 6.52},
                 {"+1.5", 1.5},
                 {"-2.5e-3", -2.5e-3},
                 {"1.00504E-0001", 0.100504},
                 {".5", 0.5},
                 {"5.", 5.0},
                 {"-.5E+1", -5.0},
                 {"007", 7.0},
                 {"0", 0.0},
                 {"1e400", HUGE_VAL},
                 {"-1e400", -HUGE_VAL},
                 {"1e-400", 0.0},
                 {"0.0000000001e-330", 0.0},
                 {"1000000000e300", HUGE_VAL}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.word);
    double value = -123.0;
    ASSERT_TRUE(DecimalWordValue(n.word, value));
    EXPECT_EQ(value, n.value);
  }
  for (const char* word :
       {"",        "abc",  "--1.1", "1.15926x", "1.15926e-", "1.15926e", "1.1.5926", "1,15926",
        "0x1.2p0", "0x10", "inf",   "-inf",     "nan",       "+",        "-",        ".",
        "e5",      "+-1",  "1e5.5", "1e+-5",    "5abc",      " 5"}) {
    SCOPED_TRACE(word);
    double value = -123.0;
    EXPECT_FALSE(DecimalWordValue(word, value));
    EXPECT_EQ(value, -123.0);
  }
}

// Every refusal of a word of the header or the data names its line, the
// word and the value it stands as; a line short of a value names the value
// missing where the words tell which. A radius of 1e999 was refused as
// "could not read the line", a short data line without its line, a speed of
// 50000.7 ran as 50000, and a header without its temperature was refused as
// holding its speed "as its temperature".
TEST_F(ScanFileReaderTest, WordsReadInPartAreRefusedNamingLineWordAndValue) {
  const std::string r = "R 1 20.0 50000 1800 4.9348e+10 280 2";
  const std::string p = "P 1 20.0 50000 1800 4.9348e+10 675 0";
  const std::string fields =
      "values of a header (cell, temperature, rotor speed, time, w^2t, wavelength, column code): ";
  const struct Case {
    std::string header, data;
    std::string problem;  // the whole message, or its start where it ends in "..."
  } cases[] = {
      {r, "6.0 0.1 0.01\n1e999 0.2 0.01\n6.2 0.3 0.01\n",
       "line 4 (\"1e999 0.2 0.01\") holds \"1e999\" as its radius, which lies beyond the range of "
       "the values held (about 3.4e38 in size): the line is damaged"},
      {r, "-1e999 0.1 0.01\n6.1 0.2 0.01\n",
       "line 3 (\"-1e999 0.1 0.01\") holds \"-1e999\" as its radius, which lies beyond ..."},
      {r, "6.0 0.1 0.01\n6.1 1e60 0.01\n",
       "line 4 (\"6.1 1e60 0.01\") holds \"1e60\" as its signal, ..."},
      {r, "6.0 0.1 0.01\n6.1 0.2 -1e39\n",
       "line 4 (\"6.1 0.2 -1e39\") holds \"-1e39\" as its third value, which lies beyond ..."},
      {r, "6.0 0.1 0.01\n6.1 abc 0.01\n",
       "line 4 (\"6.1 abc 0.01\") holds \"abc\" as its signal, which is not a decimal number"},
      {r, "6.0 0.1 0.01\n6.1 0.2\n6.2 0.3 0.01\n6.3 0.4 0.01\n",
       "line 4 (\"6.1 0.2\") holds 2 of the 3 values of a data line of this scan (radius, signal, "
       "third value): its third value is missing, and every later value would be read one "
       "column off"},
      {p, "6.0 0.1\n6.1\n6.2 0.3\n6.3 0.4\n",
       "line 4 (\"6.1\") holds 1 of the 2 values of a data line of this scan (radius, signal): its "
       "signal is missing, ..."},
      {"R 1 20.0 50000.7 1800 4.9348e+10 280 2", "6.0 0.1 0.01\n",
       "the header line 2 (\"R 1 20.0 50000.7 1800 4.9348e+10 280 2\") holds \"50000.7\" as its "
       "rotor speed, which is not a whole number"},
      {"R 1 20.0 2.5 1800 4.9348e+10 280 2", "6.0 0.1 0.01\n",
       "the header line 2 (\"R 1 20.0 2.5 1800 4.9348e+10 280 2\") holds \"2.5\" as its rotor "
       "speed, which is not a whole number"},
      {"R 1 20.0 50000 1800 4.9348e+10 280", "6.0 0.1 0.01\n",
       "the header line 2 (\"R 1 20.0 50000 1800 4.9348e+10 280\") holds 6 of the 7 " + fields +
           "its column code is missing"},
      // Where the words stand as more than one reading, each is named: a
      // cell of 1 is a temperature too.
      {"R 1 50000 1800 4.9348e+10 280 2", "6.0 0.1 0.01\n",
       "the header line 2 (\"R 1 50000 1800 4.9348e+10 280 2\") holds 6 of the 7 " + fields +
           "its cell or its temperature is missing"},
      {"R 1 20.0 50000 1800 280 2", "6.0 0.1 0.01\n",
       "the header line 2 (\"R 1 20.0 50000 1800 280 2\") holds 6 of the 7 " + fields +
           "one of them is missing"},
      {"R 1 20.0 50000 1800", "6.0 0.1 0.01\n",
       "the header line 2 (\"R 1 20.0 50000 1800\") holds 4 of the 7 " + fields +
           "3 of them are missing"},
      {"R 1 20.0x 50000 1800 280 2", "6.0 0.1 0.01\n",
       "the header line 2 (\"R 1 20.0x 50000 1800 280 2\") holds 6 of the 7 " + fields +
           "one of them is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + " | " + c.data);
    const ReadScan s =
        ReadScanAt(scratch.Write("w.RA1", "d\n" + c.header + "\n" + c.data), 0.0f, false);
    EXPECT_EQ(s.result, 0);
    const std::string& problem = ScanFileProblem();
    if (c.problem.ends_with("...")) {
      const std::string start = c.problem.substr(0, c.problem.size() - 3);
      EXPECT_EQ(problem.substr(0, start.size()), start) << problem;
    } else {
      EXPECT_EQ(problem, c.problem);
    }
  }
  // A whole speed in the forms real headers write it still reads.
  for (const char* speed : {"50000", "50000.0", "5e4", "+50000"}) {
    SCOPED_TRACE(speed);
    const ReadScan s = ReadScanAt(scratch.Write(
        "w.RA1", "d\nR 1 20.0 " + std::string(speed) + " 1800 4.9348e+10 280 2\n6.0 0.1 0.01\n"));
    ASSERT_EQ(s.result, 1) << ScanFileProblem();
    EXPECT_EQ(s.header.Rpm, 50000.0f);
  }
}

struct DescriptionCase {
  const char* line;
  const char* description;
  bool stamp;
  float meniscus;
};

TEST_F(ScanFileReaderTest, DescriptionFilterStampAndMeniscusTags) {
  const DescriptionCase cases[] = {
      {"run 7 (cell 2)", "run 7 ", false, 0.0f},
      {"[T OK]lysozyme", "[T OK]lysozyme", true, 0.0f},
      {"[TIMESTAMP CORRECTED 12.500000] BSA", "[TIMESTAMP CORRECTED 12.500000] BSA", true, 0.0f},
      {"C:\\data\\run_1 #2, 20 C: ok.", "C:\\data\\run_1 #2, 20 C: ok.", false, 0.0f},
      {"cell 1 6.0523 - meniscus", "cell 1 6.0523 - meniscus", false, 6.0523f},
      {"x  6.05 - meniscus", "x  6.05 - meniscus", false, 6.05f},
      {"7.00523 - meniscus", "7.00523 - meniscus", false, 7.00523f},
      {"a word - meniscus", "a word - meniscus", false, 0.0f},
      {"ab 6.052 - meniscus (fitted)", "ab 6.052 - meniscus ", false, 6.052f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ReadScan s = ReadScanAt(scratch.Write(
        "d.RA1", ScanText(c.line, "R 1 20.0 3000 100 1.0E+07 280 2", DataLines({0.1, 0.2}))));
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.header.Description, c.description);
    EXPECT_EQ(s.header.TimeStampChecked, c.stamp);
    EXPECT_EQ(s.stamp, c.stamp);
    EXPECT_NEAR(s.header.FileMeniscus, c.meniscus, 1e-6f);
  }
  const ReadScan longLine = ReadScanAt(scratch.Write(
      "l.RA1",
      ScanText(std::string(150, 'a'), "R 1 20.0 3000 100 1.0E+07 280 2", DataLines({0.1}))));
  EXPECT_EQ(longLine.header.Description, std::string(99, 'a'));
}

// Each case: the text after the description and header line, and the
// points it holds. A file keeps exactly the data lines it holds.
struct CountCase {
  const char* name;
  const char* header;
  const char* data;
  int points;
};

TEST_F(ScanFileReaderTest, EveryDataLineBecomesOnePointAndNothingElseDoes) {
  const char* r = "R 1 20.0 3000 100 1.0E+07 280 2";
  const char* p = "P 1 20.0 3000 100 1.0E+07 675 0";
  const char* i = "I 1 20.0 3000 100 1.0E+07 280 2";
  const CountCase cases[] = {
      {"all lines ended", r, "6.0 0.1 0.01\n6.1 0.2 0.01\n6.2 0.3 0.01\n", 3},
      {"last line without line end", r, "6.0 0.1 0.01\n6.1 0.2 0.01\n6.2 0.3 0.01", 3},
      {"ended by a 0 line", r, "6.0 0.1 0.01\n6.1 0.2 0.01\n6.2 0.3 0.01\n0\n", 3},
      {"0 line followed by more 0 lines and blanks", r,
       "6.0 0.1 0.01\n6.1 0.2 0.01\n6.2 0.3 0.01\n0\n0 0 0\n\n", 3},
      {"blank lines at the end, absorbance", r, "6.0 0.1 0.01\n6.1 0.2 0.01\n6.2 0.3 0.01\n\n\n",
       3},
      {"blank lines at the end, interference", p, "6.0 0.1\n6.1 0.2\n6.2 0.3\n\n  \n", 3},
      {"blank lines at the end, three columns kept", i, "6.0 100 90\n6.1 200 90\n6.2 300 90\n\n\n",
       3},
      {"blank line inside the data", r, "6.0 0.1 0.01\n\n6.1 0.2 0.01\n6.2 0.3 0.01\n", 3},
      {"truncated last line", r, "6.0 0.1 0.01\n6.1 0.2 0.01\n6.2 0.3", 2},
      {"single point", r, "6.0 0.1 0.01\n", 1},
      // Words beyond a point's columns are dropped with their line.
      {"interference with a third column", p, "6.0 0.1 0.01\n6.1 0.2 0.01\n6.2 0.3 0.01\n", 3},
      {"absorbance with a fourth column", r, "6.0 0.1 0.01 9\n6.1 0.2 0.01 9\n6.2 0.3 0.01 9\n", 3},
      {"header with an extra value", "R 1 20.0 3000 100 1.0E+07 280 2 77",
       "6.0 0.1 0.01\n6.1 0.2 0.01\n6.2 0.3 0.01\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("desc\n") + c.header + "\n" + c.data;
    const ReadScan s = ReadScanAt(scratch.Write("c.RA1", text));
    ASSERT_EQ(s.result, 1);
    ASSERT_EQ(s.count, c.points);
    for (int k = 1; k <= s.count; ++k) {
      EXPECT_NEAR(s.radius[k], 6.0f + 0.1f * static_cast<float>(k - 1), 1e-5f);
      EXPECT_NE(s.signal[k], 0.0f);
    }
  }
  // A 0 line with data after it is no end of the data but a damaged line:
  // the lines after it were dropped without a word.
  const ReadScan cut = ReadScanAt(scratch.Write(
      "c.RA1", std::string("desc\n") + r + "\n6.0 0.1 0.01\n6.1 0.2 0.01\n0\n6.2 0.3 0.01\n"));
  EXPECT_EQ(cut.result, 0);
  EXPECT_EQ(ScanFileProblem(),
            "line 5 (\"0\") begins with 0, which ends a scan's data, but line 6 (\"6.2 0.3 0.01\") "
            "after it holds data: the data end only at the scan's last lines, and the line is "
            "damaged");
}

TEST_F(ScanFileReaderTest, ThirdColumnKeptOnlyWhenAskedAndPresent) {
  const std::string code2 = scratch.Write("a.RA1", ScanText("d", "R 1 20.0 3000 100 1.0E+07 280 2",
                                                            DataLines({0.1, 0.2}, 6.0, 0.1, 0.5)));
  const std::string code1 = scratch.Write("b.RA1", ScanText("d", "R 1 20.0 3000 100 1.0E+07 280 1",
                                                            DataLines({0.1, 0.2}, 6.0, 0.1, 0.5)));
  EXPECT_EQ(ReadScanAt(code2).third.size(), 2);
  EXPECT_FLOAT_EQ(ReadScanAt(code2).third[2], 0.5f);
  EXPECT_EQ(ReadScanAt(code1).third.size(), 0);
  EXPECT_EQ(ReadScanAt(code2, 0.0f, false).count, 2);
  // The caller's array stays as it was when no third column is kept.
  ReadScan s;
  s.third.Resize(1, 5);
  s.third[3] = 42.0f;
  ASSERT_EQ(ReadScanFile(code1, &s.header, &s.count, &s.radius, &s.signal, &s.third, nullptr, 0.0f),
            1);
  EXPECT_EQ(s.third.size(), 5);
  EXPECT_EQ(s.third[3], 42.0f);

  // Kinds whose three columns are always read (intensity, fluorescence,
  // electrophoresis) need no third output either: the column is dropped.
  for (const char* file : {"intensity.RI1", "fluorescence.FI1"}) {
    SCOPED_TRACE(file);
    const ReadScan t = ReadScanAt(Fixture(file), 0.0f, false);
    ASSERT_EQ(t.result, 1);
    EXPECT_EQ(t.count, t.header.DataType == 'I' ? 25 : 20);
    EXPECT_EQ(t.third.size(), 0);
  }
  ScanReaderOptions.ElectrophoresisDataMode = true;
  const ReadScan e = ReadScanAt(
      scratch.Write("e.RA1", "electrophoresis\nR 7 35.5 500 1 0\n0.10 10 0\n0.20 1000 0\n"), 0.0f,
      false);
  ASSERT_EQ(e.result, 1);
  EXPECT_FLOAT_EQ(e.signal[1], 2.0f);
}

TEST_F(ScanFileReaderTest, AveragingMergesGroupsAndKeepsTheLastOne) {
  std::vector<double> signals;
  for (int k = 0; k < 9; ++k) signals.push_back(0.1 * (k + 1));
  const std::string path = scratch.Write(
      "avg.RA1", ScanText("d", "R 1 20.0 3000 100 1.0E+07 280 2", DataLines(signals)));
  const ReadScan s = ReadScanAt(path, 0.003f);
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.count, 3);
  for (int g = 1; g <= 3; ++g) {
    EXPECT_NEAR(s.radius[g], 6.001f + 0.003f * static_cast<float>(g - 1), 1e-5f);
    EXPECT_NEAR(s.signal[g], 0.2f + 0.3f * static_cast<float>(g - 1), 1e-5f);
    EXPECT_NEAR(s.third[g], 0.01f, 1e-6f);
  }
  // A last group of one point is kept too.
  signals.push_back(1.0);
  const ReadScan t = ReadScanAt(
      scratch.Write("avg10.RA1",
                    ScanText("d", "R 1 20.0 3000 100 1.0E+07 280 2", DataLines(signals))),
      0.003f);
  ASSERT_EQ(t.count, 4);
  EXPECT_NEAR(t.radius[4], 6.009f, 1e-5f);
  EXPECT_NEAR(t.signal[4], 1.0f, 1e-6f);
}

struct SpikeCase {
  const char* name;
  const char* header;
  std::vector<double> signals;
  std::vector<double> kept;
};

TEST_F(ScanFileReaderTest, IsolatedSpikesAreRemoved) {
  const char* r = "R 1 20.0 3000 100 1.0E+07 280 2";
  const char* p = "P 1 20.0 3000 100 1.0E+07 675 0";
  const char* f = "F 1 20.0 3000 100 1.0E+07 488 1";
  const SpikeCase cases[] = {
      {"isolated spike", r, {0.1, 0.1, 0.9, 0.1}, {0.1, 0.1, 0.1}},
      {"two neighbouring high points", r, {0.1, 0.1, 0.9, 0.9, 0.1}, {0.1, 0.1, 0.9, 0.9, 0.1}},
      // Each of the three middle points lies off the line through its
      // neighbours, but none alone: a feature of the scan.
      {"points off their lines side by side",
       r,
       {0.1, 0.1, 0.1, 0.9, 0.1, 0.9, 0.1, 0.1},
       {0.1, 0.1, 0.1, 0.9, 0.1, 0.9, 0.1, 0.1}},
      {"spike in the first point", r, {0.9, 0.1, 0.1, 0.1}, {0.9, 0.1, 0.1, 0.1}},
      {"spike in the second point", r, {0.1, 0.9, 0.1, 0.1}, {0.1, 0.9, 0.1, 0.1}},
      {"last point has one real neighbour only", r, {0.1, 0.2, 0.5, 1.0}, {0.1, 0.2, 0.5, 1.0}},
      {"negative spike", r, {0.5, 0.5, 0.5, -0.2, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5, 0.5}},
      {"interference data are not tested", p, {0.1, 0.1, 0.9, 0.1}, {0.1, 0.1, 0.9, 0.1}},
      {"fluorescence level", f, {100, 100, 350, 100, 150, 100}, {100, 100, 100, 150, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = DataLines(c.signals);
    // Interference files have two columns.
    if (c.header[0] == 'P')
      for (auto& l : lines) l = l.substr(0, l.rfind(' '));
    const ReadScan s = ReadScanAt(scratch.Write("s.RA1", ScanText("d", c.header, lines)));
    ASSERT_EQ(s.result, 1);
    ASSERT_EQ(s.count, static_cast<int>(c.kept.size()));
    for (int k = 1; k <= s.count; ++k)
      EXPECT_NEAR(s.signal[k], c.kept[static_cast<std::size_t>(k - 1)], 1e-5) << k;
  }
  ScanReaderOptions.SpikeFilterOn = false;
  const ReadScan off =
      ReadScanAt(scratch.Write("o.RA1", ScanText("d", r, DataLines({0.1, 0.1, 0.9, 0.1}))));
  EXPECT_EQ(off.count, 4);
}

// A boundary of 50 signal units with noise 0.01 rises by several units from
// point to point, far more than the spike level 0.4: every point of it
// stays, and isolated spikes of any size above the level, on the plateaus
// or on the rise itself, are dropped and counted.
struct BoundarySpikeCase {
  const char* name;
  double width;                                // cm, of the boundary's rise
  std::vector<std::pair<int, double>> spikes;  // point index, size
  int dropped;
};

TEST_F(ScanFileReaderTest, ASteepBoundaryKeepsEveryPointAndSpikesAreDroppedAndCounted) {
  const BoundarySpikeCase cases[] = {
      {"boundary alone", 0.03, {}, 0},
      {"steeper boundary", 0.01, {}, 0},
      {"spikes on the plateaus", 0.03, {{20, 0.6}, {60, -2.0}, {300, 10.0}, {310, -0.9}}, 4},
      {"a spike on the rise", 0.03, {{133, 15.0}}, 1},
      {"below the level stays", 0.03, {{40, 0.3}, {290, -0.3}}, 0},
  };
  const int n = 334;  // 6.0 to 7.0 cm in steps of 0.003 cm
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<double> truth, signals;
    for (int k = 0; k < n; ++k) {
      const double r = 6.0 + 0.003 * k;
      truth.push_back(25.0 * (1.0 + std::erf((r - 6.4) / c.width)));
      signals.push_back(truth.back() + noise(random));
    }
    for (const auto& [at, size] : c.spikes) signals[static_cast<std::size_t>(at)] += size;
    ScanReaderOptions.SpikeFilterOn = true;
    ScanReaderOptions.SpikeThresholdAbsorbance = 0.4f;
    const ReadScan s =
        ReadScanAt(scratch.Write("b.RA1", ScanText("d", "R 1 20.0 40000 3000 1.0E+11 280 2",
                                                   DataLines(signals, 6.0, 0.003))));
    ASSERT_EQ(s.result, 1) << ScanFileProblem();
    EXPECT_EQ(s.header.SpikesDropped, c.dropped);
    ASSERT_EQ(s.count, n - c.dropped);
    // What is kept is the data, point for point: no point of the rise is
    // missing and no spike above the level is left.
    int k = 0;
    for (int i = 1; i <= s.count; ++i, ++k) {
      while (std::fabs(0.003 * k + 6.0 - s.radius[i]) > 1e-4 && k < n) ++k;
      ASSERT_LT(k, n) << i;
      EXPECT_NEAR(s.signal[i], truth[static_cast<std::size_t>(k)], 0.35) << s.radius[i];
    }
  }
}

TEST_F(ScanFileReaderTest, FluorescenceSettingsAndFlags) {
  const ReadScan s = ReadScanAt(Fixture("fluorescence.FI1"));
  ASSERT_EQ(s.result, 1);
  EXPECT_TRUE(s.header.IsFluorescence);
  EXPECT_TRUE(s.header.TimeStampChecked);
  EXPECT_TRUE(s.stamp);
  EXPECT_FLOAT_EQ(s.header.PmtVoltage, 600.5f);
  EXPECT_EQ(s.header.Gain, 4);
  EXPECT_EQ(s.header.Range, 2);
  EXPECT_TRUE(ScanReaderOptions.FluorescenceData);
  EXPECT_TRUE(ScanReaderOptions.AbsorbanceData);
  EXPECT_FLOAT_EQ(ScanReaderOptions.SpikeThreshold, 100.0f);
  ReadScanAt(Fixture("velocity_step_crlf.RA1"));
  EXPECT_FLOAT_EQ(ScanReaderOptions.SpikeThreshold, 0.4f);
  EXPECT_FALSE(ScanReaderOptions.FluorescenceData);
}

TEST_F(ScanFileReaderTest, ElectrophoresisModeConvertsTransmission) {
  ScanReaderOptions.ElectrophoresisDataMode = true;
  const std::string path = scratch.Write(
      "e.RA1", "electrophoresis\nR 7 35.5 500 1 0\n0.10 10 0\n0.20 1000 0\n0.30 -5 0\n");
  const ReadScan s = ReadScanAt(path);
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.count, 3);
  EXPECT_FLOAT_EQ(s.signal[1], 2.0f);
  EXPECT_FLOAT_EQ(s.signal[2], 0.0f);
  EXPECT_FLOAT_EQ(s.signal[3], -5.0f);
  const ScanHeader& h = s.header;
  EXPECT_EQ(h.DataType, 'R');
  EXPECT_EQ(h.Cell, 0);
  EXPECT_FLOAT_EQ(h.Temperature, 20.0f);
  EXPECT_FLOAT_EQ(h.Rpm, 1.0f);
  EXPECT_DOUBLE_EQ(h.Time, 35.5);
  EXPECT_DOUBLE_EQ(h.Omega2t, 35.5);
  EXPECT_FLOAT_EQ(h.Wavelength, 500.0f);
  EXPECT_EQ(h.ColumnCode, 1);
  EXPECT_DOUBLE_EQ(h.RampAcceleration, 1e6);
  EXPECT_TRUE(ScanReaderOptions.AbsorbanceData);
  // Lines beginning with 0 are data in this mode.
  EXPECT_FLOAT_EQ(s.radius[1], 0.1f);

  // The smallest transmissions give large but finite absorbances; 1000 / x
  // in single precision would overflow to infinity.
  const ReadScan tiny = ReadScanAt(
      scratch.Write("t.RA1", "electrophoresis\nR 7 35.5 500 1 0\n0.10 1e-40 0\n0.20 1e-44 0\n"));
  ASSERT_EQ(tiny.result, 1);
  EXPECT_NEAR(tiny.signal[1], 43.0f, 0.01f);
  EXPECT_TRUE(std::isfinite(tiny.signal[2]));
  // A time that is no number is refused in this mode too.
  EXPECT_EQ(ReadScanAt(scratch.Write("n.RA1", "e\nR 7 nan 500 1 0\n0.10 10 0\n")).result, 0);
}

// In this mode the header's time, wavelength and column code are read whole
// (a damaged one refused naming the word), while the words around them give
// no value and may hold any text.
TEST_F(ScanFileReaderTest, ElectrophoresisHeaderReadsWholeOnlyTheWordsItTakes) {
  ScanReaderOptions.ElectrophoresisDataMode = true;
  const struct {
    const char* header;
    const char* named;  // null: read
  } cases[] = {
      {"R run7 35.5 500 1 note", nullptr},
      {"R 7 35.5 500 1", nullptr},
      {"R 7 35,5 500 1 0", "holds \"35,5\" as its time, which is not a decimal number"},
      {"R 7 35.5 500nm 1 0", "holds \"500nm\" as its wavelength, which is not a decimal number"},
      {"R 7 35.5 500 1x 0", "holds \"1x\" as its column code, which is not a decimal number"},
      {"R 35.5 500 1",
       "holds 3 of the 4 values of a header (leading word, time, wavelength, column code): one of "
       "them is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const ReadScan s = ReadScanAt(
        scratch.Write("e.RA1", std::string("electrophoresis\n") + c.header + "\n0.10 10 0\n"));
    if (!c.named) {
      ASSERT_EQ(s.result, 1) << ScanFileProblem();
      EXPECT_DOUBLE_EQ(s.header.Time, 35.5);
      EXPECT_FLOAT_EQ(s.header.Wavelength, 500.0f);
      continue;
    }
    EXPECT_EQ(s.result, 0);
    EXPECT_NE(ScanFileProblem().find(c.named), std::string::npos) << ScanFileProblem();
  }
}

TEST_F(ScanFileReaderTest, FixedColumnMode) {
  ScanReaderOptions.FixedColumnsOn = true;
  ASSERT_TRUE(SetFixedColumnCount(4));
  const ReadScan s = ReadScanAt(scratch.Write(
      "f.RA1", "d\nR 1 20.0 3000 100 1.0E+07 280 2\n6.0 0.1 7 7\n6.1 0.2 7 7\n6.2 0.3 7 7\n"));
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.count, 3);
  EXPECT_FLOAT_EQ(s.signal[3], 0.3f);
  EXPECT_EQ(s.third.size(), 0);

  EXPECT_FALSE(SetFixedColumnCount(1));
  EXPECT_FALSE(SetFixedColumnCount(0));
  EXPECT_EQ(ScanReaderOptions.FixedColumnCount, 4);
  ScanReaderOptions.FixedColumnCount = 1;
  EXPECT_EQ(ReadScanAt(scratch.File("f.RA1")).result, 0);
}

TEST_F(ScanFileReaderTest, BadFilesAreRefusedWithoutHarm) {
  const char* header = "R 1 20.0 3000 100 1.0E+07 280 2\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"description only", "just a description"},
      {"description and line end only", "just a description\n\n\n"},
      {"unknown type letter", "d\nX 1 20.0 3000 100 1.0E+07 280 2\n6.0 0.1 0.01\n"},
      {"lower-case type letter", "d\nr 1 20.0 3000 100 1.0E+07 280 2\n6.0 0.1 0.01\n"},
      {"header without data", std::string("d\n") + header},
      {"truncated header", "d\nR 1 20.0 30"},
      {"data ended at once by a 0 line", std::string("d\n") + header + "0\n6.0 0.1 0.01\n"},
      {"not a number in the data", std::string("d\n") + header + "6.0 nan 0.01\n6.1 0.2 0.01\n"},
      {"value beyond the float range", std::string("d\n") + header + "6.0 1e60 0.01\n"},
      {"binary garbage", std::string("\x7f\x45\x4c\x46\x02\x01\x01\0\0\0", 10) + "\n\x01\x02\xff"},
      // A stray radius would stretch the run's common grid over millions of
      // points.
      {"one stray radius",
       std::string("d\n") + header + "6.0 0.1 0.01\n30000 0.2 0.01\n6.2 0.3 0.01\n"},
      {"stray radius at the end", std::string("d\n") + header + "6.0 0.1 0.01\n30000 0.2 0.01\n"},
      {"radius repeated", std::string("d\n") + header + "6.0 0.1 0.01\n6.0 0.2 0.01\n"},
      {"radii falling", std::string("d\n") + header + "6.1 0.1 0.01\n6.0 0.2 0.01\n"},
      // No cell reaches the rotor's axis (a line beginning with 0 ends the data).
      {"radius 0", std::string("d\n") + header + "-0.0 0.1 0.01\n6.0 0.2 0.01\n"},
      {"negative radius", std::string("d\n") + header + "-6.0 0.1 0.01\n6.0 0.2 0.01\n"},
      // Two values per line in a three-value file would shift every point.
      {"a line short of a value",
       std::string("d\n") + header + "6.0 0.1 0.01\n6.1 0.2\n6.2 0.3 0.01\n6.3 0.4 0.01\n"},
      {"two values on every line", std::string("d\n") + header + "6.0 0.1\n6.1 0.2\n6.2 0.3\n"},
      // Header values that are no number or out of any real range.
      {"time not a number", "d\nR 1 20.0 3000 nan 1.0E+07 280 2\n6.0 0.1 0.01\n"},
      {"negative time", "d\nR 1 20.0 3000 -5 1.0E+07 280 2\n6.0 0.1 0.01\n"},
      {"omega2t infinite", "d\nR 1 20.0 3000 100 inf 280 2\n6.0 0.1 0.01\n"},
      {"speed beyond any rotor", "d\nR 1 20.0 3e9 100 1.0E+07 280 2\n6.0 0.1 0.01\n"},
      {"temperature not a number", "d\nR 1 nan 3000 100 1.0E+07 280 2\n6.0 0.1 0.01\n"},
      {"temperature out of range", "d\nR 1 1e6 3000 100 1.0E+07 280 2\n6.0 0.1 0.01\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadScan s = ReadScanAt(scratch.Write("bad.RA1", c.text));
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.count, -1);
  }
  EXPECT_EQ(ReadScanAt(scratch.File("missing.RA1")).result, 0);
  EXPECT_EQ(ReadScanAt("").result, 0);

  // Missing outputs are refused.
  const std::string good = Fixture("wavelength_type.RA3");
  ScanHeader h;
  int n = 0;
  ScanArray r, s;
  EXPECT_EQ(ReadScanFile(good, nullptr, &n, &r, &s, nullptr, nullptr, 0.0f), 0);
  EXPECT_EQ(ReadScanFile(good, &h, nullptr, &r, &s, nullptr, nullptr, 0.0f), 0);
  EXPECT_EQ(ReadScanFile(good, &h, &n, nullptr, &s, nullptr, nullptr, 0.0f), 0);
  EXPECT_EQ(ReadScanFile(good, &h, &n, &r, nullptr, nullptr, nullptr, 0.0f), 0);
  EXPECT_EQ(ReadScanFile(good, &h, &n, &r, &s, nullptr, nullptr, 0.0f), 1);
  EXPECT_TRUE(backend().Log().empty());
}

// A value beyond float range is refused also where it stands alone among
// its neighbours, the shape the spike filter removes.
TEST_F(ScanFileReaderTest, NonFiniteValuesAreRefusedBeforeTheSpikeFilter) {
  ScanReaderOptions.SpikeFilterOn = true;
  ScanReaderOptions.SpikeThresholdAbsorbance = 0.4f;
  const std::string head = "d\nR 1 20.0 3000 100 1.0E+07 280 2\n6.0 0.1 0.01\n6.1 0.1 0.01\n";
  const std::string tail = "6.3 0.1 0.01\n6.4 0.1 0.01\n";
  for (const char* value : {"inf", "-inf", "1e39", "nan"}) {
    SCOPED_TRACE(value);
    const ReadScan s =
        ReadScanAt(scratch.Write("spike.RA1", head + "6.2 " + value + " 0.01\n" + tail));
    EXPECT_EQ(s.result, 0);
    EXPECT_NE(ScanFileProblem().find("6.2 " + std::string(value)), std::string::npos)
        << ScanFileProblem();
  }
  // A plain spike is still removed, as before.
  const ReadScan s = ReadScanAt(scratch.Write("spike.RA1", head + "6.2 0.9 0.01\n" + tail));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.count, 4);
}

// Names that are no regular file of scan size are refused before a byte is
// read: a device would be read without end, a FIFO would block for ever.
TEST_F(ScanFileReaderTest, DevicesFifosFoldersAndHugeFilesAreNoScans) {
  const std::string fifo = scratch.File("pipe.RA1");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = scratch.File("huge.RA1");
  {
    std::FILE* f = std::fopen(huge.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("d\nR 1 20.0 3000 100 1.0E+07 280 2\n", f);
    std::fseek(f, static_cast<long>(kLargestScanFile), SEEK_SET);
    std::fputs("6.0 0.1 0.01\n", f);
    std::fclose(f);
  }
  for (const std::string& path : {std::string("/dev/zero"), fifo, scratch.path().string(), huge}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadScanAt(path).result, 0);
    EXPECT_EQ(ScanFileProblem().rfind("not a scan file", 0), 0u) << ScanFileProblem();
  }
  EXPECT_EQ(ReadScanAt(scratch.File("missing.RA1")).result, 0);
  EXPECT_EQ(ScanFileProblem(), "could not open the file");
}

TEST_F(ScanFileReaderTest, AuxiliaryReadsKeepTheKindOfTheLoadedData) {
  ReadScanAt(Fixture("interference_two_columns.IP2"));
  ASSERT_TRUE(ScanReaderOptions.InterferenceData);
  ScanHeader h;
  int n = 0;
  ScanArray r, s, t;
  ASSERT_EQ(ReadAuxiliaryScanFile(Fixture("fluorescence.FI1"), &h, &n, &r, &s, &t, nullptr, 0.0f),
            1);
  EXPECT_EQ(h.DataType, 'F');
  EXPECT_TRUE(ScanReaderOptions.InterferenceData);
  EXPECT_FALSE(ScanReaderOptions.AbsorbanceData);
  EXPECT_FALSE(ScanReaderOptions.FluorescenceData);
  EXPECT_FLOAT_EQ(ScanReaderOptions.SpikeThreshold, 0.4f);
  EXPECT_EQ(ReadAuxiliaryScanFile(scratch.File("none"), &h, &n, &r, &s, &t, nullptr, 0.0f), 0);
  EXPECT_TRUE(ScanReaderOptions.InterferenceData);
}

}  // namespace
