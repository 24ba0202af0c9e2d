#pragma once
// UTF-8 read one character at a time, strictly, and the entities of XML's
// markup characters: what every writer of XML text (reports, SVG pictures)
// needs to keep its file well-formed.

#include <cstddef>
#include <string_view>

namespace platform {

// The length (1 to 4) of the UTF-8 character that begins at `at`, and its
// value; 0 where the bytes there are no UTF-8: a stray continuation byte, a
// lead byte without its continuations, a longer form than the value needs,
// a surrogate or a value above U+10FFFF.
std::size_t Utf8CharacterAt(std::string_view text, std::size_t at, char32_t* value = nullptr);

// "&amp;", "&lt;", "&gt;" or "&quot;" for the character that XML text must
// not hold as it is; nullptr for any other.
const char* XmlMarkupEntity(char32_t c);

}  // namespace platform
