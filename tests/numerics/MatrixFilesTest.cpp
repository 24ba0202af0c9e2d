/*
 * Writes matrices and columns of numbers as text, reads them back and checks both the values and
 * the error boxes that failures raise. The matrix writers are called through one table of
 * functions, so the same checks cover float and double, plain and transposed; files go to a
 * scratch folder owned by the fixture. Failures are judged by the return value, the count handed
 * back and the backend's log. That log keeps growing within a test, so loops that count boxes
 * clear it at the start of each pass. What a reader returns belongs to the test, which frees it
 * with the bounds the reader gave it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "numerics/MatrixFiles.h"
#include "numerics/OneBasedArrays.h"
#include "support/TestSupport.h"

namespace {

// GoogleTest builds a new fixture object for each test, so no test finds files left in the folder
// by another.
class MatrixFiles : public HeadlessTest {
 protected:
  // Log lines of error boxes whose text is exactly this message.
  std::vector<std::string> BoxesWithText(const std::string& text) const {
    // The marks on both sides pin the whole message: a box that adds a reason in brackets after
    // the path does not match the text without it.
    return LogLinesWith(") " + text + " -> ");
  }
  // Counts boxes whatever their text. Next to an exact match it shows that no further box
  // appeared, and a count of zero shows a silent success.
  std::size_t BoxCount() const { return LogLinesWith("box [").size(); }

  ScratchFolder folder;
};

// Both precisions and both directions go through one writer table.
struct WriterCase {
  const char* name;
  // Tells the tests which layout to expect; the function itself is given the matrix untransposed
  // in either case.
  bool transposed;
  // Takes the row bounds, the column bounds, the values row by row and the path, and returns what
  // the writer reported. There must be a value for each element within the bounds.
  std::function<bool(int, int, int, int, const std::vector<double>&, const std::string&)> write;
};

const WriterCase kWriters[] = {
    {"WriteMatrixFile", false,
     [](int rl, int rh, int cl, int ch, const std::vector<double>& values, const std::string& p) {
       float** m = matrix(rl, rh, cl, ch);
       // k runs on across the rows while i and j start at the given lower bounds, so the same list
       // fills a matrix of any bounds.
       for (int i = rl, k = 0; i <= rh; ++i)
         for (int j = cl; j <= ch; ++j) m[i][j] = static_cast<float>(values[k++]);
       // The result is kept until the matrix is freed, so a failed write releases it too. Freeing
       // needs the same four bounds as the allocation.
       const bool ok = WriteMatrixFile(m, rl, rh, cl, ch, p);
       free_matrix(m, rl, rh, cl, ch);
       return ok;
     }},
    {"WriteDMatrixFile", false,
     [](int rl, int rh, int cl, int ch, const std::vector<double>& values, const std::string& p) {
       double** m = dmatrix(rl, rh, cl, ch);
       for (int i = rl, k = 0; i <= rh; ++i)
         for (int j = cl; j <= ch; ++j) m[i][j] = values[k++];
       const bool ok = WriteDMatrixFile(m, rl, rh, cl, ch, p);
       free_dmatrix(m, rl, rh, cl, ch);
       return ok;
     }},
    {"WriteMatrixFileTransposed", true,
     [](int rl, int rh, int cl, int ch, const std::vector<double>& values, const std::string& p) {
       float** m = matrix(rl, rh, cl, ch);
       for (int i = rl, k = 0; i <= rh; ++i)
         for (int j = cl; j <= ch; ++j) m[i][j] = static_cast<float>(values[k++]);
       // The bounds stay those of the matrix in memory; swapping lines and columns is left to the
       // writer.
       const bool ok = WriteMatrixFileTransposed(m, rl, rh, cl, ch, p);
       free_matrix(m, rl, rh, cl, ch);
       return ok;
     }},
    {"WriteDMatrixFileTransposed", true,
     [](int rl, int rh, int cl, int ch, const std::vector<double>& values, const std::string& p) {
       double** m = dmatrix(rl, rh, cl, ch);
       for (int i = rl, k = 0; i <= rh; ++i)
         for (int j = cl; j <= ch; ++j) m[i][j] = values[k++];
       const bool ok = WriteDMatrixFileTransposed(m, rl, rh, cl, ch, p);
       free_dmatrix(m, rl, rh, cl, ch);
       return ok;
     }},
};

}  // namespace

// Each writer gets a file of its own, so the text compared cannot come from the writer before it.
// The tab stands before the first value of a line as well, and none follows the last.
TEST_F(MatrixFiles, WritersPutATabBeforeEveryValue) {
  for (const WriterCase& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string path = folder.File(std::string(w.name) + ".txt");
    ASSERT_TRUE(w.write(1, 2, 1, 2, {1, 2, 3, 4}, path));
    EXPECT_EQ(ReadWholeFile(path), w.transposed ? "\t1.000000\t3.000000\n\t2.000000\t4.000000\n"
                                                : "\t1.000000\t2.000000\n\t3.000000\t4.000000\n");
  }
  EXPECT_EQ(BoxCount(), 0u);
}

// Written with six decimals, read back as floats: the same numbers to the
// written precision, for any bounds of the written matrix.
TEST_F(MatrixFiles, TablesRoundTripThroughBothReaders) {
  // Neither lower bound is 1, whereas the readers below return matrices that start at 1: element
  // [0][3] comes back as [1][1].
  const int rl = 0, rh = 2, cl = 3, ch = 6;  // 3 rows, 4 columns
  std::vector<double> values;
  // The values have both signs and at most six decimals, so the text loses nothing of the doubles:
  // k = 1 gives -1.265433 and k = 2 gives -4.969134.
  for (int k = 0; k < 12; ++k) values.push_back(-2.5 + 1.234567 * k * (k % 2 ? 1 : -1));
  const auto at = [&](int row, int col) { return values[static_cast<std::size_t>(row * 4 + col)]; };
  for (const WriterCase& w : kWriters) {
    SCOPED_TRACE(w.name);
    // Every writer uses the same path, so each must replace the earlier table; appended lines
    // would show in the count.
    const std::string path = folder.File("table.txt");
    ASSERT_TRUE(w.write(rl, rh, cl, ch, values, path));
    // The transposed file has four lines of three numbers, and the readers must be told the number
    // per line; they find the number of lines themselves.
    const int lines = w.transposed ? 4 : 3, perLine = w.transposed ? 3 : 4;
    // m[line][k] and its transpose hold written row r, column c at:
    const auto written = [&](int line, int k) { return w.transposed ? at(k, line) : at(line, k); };

    int count = -1;
    float** rows = ReadRowsFile(path, perLine, count);
    ASSERT_NE(rows, nullptr);
    // Stops the test on a wrong count, which would otherwise send the loops below outside the
    // matrix.
    ASSERT_EQ(count, lines);
    for (int l = 1; l <= lines; ++l)
      for (int k = 1; k <= perLine; ++k) EXPECT_NEAR(rows[l][k], written(l - 1, k - 1), 1e-6);
    free_matrix(rows, 1, count, 1, perLine);

    // The same file with the indices exchanged: the first index is the place in the line, the
    // second the line. The bounds passed to free_matrix are exchanged accordingly.
    float** columns = ReadColumnsFile(path, perLine, count);
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(count, lines);
    for (int l = 1; l <= lines; ++l)
      for (int k = 1; k <= perLine; ++k) EXPECT_NEAR(columns[k][l], written(l - 1, k - 1), 1e-6);
    free_matrix(columns, 1, perLine, 1, count);
  }
  EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(MatrixFiles, MissingOrUnreadableFilesFailWithTheOpenMessage) {
  const std::string missing = folder.File("no such folder/table.txt");
  const std::string folderPath = folder.path().string();  // a folder cannot be read as a file
  for (const std::string& path : {missing, folderPath}) {
    SCOPED_TRACE(path);
    backend().ClearLog();
    // Neither starts at 0, so the zeros expected after a failure must have been written by the
    // readers; count is set again before the second one.
    int count = 7, last = 7;
    EXPECT_EQ(ReadRowsFile(path, 2, count), nullptr);
    EXPECT_EQ(count, 0);
    count = 7;
    EXPECT_EQ(ReadColumnsFile(path, 2, count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadFloatColumn(path, last, 1), nullptr);
    EXPECT_EQ(last, 0);  // no elements
    // One box from each of the three readers. Their message ends with the path, while the writers'
    // message further down adds the system's reason.
    EXPECT_EQ(BoxesWithText("Attention: could not open " + path).size(), 3u);
    EXPECT_EQ(BoxCount(), 3u);
  }

  backend().ClearLog();
  float** m = matrix(1, 1, 1, 1);
  m[1][1] = 1;
  EXPECT_FALSE(WriteMatrixFile(m, 1, 1, 1, 1, missing));
  EXPECT_FALSE(WriteMatrixFileTransposed(m, 1, 1, 1, 1, missing));
  free_matrix(m, 1, 1, 1, 1);
  double** d = dmatrix(1, 1, 1, 1);
  d[1][1] = 1;
  EXPECT_FALSE(WriteDMatrixFile(d, 1, 1, 1, 1, missing));
  EXPECT_FALSE(WriteDMatrixFileTransposed(d, 1, 1, 1, 1, missing));
  free_dmatrix(d, 1, 1, 1, 1);
  const std::string why = " (No such file or directory)";
  EXPECT_EQ(BoxesWithText("Attention: could not open " + missing + why).size(), 4u);
  OneBasedArray<float> v(1, 3);
  // Its result is not looked at here; the box is the evidence of the failure, and the log is not
  // cleared, so the count goes from 4 to 5.
  WriteFloatColumn(missing, v.data(), 3, 1);
  EXPECT_EQ(BoxesWithText("Attention: could not open " + missing + why).size(), 5u);
  // The writers must not create the missing folder or the file on their way to failing.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// A device (one that refuses every write, like a full disk) is no file to
// write a table into: refused, so the writer must not report success.
TEST_F(MatrixFiles, AFailedWriteIsNotReportedAsSuccess) {
  const std::string full = "/dev/full";
  if (!std::filesystem::exists(full)) GTEST_SKIP() << "no " << full << " on this system";
  float** m = matrix(1, 2, 1, 2);
  EXPECT_FALSE(WriteMatrixFile(m, 1, 2, 1, 2, full));
  free_matrix(m, 1, 2, 1, 2);
  // The reason is the kind of the target, not a full disk: the writer refuses the device at
  // opening, before any value could be lost.
  const std::string why = " (it is a character device, not a plain file, and is left as it is)";
  EXPECT_EQ(BoxesWithText("Attention: could not open " + full + why).size(), 1u);
  OneBasedArray<float> v(1, 3);
  WriteFloatColumn(full, v.data(), 3, 1);
  EXPECT_EQ(BoxesWithText("Attention: could not open " + full + why).size(), 2u);
}

// Every line counts and holds its numbers: a short or damaged line makes the
// table fail as a whole, the box naming the line and the word (a wanted
// number that only began with digits, "7.82x", inf or 1e300 was taken).
TEST_F(MatrixFiles, MalformedTablesFailCleanlyOrReadWhatIsThere) {
  // want is a flat list of pairs: {1, 2, 3, 4} stands for two lines of two numbers, so the line
  // count is half its size.
  struct Case {
    const char* name;
    std::string contents;
    std::vector<float> want;  // two numbers per line; empty: the read fails
    std::string named = {};   // the line and word a failure names
  };
  const std::string longTail(3000, 'x');
  // Words after the second may be anything, while a bad word among the first two fails the file. A
  // comma does not separate numbers: "1,2" is reported as 1 value of 2. A missing final line end
  // is accepted, but an extra empty line at the end counts as a line without values.
  const Case cases[] = {
      {"empty file", "", {}, "line 1 holds 0 of the 2 values"},
      {"a blank line only", "\n", {}, "line 1 holds 0 of the 2 values"},
      {"garbage line", "1 2\nabc def\n5 6\n", {}, "line 2 holds \"abc\", which is not"},
      {"short line", "1 2\n3\n5 6\n", {}, "line 2 holds 1 of the 2 values"},
      {"ends with an empty line", "1 2\n3 4\n\n", {}, "line 3 holds 0 of the 2 values"},
      {"number then garbage", "1 2\n3x 4\n", {}, "line 2 holds \"3x\""},
      {"last wanted number then garbage", "1 2\n3 7.82x\n", {}, "line 2 holds \"7.82x\""},
      {"infinity", "1 2\ninf 4\n", {}, "line 2 holds \"inf\""},
      {"beyond a float", "1 1e300\n", {}, "line 1 holds \"1e300\", which lies beyond"},
      {"hexadecimal", "0x10 2\n", {}, "line 1 holds \"0x10\""},
      {"comma separated", "1,2\n", {}, "line 1 holds 1 of the 2 values"},
      {"no line end at the end", "1 2\n3 4", {1, 2, 3, 4}},
      {"crlf line ends and tabs", "\t1\t2\r\n\t3\t4\r\n", {1, 2, 3, 4}},
      {"text after the wanted numbers", "1 2 three\n3 4 5 6\n", {1, 2, 3, 4}},
      {"exponents and signs", "-1e-3 +2.5E2\n.5 -0\n", {-1e-3f, 250.0f, 0.5f, 0.0f}},
      {"a line longer than any read buffer", "1 2 " + longTail + "\n3 4\n", {1, 2, 3, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    backend().ClearLog();
    const std::string path = folder.Write("malformed.txt", k.contents);
    int count = -1;
    float** m = ReadRowsFile(path, 2, count);
    if (k.want.empty()) {
      EXPECT_EQ(m, nullptr);
      EXPECT_EQ(count, 0);
      // The text is matched up to the end of k.named, so a case need give just the start of the
      // complaint, such as the line and the word.
      EXPECT_EQ(LogLinesWith(") Attention: could not read from " + path + ": " + k.named).size(),
                1u);
      continue;
    }
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(count, static_cast<int>(k.want.size() / 2));
    for (int l = 1; l <= count; ++l)
      for (int c = 1; c <= 2; ++c) EXPECT_FLOAT_EQ(m[l][c], k.want[(l - 1) * 2 + c - 1]);
    free_matrix(m, 1, count, 1, 2);
    EXPECT_EQ(BoxCount(), 0u);
  }
}

// The caller chooses the first index and gets the last one back: three values from 0 end at 2,
// four values from 3 end at 6. The array must be freed with that same pair.
TEST_F(MatrixFiles, ColumnsRoundTripFromAnyFirstIndex) {
  const std::string path = folder.Write("column.txt", "5\n6\n7\n");
  int last = -1;
  float* v = ReadFloatColumn(path, last, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(last, 2);
  EXPECT_EQ(v[0], 5.0f);
  EXPECT_EQ(v[1], 6.0f);
  EXPECT_EQ(v[2], 7.0f);
  free_vector(v, 0, last);

  OneBasedArray<float> out(1, 6);
  // Multiples of a quarter are exact in float and in six decimals, so the values read back can be
  // compared with EXPECT_EQ. Element 3 is 4.5 - 3.25 = 1.25.
  for (int i = 1; i <= 6; ++i) out[i] = 0.5f * static_cast<float>(i * i) - 3.25f;
  WriteFloatColumn(path, out.data(), 6, 3);  // values 3..6
  EXPECT_EQ(ReadWholeFile(path), "1.250000\n4.750000\n9.250000\n14.750000\n");
  v = ReadFloatColumn(path, last, 3);
  ASSERT_EQ(last, 6);
  for (int i = 3; i <= 6; ++i) EXPECT_EQ(v[i], out[i]);
  free_vector(v, 3, last);
  EXPECT_EQ(BoxCount(), 0u);
}

// Every line's first word is read whole: a line without a number repeated
// the value before it and "7.82x" read as 7.82. The file is refused naming
// the line and the word, and nothing of it is read.
TEST_F(MatrixFiles, ColumnReaderReadsEveryLineWholeOrRefusesTheFile) {
  // named decides the branch: with a text the read must fail, and want is left empty.
  struct Case {
    const char* name;
    std::string contents;
    std::string named;  // empty: read
    std::vector<float> want;
  };
  // Here "7,82" is named as a bad word, where the table reader reports a missing value. Text after
  // the first word is ignored, but a blank line, even the last, refuses the file.
  const Case cases[] = {
      {"garbage in the middle",
       "5\nabc\n7\nxyz\n",
       "line 2 holds \"abc\", which is not a number",
       {}},
      {"garbage first", "??\n2\n", "line 1 holds \"??\"", {}},
      {"a number with a tail", "5\n7.82x\n", "line 2 holds \"7.82x\"", {}},
      {"a decimal comma", "5\n7,82\n", "line 2 holds \"7,82\"", {}},
      {"empty file", "", "line 1 holds no value", {}},
      {"blank line at the end", "1\n2\n\n", "line 3 holds no value", {}},
      {"text after the number", "1 a\n2 b\n", "", {1, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    backend().ClearLog();
    const std::string path = folder.Write("column.txt", k.contents);
    int last = -1;
    float* v = ReadFloatColumn(path, last, 1);
    if (!k.named.empty()) {
      EXPECT_EQ(v, nullptr);
      // With first index 1, a last index of 0 is an empty range, so a loop from 1 to last does
      // nothing after a refusal.
      EXPECT_EQ(last, 0);
      EXPECT_EQ(LogLinesWith("could not read from " + path + ": " + k.named).size(), 1u);
      continue;
    }
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(last, static_cast<int>(k.want.size()));
    for (int i = 1; i <= last; ++i) EXPECT_EQ(v[i], k.want[i - 1]) << i;
    free_vector(v, 1, last);
    EXPECT_EQ(BoxCount(), 0u);
  }
}
