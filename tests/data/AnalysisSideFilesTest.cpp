#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "DataTestSupport.h"
#include "data/AnalysisSideFiles.h"

namespace {

class AnalysisSideFilesTest : public DataTest {
 protected:
  void TearDown() override {
    DataFileLocation = DataFileLocationRecord{};
    DataTest::TearDown();
  }
};

TEST_F(AnalysisSideFilesTest, SdistVectorReadsBackAsWritten) {
  DataFileLocation.SdistFilePath = scratch.File("sdist.ra1");
  OneBasedArray<float> s(1, 5);
  const float values[] = {-3.5f, 0.1f, 0.5f, 1.25f, 20.0f};
  for (int k = 1; k <= 5; ++k) s[k] = values[k - 1];
  ASSERT_TRUE(SaveSdistVector(s.data(), 5));

  int count = 0;
  OneBasedArray<float> read;
  ASSERT_TRUE(LoadSdistVector(&count, &read));
  ASSERT_EQ(count, 5);
  ASSERT_EQ(read.size(), 5);
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(read[k], values[k - 1], 1e-6f) << k;
  EXPECT_TRUE(backend().Log().empty());
}

TEST_F(AnalysisSideFilesTest, SdistFileWithoutValuesGivesNothing) {
  struct Case {
    const char* what;
    bool exists;
    const char* contents;
    const char* message;
  };
  const Case cases[] = {{"empty file", true, "", " holds no value"},
                        {"no number", true, "none\n", " is damaged: line 1 holds \"none\""},
                        {"missing file", false, "", "missing.ra1 does not exist"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend().ClearLog();
    DataFileLocation.SdistFilePath =
        c.exists ? scratch.Write("sdist.ra1", c.contents) : scratch.File("missing.ra1");
    int count = -7;
    OneBasedArray<float> read(1, 2);
    EXPECT_FALSE(LoadSdistVector(&count, &read));
    EXPECT_EQ(count, -7);
    EXPECT_EQ(read.size(), 2);
    EXPECT_EQ(LogLinesWith(c.message).size(), 1u);
  }
}

// A grid file is read whole or refused: the problem names the file, the
// line and the word, and nothing is read from it. Each row ran before: on
// the values before a damaged word (n/a on line 51 of 100: a grid of 50), on
// a leading number ("7,82" as 7, "7.82x" as 7.82), on an infinite or huge
// value, on a descending grid, past a zero byte.
TEST_F(AnalysisSideFilesTest, AGridFileIsReadWholeOrRefusedNamingTheLineAndTheWord) {
  std::string hundred;
  for (int k = 1; k <= 100; ++k)
    hundred += (k == 51 ? std::string("n/a") : std::to_string(0.08 * k)) + "\n";
  struct Case {
    const char* what;
    std::string contents;
    std::string named;
  };
  const Case cases[] = {
      {"a word that is no number", hundred, "line 51 holds \"n/a\", which is not a number"},
      {"a decimal comma", "7.68\n7,82\n7.97\n", "line 2 holds \"7,82\", which is not a number"},
      {"a number with a tail", "7.68\n7.82x\n7.97\n", "line 2 holds \"7.82x\""},
      {"infinity", "1\ninf\n", "line 2 holds \"inf\""},
      {"not a number", "1\nnan\n", "line 2 holds \"nan\""},
      {"beyond a float", "1\n1e300\n", "line 2 holds \"1e300\", which lies beyond"},
      {"descending", "10\n5\n1\n", "line 2 holds \"5\", which is not above the value 10"},
      {"a repeated value", "1\n2\n2\n3\n", "line 3 holds \"2\", which is not above the value 2"},
      {"a zero byte", std::string("1\n2\0\n3\n", 7), "line 2 holds \"2\\x00\""},
      {"several on a line", "1, 1, 1, 5\n", "line 1 holds \"1,\", which is not a number"},
      {"a second word", "1\n2 3\n", "line 2 holds \"3\", a word after its number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend().ClearLog();
    DataFileLocation.SdistFilePath = scratch.Write("sdist.ra1", c.contents);
    int count = -7;
    OneBasedArray<float> read(1, 2);
    std::string problem;
    EXPECT_FALSE(LoadSdistVector(&count, &read, &problem));
    EXPECT_EQ(count, -7);
    EXPECT_EQ(read.size(), 2);
    EXPECT_EQ(problem.rfind(
                  "the grid file " + DataFileLocation.SdistFilePath + " is damaged: " + c.named, 0),
              0u)
        << problem;
    EXPECT_TRUE(backend().Log().empty());
  }
  // Blank lines and a line end of either kind are no damage.
  DataFileLocation.SdistFilePath = scratch.Write("sdist.ra1", "\n-2\r\n-1\n\n 0.5\t\n3");
  int count = 0;
  OneBasedArray<float> read;
  ASSERT_TRUE(LoadSdistVector(&count, &read));
  ASSERT_EQ(count, 4);
  EXPECT_EQ(read[1], -2.0f);
  EXPECT_EQ(read[4], 3.0f);
}

// What stands under the grid file's name and is no grid is named as what it
// is, before a byte is read: a FIFO, a folder and a link to nothing were
// all called "does not exist", and a gigabyte named as the grid was read
// whole into memory (twice its size) before the run ended with "memory
// ran out".
TEST_F(AnalysisSideFilesTest, AGridFileThatIsNoGridSizedRegularFileIsNamedAsWhatItIs) {
  const std::string base = scratch.File("grid");
  struct Case {
    const char* what;
    void (*make)(const std::string&);
    const char* named;
  } cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       " cannot be read (it is not a regular file: it is a FIFO (named pipe))"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       " cannot be read (it is not a regular file: it is a folder)"},
      {"a link to nothing",
       [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); },
       " cannot be read (it cannot be opened: it is a symbolic link (to "},
      {"larger than any grid",
       [](const std::string& p) {
         std::ofstream(p) << "1\n";
         std::filesystem::resize_file(p, std::uintmax_t{1} << 30);
       },
       " cannot be read (it is larger than 1 MB)"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = base + std::to_string(++made);
    c.make(path);
    DataFileLocation.SdistFilePath = path;
    int count = -7;
    OneBasedArray<float> read(1, 2);
    std::string problem;
    EXPECT_FALSE(LoadSdistVector(&count, &read, &problem));
    EXPECT_EQ(count, -7);
    EXPECT_EQ(problem.rfind("the grid file " + path + c.named, 0), 0u) << problem;
  }
}

TEST_F(AnalysisSideFilesTest, SdistFileThatCannotBeCreatedIsReported) {
  DataFileLocation.SdistFilePath = scratch.File("no/folder/sdist.ra1");
  OneBasedArray<float> s(1, 2);
  EXPECT_FALSE(SaveSdistVector(s.data(), 2));
  EXPECT_EQ(LogLinesWith("Attention: could not open").size(), 1u);
}

// The latest scan in time (here the first slot) is written with its model
// as the signal.
TEST_F(AnalysisSideFilesTest, EquilibriumScanHoldsTheLatestScansModel) {
  LoadTestScans({{6.0, 6.1, 0.002, 900.0, nullptr, 0.4f}, {6.0, 6.2, 0.002, 300.0, nullptr, 0.1f}});
  auto& d = ScanDataSet;
  for (int k = 1; k <= d.ScanPointCount[1]; ++k) d.ScanModel[1][k] = 0.01f * k;
  d.ScanHeaders[1].DataType = 'R';
  d.ScanHeaders[1].Rpm = 12000.0f;
  d.ScanHeaders[1].RecordedTime = 900.0;
  d.ScanHeaders[1].Wavelength = 280.0f;
  const std::string path = scratch.File("eq.ra1");
  ASSERT_TRUE(SaveEquilibriumScan(path));

  const ReadScan s = ReadScanAt(path);
  ASSERT_EQ(s.result, 1);
  EXPECT_NE(s.header.Description.find("equilibrium"), std::string::npos);
  EXPECT_EQ(s.header.Rpm, 12000.0f);
  EXPECT_EQ(s.header.Time, 900.0);
  ASSERT_EQ(s.count, d.ScanPointCount[1]);
  for (int k = 1; k <= s.count; ++k) {
    EXPECT_NEAR(s.radius[k], d.ScanRadius[1][k], 1e-4f) << k;
    EXPECT_NEAR(s.signal[k], 0.01f * k, 1e-5f) << k;
  }
}

TEST_F(AnalysisSideFilesTest, NoEquilibriumScanWithoutData) {
  EXPECT_FALSE(SaveEquilibriumScan(scratch.File("eq.ra1")));
  EXPECT_FALSE(std::filesystem::exists(scratch.File("eq.ra1")));
}

}  // namespace
