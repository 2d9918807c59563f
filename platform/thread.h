// platform::thread: detached threads with an explicit stack size.
//
// The server runs one thread per connection, most of them idle, so the stack
// of each is kept small and set explicitly instead of taking the system's
// default (often 8 MiB of address space). Threads are detached: nobody joins
// them, and the process ends with std::_Exit while they may still run.
#ifndef TAVROSK_PLATFORM_THREAD_H_
#define TAVROSK_PLATFORM_THREAD_H_

#include <cstddef>
#include <functional>

#include "platform/error.h"

namespace platform::thread {

// The stack of a session thread: enough for a command's deepest path with a
// wide margin, small enough for 10,000 idle connections.
inline constexpr size_t kDefaultStackSize = 256 * 1024;

// Starts a detached thread running `body`, which must not throw. A
// std::function must be copyable, so a move-only value (a connection)
// travels in a std::shared_ptr captured by the body. The stack size is
// rounded up to whole pages and to the system's minimum; sanitizer builds
// multiply it by 4, their instrumentation needing the room. Fails (and
// `body` is not run) when the system cannot make the thread, e.g.
// "pthread_create: Resource temporarily unavailable".
Error StartDetached(std::function<void()> body,
                    size_t stack_size = kDefaultStackSize);

}  // namespace platform::thread

#endif  // TAVROSK_PLATFORM_THREAD_H_
