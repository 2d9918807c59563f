#include "utils/uid/uid.h"

#include <atomic>

namespace uid {

namespace {

// The one id source of the process. An atomic counter hands out 1, 2, 3 ...
// with the guarantees a generator thread would give (each id to exactly one
// taker, none skipped, none produced ahead of a request) without a thread
// switch per id, which matters when a large world is loaded.
std::atomic<UID> last_id{0};

}  // namespace

UID Next() { return last_id.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace uid
