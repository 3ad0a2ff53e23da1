// Whether this build runs under the address sanitizer (GCC's and clang's flags alike): its heap
// and leak checker then see memory only as the C library's allocations. Likewise the thread
// sanitizer, which forgets a mutex only when the heap block holding it is freed.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TESSALINE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALINE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TESSALINE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSALINE_THREAD_SANITIZER 1
#endif
#endif
