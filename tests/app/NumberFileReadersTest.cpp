// Every reader of a file of numbers that a run or a window command reads
// beside the scans, each given a file its own writer wrote and then damaged at
// one word: each refuses the file, naming the line and the word, and takes
// nothing of it. Each read the values before the damage, or the leading
// number of the word ("7.82x" as 7.82), without a word said.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/AnalysisSideFiles.h"
#include "data/CRotorSpeedProfile.h"
#include "data/ScanDataSet.h"
#include "distributions/CtotMovie.h"
#include "equilibrium/TimeToEqParameters.h"
#include "models/LammPreferenceFile.h"
#include "models/TempParameterFile.h"
#include "numerics/CCurve.h"
#include "numerics/CVector.h"
#include "numerics/MatrixFiles.h"
#include "numerics/OneBasedArrays.h"
#include "state/LammSolverSettings.h"
#include "state/ProgramPaths.h"
#include "support/NoWindowHooks.h"
#include "support/TestSupport.h"

namespace {

// The writers and readers under test work partly through global records: some take their path from
// ProgramPaths or DataFileLocation, and the Lamm reader fills solver settings. The fixture saves
// these records and puts them back after the test, not between two rows of the table.
class NumberFileReaders : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    savedPaths_ = ProgramPaths;
    savedLocation_ = DataFileLocation;
    savedLamm_ = LammSolverSettings;
    savedCtotLinks_ = CtotMovieLinks;
    testsupport::InstallNoWindowHooks();
    // A mean field is saved as it was set, not filled from a field in use.
    CtotMovieLinks.FreezeCtot = [] { return true; };
  }
  void TearDown() override {
    ProgramPaths = savedPaths_;
    DataFileLocation = savedLocation_;
    LammSolverSettings = savedLamm_;
    CtotMovieLinks = savedCtotLinks_;
    HeadlessTest::TearDown();
  }

  ScratchFolder folder;

 private:
  ProgramPathsRecord savedPaths_;
  DataFileLocationRecord savedLocation_;
  LammSolverSettingsRecord savedLamm_;
  CtotMovieLinksRecord savedCtotLinks_;
};

// The text with the first word of the given line (one-based) replaced.
std::string DamagedAt(const std::string& text, int line, const std::string& word) {
  std::size_t at = 0;
  for (int l = 1; l < line; ++l) at = text.find('\n', at) + 1;
  while (text[at] == ' ' || text[at] == '\t') ++at;
  const std::size_t end = text.find_first_of(" \t\n", at);
  return text.substr(0, at) + word + text.substr(end);
}

// One row of the table of readers. The test calls write and then read with the same path; a reader
// that finds its file through a global record relies on write having set it.
struct Reader {
  const char* name;
  // Writes a sound file at path with the program's own writer.
  std::function<void(const std::string& path)> write;
  // Counted from 1 over the whole file. The first word of this line must be a number the reader
  // checks, because that is the word replaced.
  int line;  // the line damaged
  // Reads the file at path; true when it was taken.
  std::function<bool(const std::string& path)> read;
};

// Writes the rows (1, 0.5), (2, 1) and (3, 1.5). Two readers share it, one returning the table by
// rows and one by columns.
void WriteTable(const std::string& path) {
  OneBasedMatrix<float> m(1, 3, 1, 2);
  for (int r = 1; r <= 3; ++r) m[r][1] = static_cast<float>(r), m[r][2] = 0.5f * r;
  ASSERT_TRUE(WriteMatrixFile(m.get(), 1, 3, 1, 2, path));
}

// A new reader of numbers is covered by adding a row here. The ASSERT macros inside the writers
// leave only the lambda, not the test, and need it to return nothing.
std::vector<Reader> Readers() {
  return {
      {"a file of values (cosolute tables, polynomial coefficients)",
       [](const std::string& path) {
         const float v[] = {1, 2, 3, 4};
         ASSERT_EQ(CVector(4, v).WriteFile(path), 1);
       },
       3, [](const std::string& path) { return CVector().ReadFile(path) == 1; }},
      {"a distribution file",
       [](const std::string& path) {
         const float x[] = {1, 2, 3}, y[] = {0.5f, 0.25f, 0.125f};
         ASSERT_EQ(CCurve(x, y, 3, 0, 0).WriteFile(path), 1);
       },
       2, [](const std::string& path) { return CCurve().ReadFile(path, 1, 2) == 1; }},
      {"a table read by rows (integration ranges)", WriteTable, 2,
       [](const std::string& path) {
         int count = 0;
         float** rows = ReadRowsFile(path, 2, count);
         // The caller owns the returned matrix and frees it with the bounds it has: rows 1 to
         // count first, then columns 1 to 2. A refused file gives null and nothing to free.
         if (rows) free_matrix(rows, 1, count, 1, 2);
         return rows != nullptr;
       }},
      {"a table read by columns (prior, M/s, calibration)", WriteTable, 3,
       [](const std::string& path) {
         int count = 0;
         float** columns = ReadColumnsFile(path, 2, count);
         // The bounds are swapped against the reader by rows: the first index is the column, 1 to
         // 2, and the second the row.
         if (columns) free_matrix(columns, 1, 2, 1, count);
         return columns != nullptr;
       }},
      {"the grid file",
       [](const std::string& path) {
         // SaveSdistVector takes no path, so it goes through the global record. The record keeps
         // it until the reader runs, which therefore ignores its own argument.
         DataFileLocation.SdistFilePath = path;
         // Element 0 is a filler: the four values sit at 1 to 4, as in the one-based arrays. The
         // radii, times and speed steps further down are laid out the same way.
         float s[] = {0, 1, 2, 3, 4};
         ASSERT_TRUE(SaveSdistVector(s, 4));
       },
       2,
       [](const std::string&) {
         int count = 0;
         OneBasedArray<float> values;
         return LoadSdistVector(&count, &values);
       }},
      {"the Lamm preference file",
       [](const std::string& path) {
         ProgramPaths.LammPreferenceFile = path;
         SaveLammEqParameterPreferences(nullptr);
       },
       5, [](const std::string&) { return ReadLammEqParameterPreferences(nullptr); }},
      {"a saved analysis",
       [](const std::string& path) {
         const std::vector<float> v = TempParameterValues(false);
         ASSERT_EQ(CVector(static_cast<unsigned>(v.size()), v.data()).WriteFile(path), 1);
       },
       120, [](const std::string& path) { return ReloadParameters(nullptr, path) != 0; }},
      {"the equilibrium planner's parameter file",
       [](const std::string& path) { ASSERT_TRUE(SaveTimeToEqParameters(path)); }, 30,
       [](const std::string& path) { return LoadTimeToEqParameters(path); }},
      {"a mean field file beside a saved analysis",
       [](const std::string& path) {
         const float radii[] = {0, 6.0f, 6.1f, 6.2f, 6.3f};
         const double times[] = {0, 100, 200};
         OneBasedMatrix<float> field(1, 2, 1, 4);
         for (int k = 1; k <= 2; ++k)
           for (int l = 1; l <= 4; ++l) field[k][l] = 0.1f * static_cast<float>(k + l);
         CCtotMovie movie;
         movie.SetFrames(2, 2, radii, times, field.get(), 6.0f, 7.2f, 1.0, 50000.0f);
         ASSERT_EQ(movie.SaveAs(path), 1);
       },
       3, [](const std::string& path) { return CCtotMovie().Read(path) == 1; }},
      {"an instrument method file",
       [](const std::string& path) {
         const float starts[] = {0, 0, 3600}, rpms[] = {0, 10000, 20000}, rates[] = {0, 300, 300};
         CRotorSpeedProfile profile;
         profile.SetSteps(2, starts, rpms, rates);
         ASSERT_TRUE(profile.WriteEquMethodRows(path, 90, 20, 0, 1, false));
       },
       2, [](const std::string& path) { return CRotorSpeedProfile().SpeedStepsFromEqu(path); }},
      {"speed steps",
       [](const std::string& path) {
         const float starts[] = {0, 0, 1000}, rpms[] = {0, 40000, 50000}, rates[] = {0, 300, 300};
         CRotorSpeedProfile profile;
         ASSERT_TRUE(profile.SetSteps(2, starts, rpms, rates));
         ASSERT_TRUE(profile.SaveSpeedSteps(path));
       },
       2, [](const std::string& path) { return CRotorSpeedProfile().LoadSpeedSteps(path); }},
  };
}

TEST_F(NumberFileReaders, EachRefusesAFileDamagedAtOneWordNamingTheLineAndTheWord) {
  for (const Reader& reader : Readers()) {
    // Four ways to be wrong: a number with a tail, no number at all, a number that a double holds
    // but a float (up to about 3.4e38) does not, and a word that the standard conversions accept
    // as infinity.
    for (const std::string word : {"7.82x", "n/a", "1e300", "inf"}) {
      SCOPED_TRACE(std::string(reader.name) + ", " + word);
      // The same name serves all rows and words. The writer runs again for each word, so the
      // damage of one round does not reach the next.
      const std::string path = folder.File("numbers.txt");
      reader.write(path);
      ASSERT_TRUE(std::filesystem::exists(path));
      const std::string damaged = DamagedAt(ReadWholeFile(path), reader.line, word);
      // The old text was read before this line empties the file. Binary mode keeps the line ends
      // as they are, and the unnamed stream closes at the end of the statement, so the reader
      // meets the complete file.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
      backend().ClearLog();
      EXPECT_FALSE(reader.read(path));
      EXPECT_EQ(
          LogLinesWith("line " + std::to_string(reader.line) + " holds \"" + word + "\"").size(),
          1u);
    }
  }
}

}  // namespace
