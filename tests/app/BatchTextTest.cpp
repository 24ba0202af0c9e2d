// The report's escape of what XML cannot hold, and excerpts that never cut
// a character: byte strings at the edges of UTF-8 and of the escape itself.
#include <gtest/gtest.h>

#include <string>

#include "app/batch/BatchText.h"

TEST(BatchText, ReportTextEscapesWhatXmlCannotHoldAndNothingElse) {
  const struct {
    const char* what;
    std::string text, written;
  } cases[] = {
      {"markup", "a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'"},
      {"tab, line feed, DEL and C1 controls are XML", "a\tb\nc\x7F\xC2\x85", "a\tb\nc\x7F\xC2\x85"},
      {"other controls and the carriage return",
       std::string("\x01\x1F\r", 3) + std::string(1, '\0'), "\\x01\\x1F\\x0D\\x00"},
      {"the non-characters U+FFFE and U+FFFF", "\xEF\xBF\xBE|\xEF\xBF\xBF",
       "\\xEF\\xBF\\xBE|\\xEF\\xBF\\xBF"},
      {"characters up to U+10FFFF are kept", "\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"a Latin-1 byte", "caf\xE9.txt", "caf\\xE9.txt"},
      {"a longer form than the value needs", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"a surrogate and a value above U+10FFFF", "\xED\xA0\x80\xF4\x90\x80\x80",
       "\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80"},
      {"a character cut at the end", "ab\xF0\x9F\x98", "ab\\xF0\\x9F\\x98"},
      {"backslashes stand for themselves", "C:\\data\\ \\x41", "C:\\data\\ \\x41"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportXmlText(c.text), c.written) << c.what;
}

TEST(BatchText, TextPrefixEndsBeforeACharacterItWouldCut) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string prefix;
  } cases[] = {
      {"abc", 40, "abc"},
      {"ab\xC3\xA9", 3, "ab"},
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"a\xF0\x9F\x98\x80", 4, "a"},
      // A byte that is no UTF-8 is a character of its own, so stray bytes
      // never empty the excerpt.
      {"\x80\x80\x80\x80", 2, "\x80\x80"},
      {"ab\xE9xyz", 4, "ab\xE9x"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextPrefix(c.text, c.limit), c.prefix) << c.text;
}
