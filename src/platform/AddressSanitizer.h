#pragma once
// Whether this unit is compiled with the address sanitizer, as every compiler
// of the project says it: GCC defines __SANITIZE_ADDRESS__, clang answers
// __has_feature(address_sanitizer) and defines nothing. Code that marks
// memory for the sanitizer, and the tests that expect it marked, ask here so
// that they agree under either compiler.

#if defined(__SANITIZE_ADDRESS__)
#define TALUVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALUVO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TALUVO_ADDRESS_SANITIZER
#define TALUVO_ADDRESS_SANITIZER 0
#endif

namespace platform {

inline constexpr bool kBuiltWithAddressSanitizer = TALUVO_ADDRESS_SANITIZER != 0;

}  // namespace platform
