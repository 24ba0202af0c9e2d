#include "platform/Utf8Text.h"

namespace platform {

std::size_t Utf8CharacterAt(std::string_view text, std::size_t at, char32_t* value) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The length of the sequence the lead byte begins, and the smallest value
  // it may hold (shorter forms of a value are not UTF-8).
  std::size_t length = 0;
  char32_t c = lead, smallest = 0;
  if (lead < 0x80) {
    length = 1;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, c = lead & 0x1Fu, smallest = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, c = lead & 0x0Fu, smallest = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4, c = lead & 0x07u, smallest = 0x10000;
  }
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0u) != 0x80u) return 0;
    c = (c << 6) | (byte(at + k) & 0x3Fu);
  }
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  if (value != nullptr) *value = c;
  return length;
}

const char* XmlMarkupEntity(char32_t c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

}  // namespace platform
