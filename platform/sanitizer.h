// Which sanitizer, if any, the code is compiled with: g++ says so with
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang through __has_feature.
//
//   TAVROSK_ADDRESS_SANITIZER  compiled with AddressSanitizer
//   TAVROSK_THREAD_SANITIZER   compiled with ThreadSanitizer
//   TAVROSK_SANITIZER_BUILD    either: the heap is the sanitizer's, threads
//                              need larger stacks, and checks that cost
//                              time at run time are made
#ifndef TAVROSK_PLATFORM_SANITIZER_H_
#define TAVROSK_PLATFORM_SANITIZER_H_

#if defined(__SANITIZE_ADDRESS__)
#define TAVROSK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVROSK_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TAVROSK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVROSK_THREAD_SANITIZER 1
#endif
#endif

#if defined(TAVROSK_ADDRESS_SANITIZER) || defined(TAVROSK_THREAD_SANITIZER)
#define TAVROSK_SANITIZER_BUILD 1
#endif

#endif  // TAVROSK_PLATFORM_SANITIZER_H_
