// The word readers that take whole numbers and the words "inf" and "nan":
// each takes its words whole or not at all. A reader loosened to take
// "2.5" as a whole number or "infx" as infinity would read a damaged list
// step or preference as another value without a word.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerics/NumberLines.h"

namespace {

TEST(NumberWords, WholeIntWordTakesOnlyWholeNumbersAnIntHolds) {
  const struct {
    const char* word;
    int value;
  } whole[] = {{"12", 12},
               {"+3", 3},
               {"-7", -7},
               {"4.0", 4},
               {"4.", 4},
               {"1e3", 1000},
               {"0", 0},
               {"2147483647", std::numeric_limits<int>::max()},
               {"-2147483648", std::numeric_limits<int>::min()}};
  for (const auto& w : whole) {
    SCOPED_TRACE(w.word);
    int value = -99;
    ASSERT_TRUE(WholeIntWord(w.word, value));
    EXPECT_EQ(value, w.value);
  }
  for (const char* word : {"2.5", "-0.5", "1e-1", "2147483648", "-2147483649", "1e999", "3x", "3,5",
                           "", "nan", "inf", "0x10"}) {
    SCOPED_TRACE(word);
    int value = -99;
    EXPECT_FALSE(WholeIntWord(word, value));
    EXPECT_EQ(value, -99);
  }
}

TEST(NumberWords, NonFiniteWordsAreTakenOnlyWhole) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* word;
    double value;
  } taken[] = {{"inf", inf},        {"-inf", -inf}, {"+INF", inf},     {"Infinity", inf},
               {"-infinity", -inf}, {"1.5", 1.5},   {"-2e3", -2000.0}, {"1e999", inf}};
  for (const auto& t : taken) {
    SCOPED_TRACE(t.word);
    double value = -99.0;
    ASSERT_TRUE(WholeDecimalOrNonFiniteWord(t.word, value));
    EXPECT_EQ(value, t.value);
  }
  for (const char* word : {"nan", "NaN", "-nan"}) {
    SCOPED_TRACE(word);
    double value = -99.0;
    ASSERT_TRUE(WholeDecimalOrNonFiniteWord(word, value));
    EXPECT_TRUE(std::isnan(value));
  }
  for (const char* word : {"infx", "inf ", "in", "infinit", "infinityx", "nanx", "na", "nan(1)",
                           "--inf", "+-inf", "xinf", "1.5x", "1,5", "0x1p3", ""}) {
    SCOPED_TRACE(word);
    double value = -99.0;
    EXPECT_FALSE(WholeDecimalOrNonFiniteWord(word, value));
    EXPECT_EQ(value, -99.0);
  }
}

}  // namespace
