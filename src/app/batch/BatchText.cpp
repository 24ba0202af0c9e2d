/*
 * Cuts texts to a byte limit and escapes them for the report's XML. Both public functions step
 * through the input one character at a time with platform::Utf8CharacterAt, which gives a length
 * of 0 for a byte that is not UTF-8. Such a byte still moves the walk on by one, so bad input
 * cannot stall either loop.
 */
#include "app/batch/BatchText.h"

#include <algorithm>

#include "platform/Utf8Text.h"

namespace {

void AppendByteEscape(std::string& out, unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

// A character XML 1.0 has no place for, though UTF-8 encodes it.
bool OutsideXml(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

std::string TextPrefix(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    // A byte that is no UTF-8 counts as a character of its own.
    const std::size_t length = std::max<std::size_t>(1, platform::Utf8CharacterAt(text, end));
    // The limit counts bytes, not characters: with limit 3, "ab" followed by a two-byte letter is
    // cut to "ab".
    if (end + length > limit) break;
    end += length;
  }
  return std::string(text.substr(0, end));
}

std::string ReportXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = platform::Utf8CharacterAt(text, i, &c);
    if (length == 0) {
      AppendByteEscape(out, static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (OutsideXml(c)) {
      // A character XML cannot hold is escaped byte by byte: U+FFFE gives \xEF\xBF\xBE.
      for (std::size_t k = 0; k < length; ++k)
        AppendByteEscape(out, static_cast<unsigned char>(text[i + k]));
    } else if (const char* entity = platform::XmlMarkupEntity(c)) {
      out += entity;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}
