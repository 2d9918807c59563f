// The id generator thread and the one-slot hand-over from which ids are
// taken.
#include "utils/uid/uid.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace uid {

namespace {

// The hand-over point: one slot between the generator thread and the
// takers. It holds one of
//   kEmpty  nobody has asked for an id;
//   kAsked  a taker has asked, and the generator owes it the next id;
//   an id   handed over by the generator, not yet taken.
// The protocol, each wait spinning before it parks (awaitChange), and each
// notify made only when a thread is parked (wakeParked):
//   - a taker that finds kEmpty swaps in kAsked (one compare-and-swap, so
//     one request at a time) and notifies the slot, waking the generator;
//   - the generator waits until the slot holds kAsked, stores its next id
//     and notifies the slot, waking parked takers;
//   - a taker that finds kAsked waits for the id; a taker that finds an id
//     takes it by swapping in kEmpty in one compare-and-swap, so exactly
//     one taker gets each id; the others go round again and ask. A take
//     notifies nobody: a generator parked on the id is woken by the next
//     request, the only change it waits for.
// Nothing is produced ahead of a request, and only the generator ever
// leaves kAsked. The counter never reaches kAsked (2^64 - 1).
constexpr UID kEmpty = 0;
constexpr UID kAsked = std::numeric_limits<UID>::max();

// Constant-initialised, so it is ready before any static initialiser of
// any translation unit runs; never destroyed (its destructor is trivial),
// so takers during exit still find it.
alignas(64) constinit std::atomic<UID> slot{kEmpty};
// How many threads are parked on the slot (or about to park), so that a
// change nobody is parked for costs no notify.
alignas(64) constinit std::atomic<int> parked{0};

// How many times a waiting side re-reads the slot, pausing between reads,
// before it parks: about 135 us on the AMD EPYC cores this was measured on,
// far longer than a hand-over (0.5 us) and short enough that an idle server
// soon spins nothing.
constexpr int kSpins = 4000;

// Tells the core that this is a spin-wait (it saves power and yields the
// core's resources to a sibling thread).
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// Waits while the slot holds `seen`: re-reads it kSpins times, then parks
// until a notify follows a change. Returns the value it found.
UID awaitChange(UID seen) {
  for (int i = 0; i < kSpins; ++i) {
    const UID now = slot.load(std::memory_order_acquire);
    if (now != seen) return now;
    pause();
  }
  // Counted before the slot is read again, and the changes read after the
  // count: all in one total order, so either the waiter sees the change or
  // the changer sees the waiter and notifies.
  parked.fetch_add(1, std::memory_order_seq_cst);
  slot.wait(seen, std::memory_order_seq_cst);
  parked.fetch_sub(1, std::memory_order_relaxed);
  return slot.load(std::memory_order_acquire);
}

// Wakes the threads parked on the slot, after a change of it.
void wakeParked() {
  if (parked.load(std::memory_order_seq_cst) != 0) slot.notify_all();
}

// The body of the generator thread: hands over 1, 2, 3 ... one per
// request, for ever. The counter lives on this thread's stack alone.
[[noreturn]] void generator() {
  UID counter = 0;
  while (true) {
    ++counter;
    UID state = slot.load(std::memory_order_acquire);
    while (state != kAsked) state = awaitChange(state);
    slot.store(counter, std::memory_order_seq_cst);
    wakeParked();
  }
}

void* generatorThread(void*) {
  pthread_setname_np(pthread_self(), "uid generator");
  generator();
}

// Starts the generator thread. Without it no id could ever be taken, so a
// failure ends the process (nothing else can be relied on this early).
bool startGenerator() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, generatorThread, nullptr) != 0) {
    constexpr char kMessage[] = "uid: cannot start the id generator thread\n";
    [[maybe_unused]] const ssize_t n =
        ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::abort();
  }
  pthread_detach(thread);
  return true;
}

// Starts the generator on first use: a take from another translation
// unit's static initialiser starts it as well.
void startOnce() {
  [[maybe_unused]] static const bool started = startGenerator();
}

// Reached during static initialisation, so the generator runs before main.
[[maybe_unused]] const bool generatorStarted = (startOnce(), true);

}  // namespace

UID Next() {
  startOnce();
  UID state = slot.load(std::memory_order_acquire);
  while (true) {
    if (state == kAsked) {
      state = awaitChange(kAsked);
    } else if (state == kEmpty) {
      if (slot.compare_exchange_weak(state, kAsked, std::memory_order_seq_cst,
                                     std::memory_order_acquire)) {
        wakeParked();
        state = kAsked;
      }
    } else if (slot.compare_exchange_weak(state, kEmpty,
                                          std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
      return state;  // on success `state` is still the id taken
    }
  }
}

}  // namespace uid
