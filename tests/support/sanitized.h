// Whether the tests run in the sanitized build, which is many times slower:
// the random tests take fewer rounds there.
#pragma once

namespace vexa::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// `released` rounds in a released build, `sanitized` in the sanitized one.
constexpr int rounds(int released, int sanitized) { return kSanitized ? sanitized : released; }

}  // namespace vexa::test
