#pragma once
// Upper and lower case of the ASCII letters alone, the same in every locale.
// The toolkit takes the user's locale when it starts, and the C library's
// case functions follow it: in a Turkish locale toupper('i') stays 'i' and
// tolower('I') stays 'I' (their partners are not single bytes), so file
// extensions such as ".ip1", key names and words such as "true" compared
// through them would change their meaning with the user's language.

#include <string>
#include <string_view>

namespace platform {

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace platform
