/*
 * Checks a float vector that either owns its block or views an array belonging to the caller. The
 * wrapping tests follow one block through attaching, copying, moving and resizing, and look at the
 * caller's array afterwards to see which operations reached it. The remaining tests cover extremes
 * over index ranges, number formatting into fixed buffers, arithmetic and growth, and text files.
 * The file tests use a scratch folder and the captured log, and they compare the contents before
 * and after a refused read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "numerics/CVector.h"
#include "numerics/OneBasedArrays.h"
#include "support/TestSupport.h"

namespace {

// The constructor has to copy, because v is destroyed when this function returns.
CVector Values(std::vector<float> v) {
  return CVector(static_cast<unsigned>(v.size()), v.data());
}

// An empty vector has null data and count 0, which makes an empty range here.
std::vector<float> Contents(const CVector& v) {
  return std::vector<float>(v.data(), v.data() + v.count());
}

}  // namespace

TEST(CVectorWrapping, FlushesVanishingValuesInTheCallersArrayAndNeverFreesIt) {
  float* array = vector(1, 4);
  // The two middle values are tiny but not zero. Attaching replaces them with 0 in the array
  // itself, so wrapping an array can change it even if nothing is written through the view
  // afterwards.
  array[1] = 2.0f, array[2] = 1e-31f, array[3] = -3e-40f, array[4] = 5.0f;
  {
    CVector view;
    // The final 1 says that the values start at array[1]; element 0 of the view is therefore
    // array[1].
    view.AttachFrom(array, 4, 1);
    EXPECT_FALSE(view.owns());
    EXPECT_EQ(Contents(view), (std::vector<float>{2, 0, 0, 5}));
    EXPECT_EQ(array[2], 0.0f);
    EXPECT_EQ(array[3], 0.0f);
    view[0] = 7.0f;  // a view writes through
  }
  EXPECT_EQ(array[1], 7.0f);
  free_vector(array, 1, 4);  // the sanitizer build catches a block freed twice

  CVector none;
  none.AttachFrom(nullptr, 0, 1);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_FALSE(none.owns());
}

// Every operation that leaves the caller's block must take an owned copy and
// leave the block itself alone, whatever happens to the vector afterwards.
TEST(CVectorWrapping, OperationsThatReplaceTheBlockLeaveTheCallersArrayIntact) {
  float* array = vector(1, 3);
  array[1] = 1, array[2] = 2, array[3] = 3;
  {
    // Each vector wraps the same block and then goes through a different operation. All of them
    // are destroyed at the closing brace, before the array is checked and freed.
    CVector appended, resized, assigned, moved, copied;
    appended.AttachFrom(array, 3, 1);
    appended.Append(4.0f);
    EXPECT_TRUE(appended.owns());
    EXPECT_EQ(Contents(appended), (std::vector<float>{1, 2, 3, 4}));
    resized.AttachFrom(array, 3, 1);
    // Shrinking must take a copy too, even though the caller's block would be large enough.
    resized.Resize(2);
    EXPECT_EQ(Contents(resized), (std::vector<float>{1, 2}));
    assigned.AttachFrom(array, 3, 1);
    assigned.Assign(Values({9}));
    EXPECT_EQ(Contents(assigned), (std::vector<float>{9}));
    moved.AttachFrom(array, 3, 1);
    // A move hands on the view as it is: same address, still not owned. A copy, further down, gets
    // a block of its own.
    CVector target(std::move(moved));
    EXPECT_FALSE(target.owns());
    EXPECT_EQ(target.data(), array + 1);
    copied.AttachFrom(array, 3, 1);
    CVector copy(copied);
    EXPECT_TRUE(copy.owns());
    EXPECT_NE(copy.data(), array + 1);
    // Writes into the three vectors that should have their own blocks. The target of the move is
    // left out, since it still views the array and a write would rightly show there.
    appended[0] = resized[0] = copy[0] = -1.0f;
  }
  EXPECT_EQ(array[1], 1.0f);
  EXPECT_EQ(array[3], 3.0f);
  free_vector(array, 1, 3);
}

TEST(CVectorConstruction, CopiesAreDeepAndKeepTheAttribute) {
  const float values[] = {1, 2, 3};
  // The third argument is the attribute, which a copy takes over along with the values.
  CVector original(3, values, 5);
  CVector copy(original);
  copy[1] = -2.0f;
  EXPECT_EQ(original[1], 2.0f);
  EXPECT_EQ(copy.attribute(), 5);
  CVector empty;
  CVector emptyCopy(empty);
  EXPECT_EQ(emptyCopy.data(), nullptr);
  EXPECT_EQ(emptyCopy.count(), 0u);
  EXPECT_TRUE(emptyCopy.owns());
  EXPECT_EQ(CVector(0).data(), nullptr);

  CVector moved(std::move(original));
  EXPECT_EQ(Contents(moved), (std::vector<float>{1, 2, 3}));
  // The source is left empty with null data, so its destructor cannot release the block that has
  // moved on.
  EXPECT_EQ(original.count(), 0u);
  EXPECT_EQ(original.data(), nullptr);
}

TEST(CVectorExtremes, MaxMinAndRangesClampToTheVector) {
  const CVector v = Values({3, -1, 7});
  const CVector none;
  EXPECT_EQ(v.Max(), 7.0f);
  EXPECT_EQ(v.Min(), -1.0f);
  // An empty vector, an inverted range and an index outside the vector all give 0 and no error, so
  // a caller that must tell this from a stored 0 has to check count() first.
  EXPECT_EQ(none.Max(), 0.0f);
  EXPECT_EQ(none.Min(), 0.0f);
  EXPECT_EQ(v.MaxInRange(-5, 100), 7.0f);
  EXPECT_EQ(v.MinInRange(-5, 100), -1.0f);
  EXPECT_EQ(v.MaxInRange(2, 1), 0.0f);
  // Ranges are zero-based and include both ends: 0 to 0 is exactly the first element. Bounds
  // beyond the vector are clamped to it.
  EXPECT_EQ(v.MinInRange(0, 0), 3.0f);
  EXPECT_EQ(v.At(2), 7.0f);
  EXPECT_EQ(v.At(3), 0.0f);
  EXPECT_EQ(v.At(-1), 0.0f);
  EXPECT_EQ(none.At(0), 0.0f);
}

TEST(CVectorExtremes, PositiveExtremesSetTheFlagOnlyWhenNothingIsPositive) {
  struct Case {
    std::vector<float> values;
    int first, last;
    float min, max;
    bool flagged;
  };
  // Values of 0 and below are skipped, so {-1, 0, 4} has 4 as both extremes. If no positive value
  // is left, because there is none or the range is empty, the result is 1 and the flag is raised.
  // In the third case the 9 lies past the last index, so the maximum is 2.
  const Case cases[] = {
      {{-1, 0, 4}, 0, 2, 4, 4, false},
      {{-1, 0, -4}, 0, 2, 1, 1, true},
      {{0.5f, 2, 0.1f, 9}, 0, 2, 0.1f, 2, false},
      {{0.5f, 2, 0.1f, 9}, -3, 99, 0.1f, 9, false},
      {{0.5f, 2}, 1, 0, 1, 1, true},
      {{}, 0, 5, 1, 1, true},
  };
  for (const Case& c : cases) {
    const CVector v = Values(c.values);
    bool minFlag = false, maxFlag = false;
    EXPECT_EQ(v.MinPositiveInRange(c.first, c.last, minFlag), c.min);
    EXPECT_EQ(v.MaxPositiveInRange(c.first, c.last, maxFlag), c.max);
    EXPECT_EQ(minFlag, c.flagged);
    EXPECT_EQ(maxFlag, c.flagged);
  }
  // The method raises the flag but does not clear it, so a caller must reset the flag before each
  // query whose outcome it wants to know.
  bool flag = true;  // untouched when something is positive
  Values({2}).MinPositiveInRange(0, 0, flag);
  EXPECT_TRUE(flag);
}

TEST(CVectorTickLabels, IntegersWithoutPointOthersInSixSignificantDigits) {
  struct Case {
    float value, factor;
    int size;
    const char* text;
  };
  // The value is multiplied by the factor before formatting: 2.5 * 2 prints as "5". The size
  // includes the terminating zero, so size 4 leaves three characters of -123.456 and size 1 leaves
  // an empty string. Negative zero loses its sign, and a whole number as large as 3e9 falls back
  // to exponent form.
  const Case cases[] = {
      {2.5f, 2, 20, "5"},      {2.5f, 1, 20, "2.5"},
      {2.5f, 1, 2, "2"},       {-20, 1, 20, "-20"},
      {1e5f, 1, 20, "100000"}, {1.5e-5f, 1, 20, "1.5e-05"},
      {0.25f, 1, 20, "0.25"},  {1234567.5f, 1, 20, "1.23457e+06"},
      {-0.0f, 1, 20, "0"},     {3e9f, 1, 20, "3e+09"},
      {1e20f, 1, 20, "1e+20"}, {-123.456f, 1, 4, "-12"},
      {7, 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CVector v = Values({c.value});
    char text[32];
    // Filling the buffer with 'x' exposes a missing terminator, which leftover zero bytes could
    // hide.
    std::memset(text, 'x', sizeof text);
    const int length = v.FormatElement(0, text, c.size, c.factor);
    EXPECT_STREQ(text, c.text);
    // The returned length is that of the text in the buffer after cutting, not the length the full
    // text would have had, as snprintf would report.
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
  }
}

TEST(CVectorTickLabels, PowersOfTenAndMissingValues) {
  const CVector v = Values({2, -1, 0.5f});
  char text[32];
  EXPECT_EQ(v.FormatElementPow10(0, text, 32, 1), 3);
  EXPECT_STREQ(text, "100");
  v.FormatElementPow10(1, text, 32, 1);
  EXPECT_STREQ(text, "0.1");
  v.FormatElementPow10(2, text, 32, 1);
  EXPECT_STREQ(text, "3.16228");
  // The factor scales the exponent, not the result: 10^(0.5 * 2) = 10, whereas 3.16228 * 2 would
  // be 6.32.
  v.FormatElementPow10(2, text, 32, 2);
  EXPECT_STREQ(text, "10");

  // An index outside the vector returns 0 and leaves the buffer as it was, so the caller must look
  // at the return value before using the text.
  std::strcpy(text, "keep");
  EXPECT_EQ(v.FormatElement(3, text, 32, 1), 0);
  EXPECT_EQ(CVector().FormatElement(0, text, 32, 1), 0);
  EXPECT_EQ(v.FormatElementPow10(-1, text, 32, 1), 0);
  EXPECT_STREQ(text, "keep");
}

TEST(CVectorArithmetic, ScaleEqualsAssignResizeAppend) {
  CVector v = Values({1, 2});
  EXPECT_TRUE(v.Equals(Values({1, 2})));
  EXPECT_FALSE(v.Equals(Values({1, 2, 3})));
  EXPECT_TRUE(v.Differs(Values({1, 2.5f})));
  v.Scale(3);
  EXPECT_EQ(Contents(v), (std::vector<float>{3, 6}));

  // Equal counts: the values go into the existing block.
  const float* block = v.data();
  // Reusing the block keeps pointers obtained from data() valid. The attribute is taken over even
  // though the block stays.
  v.Assign(CVector(2, std::vector<float>{4, 5}.data(), 7));
  EXPECT_EQ(v.data(), block);
  EXPECT_EQ(Contents(v), (std::vector<float>{4, 5}));
  EXPECT_EQ(v.attribute(), 7);
  v.Assign(CVector(3, std::vector<float>{6, 7, 8}.data(), 2));
  EXPECT_EQ(Contents(v), (std::vector<float>{6, 7, 8}));
  EXPECT_EQ(v.attribute(), 2);
  v.Assign(CVector());
  EXPECT_EQ(v.data(), nullptr);

  CVector r = Values({1, 2, 3});
  r.Resize(2);
  EXPECT_EQ(Contents(r), (std::vector<float>{1, 2}));
  // Growing keeps the two old values. The added elements are not checked here, so nothing should
  // depend on what they hold.
  r.Resize(4);
  EXPECT_EQ(r.count(), 4u);
  EXPECT_EQ(r[1], 2.0f);
  EXPECT_EQ(r.attribute(), 1);
  r.Resize(0);
  EXPECT_EQ(r.data(), nullptr);

  CVector a;
  a.Append(1.5f);
  EXPECT_EQ(a.count(), 1u);
  EXPECT_EQ(a.capacity(), 1u);
  EXPECT_TRUE(a.owns());
  // One value, 1.5, is already at index 0, so the value i lands at index i + 1 and a[100] holds
  // 99.
  for (int i = 0; i < 100; ++i) a.AppendValue(static_cast<float>(i));
  EXPECT_EQ(a.count(), 101u);
  EXPECT_EQ(a[100], 99.0f);
}

class CVectorFiles : public HeadlessTest {
 protected:
  ScratchFolder folder;
};

TEST_F(CVectorFiles, WrittenValuesReadBackIntoAnEmptyVector) {
  const CVector v = Values({1.5f, -2.25f, 1000, 0.000125f});
  const std::string path = folder.File("values.txt");
  ASSERT_EQ(v.WriteFile(path), 1);
  // The format is fixed with six decimals. The chosen values survive that exactly, which allows
  // Equals below; something like 1e-7 would be written as 0.000000.
  EXPECT_EQ(ReadWholeFile(path), "1.500000\n-2.250000\n1000.000000\n0.000125\n");
  CVector back;
  EXPECT_EQ(back.ReadFile(path), 1);
  EXPECT_TRUE(back.Equals(v));
  EXPECT_TRUE(back.owns());

  // Each value is written as a power of ten: 0 becomes 1, 2 becomes 100 and -1 becomes 0.1.
  ASSERT_EQ(Values({0, 2, -1}).WritePow10File(path), 1);
  EXPECT_EQ(ReadWholeFile(path), "1.000000\n100.000000\n0.100000\n");
}

TEST_F(CVectorFiles, AFixedBlockTakesAtMostItsCountAndBlankLinesArePassedOver) {
  CVector grown;
  // An empty vector grows to fit the file. The text mixes an empty line, leading spaces with CR
  // LF, a line holding just a tab, and a last line without a newline.
  ASSERT_EQ(grown.ReadFile(folder.Write("a.txt", "1\n\n  2\r\n\t\n4")), 1);
  EXPECT_EQ(Contents(grown), (std::vector<float>{1, 2, 4}));
  EXPECT_TRUE(grown.owns());

  // A vector that already has elements keeps its count. A shorter file replaces the leading values
  // and leaves the last 9, and a longer one has its surplus 8 ignored.
  CVector fixed = Values({9, 9, 9});
  fixed.ReadFile(folder.Write("b.txt", "1\n2\n"));
  EXPECT_EQ(Contents(fixed), (std::vector<float>{1, 2, 9}));
  fixed.ReadFile(folder.Write("c.txt", "5\n6\n7\n8\n"));
  EXPECT_EQ(Contents(fixed), (std::vector<float>{5, 6, 7}));
}

// A file is read whole or not at all: a word that is no number, or only
// begins with one, or a number no float holds, refuses the file with a box
// naming the line and the word, and the vector keeps what it held (the
// reader stopped there and kept the prefix, or read "7.82x" as 7.82).
TEST_F(CVectorFiles, ADamagedLineRefusesTheFileNamingTheLineAndTheWord) {
  struct Case {
    std::string text;
    std::string named;
  };
  // The first damaged line is the one named, even when a later one is damaged too. 1e39 parses as
  // a number but exceeds the largest float, about 3.4e38. The explicit length of 6 keeps the zero
  // byte, which would otherwise end the string literal; such bytes appear as \x escapes in the
  // message. The last case puts 150 spaces before the second word, so a reader that looks only at
  // the start of a line would miss it.
  const Case cases[] = {
      {"1\n2 word\n\nword\n4\n", "line 2 holds \"word\", a word after its number"},
      {"3\n-1e999\n4\n", "line 2 holds \"-1e999\", which lies beyond"},
      {"1e39\n", "line 1 holds \"1e39\", which lies beyond"},
      {"--5\n", "line 1 holds \"--5\", which is not a number"},
      {"1e\n2\n", "line 1 holds \"1e\", which is not a number"},
      {"1\n1.5.5\n3\n", "line 2 holds \"1.5.5\""},
      {"  \t 7abc\n8", "line 1 holds \"7abc\""},
      {"1\ninf\n", "line 2 holds \"inf\""},
      {"nan\n", "line 1 holds \"nan\""},
      {"0x10\n", "line 1 holds \"0x10\""},
      {"7,82\n", "line 1 holds \"7,82\""},
      {std::string("4\n5\0\x01\xff", 6) + "\n6\n", "line 2 holds \"5\\x00\\x01\\xFF\""},
      {"1" + std::string(150, ' ') + "2\n3\n", "line 1 holds \"2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    backend().ClearLog();
    // Several texts begin with a good number, so a reader that stored values while still parsing
    // would already have overwritten the 5.
    CVector v = Values({5, 6});
    const std::string path = folder.Write("m.txt", c.text);
    EXPECT_EQ(v.ReadFile(path), 0);
    EXPECT_EQ(Contents(v), (std::vector<float>{5, 6}));
    EXPECT_EQ(LogLinesWith("Attention: " + path + " is damaged: " + c.named).size(), 1u);
    // ReadText raises no file box of its own to check here; it returns the description, which must
    // begin with the same words. An empty string means success.
    EXPECT_EQ(v.ReadText(c.text).substr(0, c.named.size()), c.named);
    EXPECT_EQ(Contents(v), (std::vector<float>{5, 6}));
  }
}

// What the reader takes: every form of a decimal number, values that round
// to zero, and an empty file (no value).
TEST_F(CVectorFiles, EveryDecimalFormIsTaken) {
  CVector v;
  // Numbers too small for a float round to 0 and are accepted, while numbers too large are
  // refused: 1e-400 and the one with 500 zeros after the point both become 0.
  EXPECT_EQ(v.ReadText("1e-400\n+2.\n.5\n-3E+2\n0." + std::string(500, '0') + "1\n"), "");
  EXPECT_EQ(Contents(v), (std::vector<float>{0, 2, 0.5f, -300, 0}));
  CVector empty;
  EXPECT_EQ(empty.ReadFile(folder.Write("e.txt", "")), 1);
  EXPECT_EQ(empty.count(), 0u);
}

TEST_F(CVectorFiles, FileProblemsAreReportedAndChangeNothing) {
  CVector v = Values({1, 2});
  const std::string missing = folder.File("no/such/folder/file.txt");
  EXPECT_EQ(v.ReadFile(missing), 0);
  EXPECT_EQ(Contents(v), (std::vector<float>{1, 2}));
  EXPECT_EQ(LogLinesWith(") Attention: could not open " + missing).size(), 1u);
  EXPECT_EQ(v.WriteFile(missing), 0);
  EXPECT_EQ(v.WritePow10File(missing), 0);
  // This count covers the whole test: the text also matches the box from the failed read, and the
  // two failed writes add one each.
  EXPECT_EQ(LogLinesWith("Attention: could not open " + missing).size(), 3u);
  // A device is no file to save into: refused, and the save says so
  // instead of reporting success.
  if (std::filesystem::exists("/dev/full")) {
    // The device exists on Linux and is skipped elsewhere. Each of the two writers has to return 0
    // and leave its own box, hence the count of 2.
    EXPECT_EQ(v.WriteFile("/dev/full"), 0);
    EXPECT_EQ(v.WritePow10File("/dev/full"), 0);
    EXPECT_EQ(LogLinesWith("Attention: could not open /dev/full (it is a character device").size(),
              2u);
  }
}

TEST_F(CVectorFiles, DisplayContentsOnlyReports) {
  Values({1}).DisplayContents();
  EXPECT_EQ(LogLinesWith("Display vector contents not implemented").size(), 1u);
}
