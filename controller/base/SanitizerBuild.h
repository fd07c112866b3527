// Whether this build runs under AddressSanitizer, and whether under its leak
// checker (with AddressSanitizer or alone). GCC names a sanitized build by a
// macro, clang by a feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(KM_ADDRESS_SANITIZER)
#define KM_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(leak_sanitizer)
#define KM_LEAK_CHECKER 1
#endif
#endif
