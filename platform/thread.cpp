// Detached threads with a stack of a chosen size.
#include "platform/thread.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/sanitizer.h"

namespace platform::thread {
namespace {

#ifdef TAVROSK_SANITIZER_BUILD
constexpr size_t kSanitizerStackFactor = 4;
#else
constexpr size_t kSanitizerStackFactor = 1;
#endif

// The size to ask for: scaled for sanitizers, at least the minimum, whole
// pages; an absurd request stays absurd (and fails) instead of wrapping.
size_t roundedStackSize(size_t requested) {
  const long page = sysconf(_SC_PAGESIZE);
  const size_t page_size = page > 0 ? static_cast<size_t>(page) : 4096;
  const size_t largest = SIZE_MAX / kSanitizerStackFactor - page_size;
  size_t size = requested < largest ? requested : largest;
  size *= kSanitizerStackFactor;
  const size_t minimum = PTHREAD_STACK_MIN;
  if (size < minimum) size = minimum;
  return (size + page_size - 1) / page_size * page_size;
}

void* run(void* arg) {
  std::unique_ptr<std::function<void()>> body(
      static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

Error StartDetached(std::function<void()> body, size_t stack_size) {
  pthread_attr_t attr;
  int code = pthread_attr_init(&attr);
  if (code != 0) return SystemError("pthread_attr_init", code);
  code = pthread_attr_setstacksize(&attr, roundedStackSize(stack_size));
  if (code != 0) {
    pthread_attr_destroy(&attr);
    return SystemError("pthread_attr_setstacksize", code);
  }
  code = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (code != 0) {
    pthread_attr_destroy(&attr);
    return SystemError("pthread_attr_setdetachstate", code);
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t id;
  code = pthread_create(&id, &attr, run, owned.get());
  pthread_attr_destroy(&attr);
  if (code != 0) return SystemError("pthread_create", code);
  owned.release();  // the thread owns it now
  return Error();
}

}  // namespace platform::thread
