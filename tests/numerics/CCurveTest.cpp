/*
 * Checks that a curve of x and y vectors keeps its ownership straight, reads and writes column
 * files, answers queries about its points and sorts them. Small helpers turn a list of points into
 * a curve and back, so that most tests compare whole curves by value. The file tests share a
 * fixture with a scratch folder and look in the captured log for the boxes a failure raises. Where
 * a log count matters across several cases, the log is cleared before each one. Outputs and arrays
 * in the one-based style start at element 1, while the index queries return zero-based positions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "numerics/CCurve.h"
#include "numerics/OneBasedArrays.h"
#include "support/TestSupport.h"

namespace {

// Equality is exact on both floats and lets EXPECT_EQ compare whole vectors of points. Values that
// pass through rounding need a tolerance instead, as in the write and read back test.
struct Point {
  float x, y;
  bool operator==(const Point&) const = default;
};

// Needs a curve that has both vectors: x() is null after a move, and this would dereference it.
std::vector<Point> PointsOf(const CCurve& c) {
  std::vector<Point> points;
  for (unsigned i = 0; i < c.x()->count(); ++i) points.push_back({(*c.x())[i], (*c.y())[i]});
  return points;
}

// A curve owning copies of the points.
CCurve Curve(const std::vector<Point>& points) {
  // The trailing 0, 0 in the constructor call go with these zero-based arrays; the ownership test
  // passes 1, 1 for arrays whose first value is at index 1.
  std::vector<float> xs, ys;
  for (const Point& p : points) xs.push_back(p.x), ys.push_back(p.y);
  return CCurve(xs.data(), ys.data(), static_cast<int>(points.size()), 0, 0);
}

// The x of each point is its one-based position, so a peak's x and its reported index can be
// checked against each other.
CCurve CurveOfY(const std::vector<float>& ys) {
  std::vector<Point> points;
  for (std::size_t i = 0; i < ys.size(); ++i) points.push_back({static_cast<float>(i + 1), ys[i]});
  return Curve(points);
}

}  // namespace

static_assert(!std::is_copy_constructible_v<CCurve> && !std::is_copy_assignable_v<CCurve>,
              "a copied view would delete vectors that belong to someone else");

TEST(CCurveOwnership, ViewsNeverDeleteTheirVectorsOwnersDo) {
  float* xs = vector(1, 3);
  float* ys = vector(1, 3);
  for (int i = 1; i <= 3; ++i) xs[i] = static_cast<float>(i), ys[i] = 10.0f * i;
  CVector x, y;
  // The last argument is the index of the first value, so x[0] is xs[1]. Both vectors only wrap
  // the arrays, which are released by hand at the end of the test.
  x.AttachFrom(xs, 3, 1);
  y.AttachFrom(ys, 3, 1);
  {
    // The inner scope destroys all three views before x and y are used again; a view that deleted
    // its vectors would break the checks after the brace.
    CCurve view(&x, &y);
    EXPECT_FALSE(view.owns());
    CCurve moved(std::move(view));
    EXPECT_EQ(moved.x(), &x);
    EXPECT_FALSE(moved.owns());
    CCurve another(moved.x(), moved.y());
    EXPECT_EQ(another.YAt(2.5f), 25.0f);
  }
  EXPECT_EQ(x.count(), 3u);  // the sanitizer build catches a deleted vector
  EXPECT_EQ(y.At(2), 30.0f);

  // This constructor copies out of the arrays. The curve that ends up with the copies is still
  // alive when free_vector releases xs and ys, so sharing the blocks would end in a double free.
  CCurve owner(xs, ys, 3, 1, 1);
  EXPECT_TRUE(owner.owns());
  EXPECT_EQ(PointsOf(owner), (std::vector<Point>{{1, 10}, {2, 20}, {3, 30}}));
  CCurve taken(std::move(owner));
  EXPECT_TRUE(taken.owns());
  // The source of a move must drop its pointers, otherwise two destructors would delete the same
  // vectors.
  EXPECT_EQ(owner.x(), nullptr);
  CCurve adopted(std::make_unique<CVector>(2), std::make_unique<CVector>(2));
  EXPECT_TRUE(adopted.owns());
  free_vector(xs, 1, 3);
  free_vector(ys, 1, 3);
}

class CCurveFiles : public HeadlessTest {
 protected:
  ScratchFolder folder;
};

TEST_F(CCurveFiles, ColumnsAreReadWhateverTheSeparator) {
  struct Case {
    std::string text;
    int xcol, ycol;
    std::vector<Point> points;
  };
  // A comma or semicolon followed by a space counts as one separator, while two in a row enclose
  // an empty column: "1,,3" has 3 in column 3. Text after the last wanted column, such as "extra",
  // is not examined. The last line may lack its newline, and CR LF endings are accepted.
  const Case cases[] = {
      {"1 10\n2;20\n3,30\n", 1, 2, {{1, 10}, {2, 20}, {3, 30}}},
      {"1 10\n2;20\n3,30", 1, 2, {{1, 10}, {2, 20}, {3, 30}}},
      {"1\t10\r\n2\t20\r\n", 1, 2, {{1, 10}, {2, 20}}},
      {"0 1 2 3\n4;5;6;7;extra\n", 2, 4, {{1, 3}, {5, 7}}},
      {"0,1,2\n3 4 5\n", 1, 3, {{0, 2}, {3, 5}}},
      {"1, 10\n2; 20\n", 1, 2, {{1, 10}, {2, 20}}},
      // Skipped columns may be empty; the wanted ones may not.
      {"1,,3\n4;;6\n", 1, 3, {{1, 3}, {4, 6}}},
      {",7,8\n;9;10\n", 2, 3, {{7, 8}, {9, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CCurve curve;
    EXPECT_EQ(curve.ReadFile(folder.Write("c.txt", c.text), c.xcol, c.ycol), 1);
    EXPECT_TRUE(curve.owns());
    EXPECT_EQ(PointsOf(curve), c.points);
  }
}

// Every line counts, and each column up to the wanted ones is a whole
// number: a damaged line refuses the file with a box naming the line and the
// word, and the curve stays as it was (it kept the lines before, or read
// "7.82x" as 7.82).
TEST_F(CCurveFiles, ADamagedLineRefusesTheFileNamingIt) {
  struct Case {
    std::string text;
    int xcol, ycol;
    std::string named;
  };
  // A comma is judged by its line. "3,30" alone separates two columns, as the test above shows,
  // but in "4,0<TAB>1.0" the tab already separates, so the comma must belong to a number and the
  // line is refused. The empty fourth line of the second case counts as a line without values. In
  // "a 1 2" the bad word sits in a column nobody asked for and still refuses the file.
  const Case cases[] = {
      {"1,,3\n", 2, 3, "line 1 holds no value in column 2"},
      {"1 10\n2;20\n3,30\n\n", 1, 2, "line 4 holds no value in column 1"},
      {"1 10\nx 20\n3 30\n", 1, 2, "line 2 holds \"x\", which is not a number (column 1)"},
      {"1 10\n2 7.82x\n", 1, 2, "line 2 holds \"7.82x\", which is not a number (column 2)"},
      {"1 10\n2 20\n3 inf\n", 1, 2, "line 3 holds \"inf\""},
      {"1 1e999\n", 1, 2, "line 1 holds \"1e999\", which lies beyond"},
      {"a 1 2\n", 2, 3, "line 1 holds \"a\", which is not a number (column 1)"},
      // Decimal commas: read as separators, "4,5<TAB>0,3" gave s 4 and c 5,
      // "4,0<TAB>1.0" s 4 and c 0.
      {"4,5\t0,3\n", 1, 2, "line 1 holds \"4,5\", where a comma stands inside a number"},
      {"4.0\t1.0\n4,0\t1.0\n", 1, 2, "line 2 holds \"4,0\", where a comma stands"},
      {"1 2\n3 0,5\n", 1, 2, "line 2 holds \"0,5\", where a comma stands"},
      {"4,5;0,3\n", 1, 2, "line 1 holds \"4,5;0,3\", where a comma stands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case writes to the same path, so boxes left from an earlier case could be counted
    // again below.
    backend().ClearLog();
    CVector x(1), y(1);
    CCurve curve(&x, &y);
    const std::string path = folder.Write("c.txt", c.text);
    EXPECT_EQ(curve.ReadFile(path, c.xcol, c.ycol), 0);
    // Comparing the address shows that the curve still views x and was not given fresh vectors
    // before the failure.
    EXPECT_EQ(curve.x(), &x);
    EXPECT_EQ(LogLinesWith(path + " is damaged: " + c.named).size(), 1u);
  }
  CCurve curve;
  // An empty file has no line to name and gets its own message. CVector::ReadFile, by contrast,
  // accepts an empty file.
  const std::string empty = folder.Write("e.txt", "");
  EXPECT_EQ(curve.ReadFile(empty, 1, 2), 0);
  EXPECT_EQ(LogLinesWith(empty + " is empty").size(), 1u);
}

TEST_F(CCurveFiles, AveragedReadingMeansGroupsOfLines) {
  const std::string path = folder.Write("a.txt", "1 10\n2 20\n3 30\n4 40\n5 50\n");
  CCurve curve;
  EXPECT_EQ(curve.ReadFileAveraged(path, 1, 2, 2), 1);
  // Groups of two give (1 + 2) / 2 = 1.5 and (3 + 4) / 2 = 3.5. The fifth line is left over and is
  // averaged over itself alone, so it stays (5, 50) and is neither dropped nor halved.
  EXPECT_EQ(PointsOf(curve), (std::vector<Point>{{1.5f, 15}, {3.5f, 35}, {5, 50}}));
  EXPECT_EQ(curve.ReadFileAveraged(path, 1, 2, 5), 1);
  EXPECT_EQ(PointsOf(curve), (std::vector<Point>{{3, 30}}));
  // A group size of 1 keeps every line as its own point.
  EXPECT_EQ(curve.ReadFileAveraged(path, 1, 2, 1), 1);
  EXPECT_EQ(curve.x()->count(), 5u);
}

TEST_F(CCurveFiles, WrittenCurvesReadBack) {
  const CCurve curve = Curve({{0.001f, -3.25e7f}, {2.5f, 1.0f / 3}, {1e-20f, 42}});
  const std::string path = folder.File("curve.dat");
  ASSERT_EQ(curve.WriteFile(path), 1);
  // Exponent notation with six decimals keeps seven significant digits whatever the magnitude, so
  // 1e-20 survives the trip. The rounding error is at most about 5e-7 of the value, within the
  // 1e-6 allowed below.
  EXPECT_EQ(ReadWholeFile(path).substr(0, 27), "1.000000e-03 -3.250000e+07\n");
  CCurve back;
  ASSERT_EQ(back.ReadFile(path, 1, 2), 1);
  const auto original = PointsOf(curve), read = PointsOf(back);
  ASSERT_EQ(read.size(), original.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_NEAR(read[i].x, original[i].x, 1e-6 * std::abs(original[i].x));
    EXPECT_NEAR(read[i].y, original[i].y, 1e-6 * std::abs(original[i].y));
  }

  // WriteXYFile takes one-based arrays: element 0 is padding and must not show up in the file. It
  // writes fixed notation, unlike CCurve::WriteFile.
  const float x[] = {0, 1, 2}, y[] = {0, 0.5f, -4};
  WriteXYFile(path, 2, x, y);
  EXPECT_EQ(ReadWholeFile(path), "1.000000 0.500000\n2.000000 -4.000000\n");
  ASSERT_EQ(back.ReadFile(path, 1, 2), 1);
  EXPECT_EQ(PointsOf(back), (std::vector<Point>{{1, 0.5f}, {2, -4}}));
}

// Reading gives the curve a new pair of vectors of its own and lets go of the viewed ones, so a
// view becomes an owner and x and y keep their old values.
TEST_F(CCurveFiles, ReadingOverAViewLeavesTheViewedVectorsAlone) {
  CVector x(2), y(2);
  x[0] = 7, y[0] = 8;
  CCurve curve(&x, &y);
  ASSERT_EQ(curve.ReadFile(folder.Write("v.txt", "1 2\n"), 1, 2), 1);
  EXPECT_TRUE(curve.owns());
  EXPECT_NE(curve.x(), &x);
  EXPECT_EQ(x[0], 7.0f);
  EXPECT_EQ(y[0], 8.0f);
}

TEST_F(CCurveFiles, FileProblemsAreReportedAndLeaveTheCurve) {
  CVector x(1), y(1);
  CCurve curve(&x, &y);
  // The folder "none" does not exist, so opening fails for writing as well as for reading. The
  // four calls below must each leave exactly one box.
  const std::string missing = folder.File("none/curve.dat");
  EXPECT_EQ(curve.ReadFile(missing, 1, 2), 0);
  EXPECT_EQ(curve.ReadFileAveraged(missing, 1, 2, 3), 0);
  EXPECT_EQ(curve.x(), &x);
  EXPECT_EQ(curve.WriteFile(missing), 0);
  const float a[] = {0, 1};
  WriteXYFile(missing, 1, a, a);
  EXPECT_EQ(LogLinesWith("(error) Attention: could not open " + missing).size(), 4u);
}

TEST(CCurveQueries, WindowsStopAtTheFirstPointBeyondTheirEnd) {
  const CCurve c = Curve({{1, 5}, {2, 4}, {3, 6}, {4, 1}});
  // Both ends of the window belong to it: x = 2 and x = 3 contribute 4 and 6.
  EXPECT_EQ(c.MinYInWindow(2, 3), 4.0f);
  EXPECT_EQ(c.MaxYInWindow(2, 3), 6.0f);
  EXPECT_EQ(c.MinYInWindow(0, 10), 1.0f);
  // The optional pair limits which points are looked at. Here it leaves out the fourth point,
  // whose y = 1 would otherwise be the minimum; limits outside the curve, such as -4 or 99, are
  // clamped.
  EXPECT_EQ(c.MinYInWindow(0, 10, 1, 3), 4.0f);
  EXPECT_EQ(c.MaxYInWindow(0, 10, -4, 2), 5.0f);
  EXPECT_EQ(c.MinYInWindow(0, 10, 2, 99), 1.0f);
  // A window without points yields 0, which a caller cannot tell from a real y of 0.
  EXPECT_EQ(c.MinYInWindow(5, 6), 0.0f);
  EXPECT_EQ(c.MaxYInWindow(1.5f, 1.8f), 0.0f);
  EXPECT_EQ(c.MeanYInWindow(2, 3), 5.0f);
  EXPECT_EQ(c.MeanYInWindow(5, 6), 0.0f);
  // The mean does not stop early on unsorted x.
  EXPECT_EQ(Curve({{1, 2}, {9, 100}, {1, 4}}).MeanYInWindow(0, 2), 3.0f);
  EXPECT_EQ(c.XAtMaxY(), 3.0f);
  // Of equal maxima the first one counts.
  EXPECT_EQ(Curve({{1, 2}, {2, 7}, {3, 7}}).XAtMaxY(), 2.0f);
}

TEST(CCurveQueries, NearestPointsTakeTheFirstOfEquallyClose) {
  const CCurve c = Curve({{1, 30}, {2, 10}, {3, 20}});
  EXPECT_EQ(c.NearestXIndex(2.5f), 1);
  EXPECT_EQ(c.NearestXIndex(-7), 0);
  EXPECT_EQ(c.NearestXIndex(70), 2);
  EXPECT_EQ(Curve({{4, 1}}).NearestXIndex(0), 0);
  float x = 0, y = 0;
  EXPECT_EQ(c.NearestPointByX(2.9f, &x, &y), 2);
  EXPECT_EQ((Point{x, y}), (Point{3, 20}));
  // The distances in y are 16, 4 and 6, so the second point wins. Either output pointer may be
  // null when the caller does not need that coordinate.
  EXPECT_EQ(c.NearestPointByY(14, &x, nullptr), 1);
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(c.NearestPointByY(25, nullptr, &y), 0);  // 30 and 20 equally close: 30 comes first
  EXPECT_EQ(y, 30.0f);
  // Unscaled squared distance: y dominates here.
  EXPECT_EQ(c.NearestPoint(1, 12, &x, &y), 1);
  // The first point is at 1.9^2 + 1^2 = 4.61 and the third at 0.1^2 + 9^2 = 81.01, so the first
  // wins although the third is much closer in x.
  EXPECT_EQ(c.NearestPoint(2.9f, 29, nullptr, nullptr), 0);
}

TEST(CCurveQueries, YAtInterpolatesInsideAndExtrapolatesFromTheEnds) {
  const CCurve c = Curve({{1, 1}, {2, 2}, {3, 4}});
  struct Case {
    float x, y;
  };
  // Outside the curve the nearest end segment is extended: at 3.5 the last slope of 2 gives 4 +
  // 0.5 * 2 = 5, and at 0 the first slope of 1 gives 1 - 1 = 0.
  for (Case k : {Case{3.5f, 5}, Case{2, 2}, Case{1.5f, 1.5f}, Case{2.5f, 3}, Case{0, 0},
                 Case{2.75f, 3.5f}, Case{1, 1}}) {
    SCOPED_TRACE(k.x);
    EXPECT_FLOAT_EQ(c.YAt(k.x), k.y);
  }
}

TEST(CCurveQueries, PeaksAreStrictMaximaHighestFirst) {
  struct Case {
    std::vector<float> y;
    int maxCount, n;
    std::vector<float> heights;
    std::vector<int> positions;
  };
  // A peak must be strictly higher than n neighbours on each side, and those neighbours must
  // exist. The plateau 3, 3 therefore yields nothing, and with n = 2 the 4 in the fourth case is
  // no peak because only one point follows it. When maxCount cuts the list, the highest peaks
  // stay; equal heights keep their order along the curve.
  const Case cases[] = {
      {{0, 2, 1, 3, 3, 0}, 10, 1, {2}, {2}},
      {{0, 2, 0, 5, 0}, 1, 1, {5}, {4}},
      {{0, 3, 0, 5, 0, 3, 0}, 10, 1, {5, 3, 3}, {4, 2, 6}},
      {{0, 1, 2, 9, 2, 1, 0, 4, 0}, 10, 2, {9}, {4}},
      {{0, 4, 0}, 10, 2, {}, {}},
      {{1, 1, 1, 1}, 10, 1, {}, {}},
  };
  for (const Case& c : cases) {
    const CCurve curve = CurveOfY(c.y);
    // Results start at element 1 and element 0 stays unused, so each array needs room for one more
    // than the number of peaks found.
    float xs[12] = {}, ys[12] = {};
    int indices[12] = {};
    const int found = curve.FindPeaks(xs, ys, indices, c.maxCount, c.n);
    ASSERT_EQ(found, static_cast<int>(c.heights.size()));
    for (int k = 1; k <= found; ++k) {
      EXPECT_EQ(ys[k], c.heights[static_cast<std::size_t>(k - 1)]);
      EXPECT_EQ(indices[k], c.positions[static_cast<std::size_t>(k - 1)]);
      EXPECT_EQ(xs[k], static_cast<float>(indices[k]));  // x of point k is k here
    }
  }
  const CCurve curve = CurveOfY({0, 2, 0});
  float xs[3], ys[3];
  EXPECT_EQ(curve.FindPeaks(xs, ys, nullptr, 5, 1), 1);
  // The indices array may be left out, but without ys, or with a maxCount or n of 0, nothing is
  // searched and the result is 0.
  EXPECT_EQ(curve.FindPeaks(xs, nullptr, nullptr, 5, 1), 0);
  EXPECT_EQ(curve.FindPeaks(xs, ys, nullptr, 0, 1), 0);
  EXPECT_EQ(curve.FindPeaks(xs, ys, nullptr, 5, 0), 0);
}

TEST(CCurveReordering, SortByXMovesEachYWithItsXAndKeepsTies) {
  struct Case {
    std::vector<Point> in, out;
  };
  // The second case has ties in x: (2, 1) must stay ahead of (2, 3), and (1, 2) ahead of (1, 4).
  const Case cases[] = {
      {{{3, 30}, {1, 10}, {2, 20}}, {{1, 10}, {2, 20}, {3, 30}}},
      {{{2, 1}, {1, 2}, {2, 3}, {1, 4}}, {{1, 2}, {1, 4}, {2, 1}, {2, 3}}},
      {{{1, 1}, {2, 2}}, {{1, 1}, {2, 2}}},
      {{{5, 1}}, {{5, 1}}},
  };
  for (const Case& c : cases) {
    CCurve curve = Curve(c.in);
    curve.SortByX();
    EXPECT_EQ(PointsOf(curve), c.out);
  }
  std::vector<Point> reversed, sorted;
  for (int i = 0; i < 500; ++i) {
    // The point with x = i + 1 sits at index 499 - i of the reversed list, so its y is i - 499. A
    // sort that moved only x would leave the y values in the opposite order.
    reversed.push_back({static_cast<float>(500 - i), static_cast<float>(-i)});
    sorted.push_back({static_cast<float>(i + 1), static_cast<float>(i - 499)});
  }
  CCurve curve = Curve(reversed);
  curve.SortByX();
  EXPECT_EQ(PointsOf(curve), sorted);
}
