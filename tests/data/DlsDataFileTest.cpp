/*
 * Exercises the text format of light scattering measurements in both directions. A file is a title
 * line, a parameter line that begins with a type letter, then one "lag value" pair per line. Reads
 * go through ReadDlsAt, which gathers every output of ReadDLSDataFile in one ReadDls. The write
 * tests save with SaveDLSDataFile and mostly read the result back with alwaysG2 set, so that the
 * numbers compared are those in the file. The tests share the flags DlsFieldAcf and DlsDataMode,
 * the scratch folder and the backend log, where message boxes show up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/DlsDataFile.h"
#include "state/DlsFlags.h"

namespace {

class DlsDataFileTest : public DataTest {
 protected:
  // A failed ASSERT in the middle of a loop leaves the test at once, possibly with the flag still
  // set, so it is cleared here and not only in the test body.
  void TearDown() override {
    DlsFieldAcf = false;
    DataTest::TearDown();
  }
  static std::string Fixture(const std::string& name) {
    return (TestDataFolder() / "dls" / name).string();
  }
};

// The count starts at -1, which no successful read gives, since a file without a data pair is
// refused. A test can thus tell an untouched count from a written one. The arrays start empty and
// are indexed from 1.
struct ReadDls {
  bool ok = false;
  DlsRecord record;
  int count = -1;
  OneBasedArray<float> lags, values;
};

// Leaves out the optional last argument for the reason of a refusal. Callers check ok before they
// index the arrays, which may still be empty after a refusal.
ReadDls ReadDlsAt(const std::string& path, bool alwaysG2) {
  ReadDls r;
  r.ok = ReadDLSDataFile(path, &r.record, &r.count, &r.lags, &r.values, alwaysG2);
  return r;
}

TEST_F(DlsDataFileTest, ReadsTitleParametersAndLogLagsOfAWrittenFile) {
  // Set beforehand so that the check after the read would notice the reader turning it on.
  DlsDataMode = false;
  // With alwaysG2 set the values come back as the file states them, without a square root.
  const ReadDls r = ReadDlsAt(Fixture("g2_four_points.dlsdat"), true);
  ASSERT_TRUE(r.ok);
  // Read, not loaded: the kind of the loaded data stays.
  EXPECT_FALSE(DlsDataMode);
  EXPECT_EQ(r.record.DlsTitle, "lysozyme run 3 (25 deg)");
  EXPECT_FLOAT_EQ(r.record.DlsTemperature, 25.0f);
  EXPECT_DOUBLE_EQ(r.record.DlsTime, 300.0);
  EXPECT_FLOAT_EQ(r.record.DlsSetting3, 12345.0f);
  EXPECT_FLOAT_EQ(r.record.DlsSetting4, 1.33f);
  EXPECT_FLOAT_EQ(r.record.DlsViscosity, 0.01002f);
  EXPECT_FLOAT_EQ(r.record.DlsSetting6, 90.0f);
  EXPECT_FLOAT_EQ(r.record.DlsSetting7, 6.328e-7f);
  // Every data line is a point, the last one included.
  ASSERT_EQ(r.count, 4);
  EXPECT_EQ(r.record.DlsPointCount, 4);
  EXPECT_FALSE(r.record.HoldsFieldAcf);
  // Lags are held as log10 of seconds, so 1e-6 s in a file becomes -6.
  const float lags[] = {-6.0f, -5.0f, -4.0f, -3.0f};
  const float values[] = {0.81f, 0.64f, 0.25f, 0.01f};
  // The arrays read count from 1, the expected ones from 0.
  for (int k = 1; k <= 4; ++k) {
    EXPECT_NEAR(r.lags[k], lags[k - 1], 1e-6f) << k;
    EXPECT_FLOAT_EQ(r.values[k], values[k - 1]) << k;
  }
}

// Intensity autocorrelations g(2)-1 become field autocorrelations g(1) by the
// Siegert relation unless the preference keeps them; "C" files carry g(2)
// with its baseline of 1.
TEST_F(DlsDataFileTest, ValuesAsHeldFollowTypeLetterAndPreference) {
  struct Case {
    const char* file;
    bool alwaysG2;
    std::vector<float> values;
    bool fieldAcf;
  };
  // The first two rows read one file both ways: 0.81 is kept or becomes its root 0.9, and 0.01
  // becomes 0.1. The root keeps the sign, so -0.1 turns into about -0.316 instead of a NaN.
  // HoldsFieldAcf has to tell which of the two forms the values are in.
  const Case cases[] = {
      {"g2_four_points.dlsdat", false, {0.9f, 0.8f, 0.5f, 0.1f}, true},
      {"g2_four_points.dlsdat", true, {0.81f, 0.64f, 0.25f, 0.01f}, false},
      {"normalised_crlf.dlsdat", true, {0.5f, -0.1f}, false},
      {"normalised_crlf.dlsdat", false, {std::sqrt(0.5f), -std::sqrt(0.1f)}, true},
      {"no_final_line_end.dlsdat", true, {0.5f, 0.25f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.alwaysG2 ? " g2" : " g1"));
    const ReadDls r = ReadDlsAt(Fixture(c.file), c.alwaysG2);
    ASSERT_TRUE(r.ok);
    // Stops here on a wrong count, since the loop below would otherwise index past the expected
    // values.
    ASSERT_EQ(r.count, static_cast<int>(c.values.size()));
    EXPECT_EQ(r.record.HoldsFieldAcf, c.fieldAcf);
    for (int k = 1; k <= r.count; ++k)
      EXPECT_NEAR(r.values[k], c.values[static_cast<std::size_t>(k - 1)], 1e-6f) << k;
  }
}

TEST_F(DlsDataFileTest, LineBeginningWithZeroEndsTheData) {
  const ReadDls r = ReadDlsAt(Fixture("normalised_crlf.dlsdat"), true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.record.DlsTitle, "normalised correlation");
  EXPECT_FLOAT_EQ(r.record.DlsTemperature, 20.5f);
  EXPECT_DOUBLE_EQ(r.record.DlsTime, 95.0);
  EXPECT_EQ(r.count, 2);
  // The second lag is 2e-5 s, held as log10, about -4.699. It is the last point before the line
  // that ends the data.
  EXPECT_NEAR(r.lags[2], std::log10(2e-5f), 1e-6f);
}

TEST_F(DlsDataFileTest, LongTitleIsCutAndTheParameterLineStillRead) {
  // The reader keeps 99 characters of the 150. The other 51 must be consumed with the title line,
  // or they would be taken for the parameter line and refused for the type letter "x".
  const std::string title(150, 'x');
  const ReadDls r = ReadDlsAt(
      scratch.Write("long.dlsdat", title + "\nA 20 10 1 1 0.01 90 6e-7\n1e-6 0.5\n"), true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.record.DlsTitle, std::string(99, 'x'));
  EXPECT_EQ(r.count, 1);
}

// Each refusal says why, naming the line and the word where there is one
// (the load's box named the file alone).
TEST_F(DlsDataFileTest, BadFilesAreRefusedAndLeaveEverythingAsItWas) {
  const std::string good = "A 20 10 1 1.33 0.01002 90 6.3e-7\n";
  struct Case {
    const char* what;
    std::string text;
    std::string why;
  };
  // A line that begins with "0" ends the data, but " 0 0.5" begins with a space, so it is parsed
  // as a pair and refused for its zero lag, which has no logarithm. The two texts with a zero byte
  // pass their length (12 and 35) explicitly, because building a string from a plain literal would
  // stop at that byte. The message shows the byte as \x00.
  const Case cases[] = {
      {"empty file", "", "the file is empty"},
      {"title only", "title\n", "the file ends after its title, before the parameter line"},
      {"no data pair", "title\n" + good, "no \"lag value\" line follows the parameter line 2"},
      {"data ended at once", "title\n" + good + "0\n1e-6 0.5\n",
       "no \"lag value\" line follows the parameter line 2"},
      {"unknown type letter", "title\nB 20 10 1 1.33 0.01002 90 6.3e-7\n1e-6 0.5\n",
       "line 2 (\"B 20 10 1 1.33 0.01002 90 6.3e-7\") holds \"B\" as its type letter"},
      {"six parameters", "title\nA 20 10 1 1.33 0.01002 90\n1e-6 0.5\n",
       "line 2 (\"A 20 10 1 1.33 0.01002 90\") ends before its wavelength"},
      {"parameter not a number", "title\nA 20 ten 1 1.33 0.01002 90 6.3e-7\n1e-6 0.5\n",
       "holds \"ten\" as its measurement time, which is not a decimal number"},
      {"value not a number", "title\n" + good + "1e-6 0.5\n1e-5 abc\n",
       "line 4 (\"1e-5 abc\") holds \"abc\" as its correlation value, which is not a decimal "
       "number"},
      {"value missing", "title\n" + good + "1e-6 0.5\n1e-5\n",
       "line 4 (\"1e-5\") ends before its correlation value"},
      {"value infinite", "title\n" + good + "1e-6 inf\n",
       "line 3 (\"1e-6 inf\") holds \"inf\" as its correlation value, which is not a decimal "
       "number"},
      {"value beyond float range", "title\n" + good + "1e-6 1e300\n",
       "holds \"1e300\" as its correlation value, which lies beyond the range of the values "
       "held"},
      {"zero lag", "title\n" + good + " 0 0.5\n",
       "line 3 (\" 0 0.5\") holds \"0\" as its lag time, which is not above 0 s"},
      {"negative lag", "title\n" + good + "-1e-6 0.5\n",
       "holds \"-1e-6\" as its lag time, which is not above 0 s"},
      // Beyond float range a parameter became infinity, and the file written
      // from it could not be read back.
      {"temperature beyond float range", "title\nA 1e39 10 1 1.33 0.01002 90 6.3e-7\n1e-6 0.5\n",
       "holds \"1e39\" as its temperature, which lies beyond the range of the values held"},
      {"viscosity beyond float range", "title\nA 20 10 1 1.33 -4e38 90 6.3e-7\n1e-6 0.5\n",
       "holds \"-4e38\" as its viscosity"},
      // A number ends at the end of its word, also with a zero byte inside.
      {"zero byte inside a value", "title\n" + good + std::string("1e-6 0.5\0zz\n", 12),
       "holds \"0.5\\x00zz\" as its correlation value, which is not a decimal number"},
      {"zero byte inside a parameter",
       "title\n" + std::string("A 20\0x 10 1 1.33 0.01002 90 6.3e-7\n", 35) + "1e-6 0.5\n",
       "holds \"20\\x00x\" as its temperature, which is not a decimal number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DlsDataMode = false;
    ReadDls r;
    // Together with the count of -1, the three lags and the empty values, this gives each output a
    // recognisable state. A reader that filled its outputs before it had checked the whole file
    // would be caught here.
    r.record.DlsTitle = "kept";
    r.lags.Resize(1, 3);
    std::string why;
    r.ok = ReadDLSDataFile(scratch.Write("bad.dlsdat", c.text), &r.record, &r.count, &r.lags,
                           &r.values, false, &why);
    EXPECT_FALSE(r.ok);
    // Only a part of the message is compared, so the cases stay valid if the text around it
    // changes.
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_FALSE(DlsDataMode);
    EXPECT_EQ(r.record.DlsTitle, "kept");
    EXPECT_EQ(r.count, -1);
    EXPECT_EQ(r.lags.size(), 3);
    EXPECT_EQ(r.values.size(), 0);
  }
  ReadDls r;
  EXPECT_FALSE(ReadDLSDataFile(scratch.File("missing.dlsdat"), &r.record, &r.count, &r.lags,
                               &r.values, false));
  // The file is sound here; the null record pointer alone must bring the refusal.
  EXPECT_FALSE(ReadDLSDataFile(Fixture("g2_four_points.dlsdat"), nullptr, &r.count, &r.lags,
                               &r.values, false));
  // The reader reports through its return value and the reason string. Showing a box is left to
  // the caller, so the log stays empty even after all these refusals.
  EXPECT_TRUE(backend().Log().empty());
}

// The time has a fraction on purpose, so that the tests show what the file keeps of it.
// HoldsFieldAcf stays at its default, under which values are written unsquared.
DlsRecord SampleRecord() {
  DlsRecord r;
  r.DlsTitle = "own title";
  r.DlsTemperature = 22.5f;
  r.DlsTime = 95.7;
  r.DlsSetting3 = 4321.5f;
  r.DlsSetting4 = 1.333f;
  r.DlsViscosity = 0.00955f;
  r.DlsSetting6 = 90.0f;
  r.DlsSetting7 = 6.58e-7f;
  return r;
}

TEST_F(DlsDataFileTest, WrittenFileReadsBackWithEveryPointAndSetting) {
  // Element 0 is a filler: the writer takes arrays indexed from 1, so five elements go with a
  // count of 4.
  const float lags[] = {0.0f, -6.0f, -5.5f, -4.0f, -2.25f};
  const float values[] = {0.0f, 0.95f, 0.7f, 0.2f, -0.01f};
  const std::string path = scratch.File("out.dlsdat");
  // A null title makes the writer use the title of the record.
  ASSERT_TRUE(SaveDLSDataFile(path, 4, lags, values, nullptr, SampleRecord()));
  const std::string text = ReadWholeFile(path);
  // The inner find gives the first line end and the outer one the second, so the text compared is
  // the title and the parameter line. The time 95.7 is cut to 95, not rounded to 96.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "own title\nA 22.500000 95 4321.50 1.333000 0.009550 90.000000 6.580000e-07\n");
  EXPECT_NE(text.find("   1.00000e-06  9.50000e-01 \n"), std::string::npos);

  const ReadDls r = ReadDlsAt(path, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.record.DlsTitle, "own title");
  EXPECT_DOUBLE_EQ(r.record.DlsTime, 95.0);  // written in whole seconds
  EXPECT_FLOAT_EQ(r.record.DlsViscosity, 0.00955f);
  ASSERT_EQ(r.count, 4);
  for (int k = 1; k <= 4; ++k) {
    // Lags are written in seconds with six significant digits, so -5.5 goes out as 3.16228e-06.
    // Rounding there can shift the logarithm by about 2e-6, hence the wider tolerance than for the
    // values.
    EXPECT_NEAR(r.lags[k], lags[k], 1e-5f) << k;
    EXPECT_NEAR(r.values[k], values[k], 1e-6f) << k;
  }
  EXPECT_TRUE(backend().Log().empty());
}

// The file holds intensity correlations whatever the program-wide flag
// says: values of a record holding field correlations are squared (signs
// kept), values of any other record are written as they are.
TEST_F(DlsDataFileTest, WrittenTypeFollowsWhatTheRecordHolds) {
  const float lags[] = {0.0f, -6.0f, -5.0f, -4.0f};
  const float values[] = {0.0f, 0.9f, -0.5f, 0.0f};
  // Each setting of the record is paired with both settings of the flag, and the expected values
  // change with the record alone: 0.9 becomes 0.81 and -0.5 becomes -0.25 only where it holds
  // field correlations.
  struct Case {
    bool recordHoldsField, flag;
    float expected[4];
  } cases[] = {
      {true, false, {0.0f, 0.81f, -0.25f, 0.0f}},
      {true, true, {0.0f, 0.81f, -0.25f, 0.0f}},
      {false, true, {0.0f, 0.9f, -0.5f, 0.0f}},
      {false, false, {0.0f, 0.9f, -0.5f, 0.0f}},
  };
  for (const Case& c : cases) {
    const std::string path = scratch.File("g1.dlsdat");
    DlsRecord record = SampleRecord();
    record.HoldsFieldAcf = c.recordHoldsField;
    DlsFieldAcf = c.flag;
    // A title passed in takes the place of "own title" from the record.
    ASSERT_TRUE(SaveDLSDataFile(path, 3, lags, values, "given title", record));
    DlsFieldAcf = false;
    const ReadDls r = ReadDlsAt(path, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.record.DlsTitle, "given title");
    for (int k = 1; k <= 3; ++k)
      EXPECT_NEAR(r.values[k], c.expected[k], 1e-6f) << c.recordHoldsField << c.flag << k;
  }
  EXPECT_TRUE(backend().Log().empty());
}

// A file written whole with values above 1 is a warning that names the
// file and where the values stand, not an error box captioned "Error" that
// named neither after a sound conversion.
TEST_F(DlsDataFileTest, ValuesAboveOneAreWrittenAndTheWarningSaysWhere) {
  const float lags[] = {0.0f, -6.0f, -5.0f, -4.0f};
  const float values[] = {0.0f, 1.2f, 1.6f, 0.4f};
  const std::string path = scratch.File("g2.dlsdat");
  ASSERT_TRUE(SaveDLSDataFile(path, 3, lags, values, nullptr, SampleRecord()));
  // 1.2 and 1.6 exceed 1 and 0.4 does not, which gives "2 of its 3". The largest is at log lag -5,
  // shown as 1e-05 s. Exactly one such line must be logged, while the save still returns true.
  EXPECT_EQ(LogLinesWith("box [DLS DATA WRITTEN] (warning) " + path +
                         " is written, and 2 of its 3 correlation values lie above 1 (the "
                         "largest, 1.6, at the lag 1e-05 s)")
                .size(),
            1u)
      << ::testing::PrintToString(backend().Log());
  EXPECT_EQ(ReadDlsAt(path, true).count, 3);
}

TEST_F(DlsDataFileTest, FileThatCannotBeCreatedIsReportedAsFailure) {
  const float lags[] = {0.0f, -6.0f};
  const float values[] = {0.0f, 0.5f};
  // The parent folders do not exist, so opening the file for writing fails.
  EXPECT_FALSE(SaveDLSDataFile(scratch.File("no/such/folder/x.dlsdat"), 1, lags, values, nullptr,
                               SampleRecord()));
  // An error box, not a line on the standard output that nobody sees.
  EXPECT_EQ(LogLinesWith("Attention: could not open").size(), 1u);
}

// Needs neither files nor program state, so it runs without the fixture. For -0.81 the root is
// -0.9 and its signed square is -0.81 again. The signbit check also demands that zero does not
// come back as negative zero.
TEST(DlsSignedSquareTest, SquareAndRootAreInverseAndKeepTheSign) {
  for (float v : {-0.81f, -0.1f, 0.0f, 0.25f, 0.9f}) {
    EXPECT_NEAR(SignedSquare(SignedSquareRoot(v)), v, 1e-6f) << v;
    EXPECT_EQ(std::signbit(SignedSquare(v)), v < 0.0f) << v;
  }
}

}  // namespace
