// The CPU profiler, the heap profile writer and the heap sampling interval,
// or the files that say they are unavailable in builds without them.
#include "platform/prof.h"

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/file.h"
#include "platform/log.h"
#include "platform/mutex.h"

#ifdef TAVROSK_HAVE_PROFILERS
#include <gperftools/profiler.h>
#include <jemalloc/jemalloc.h>
#endif

namespace platform::prof {

namespace {

// The profiler's lock: serialises StartCPUProfile, StopCPUProfile and
// WriteHeapProfile. StopCPUProfile takes the log's lock under it. Lock
// order: platform/mutex.h.
Mutex& profileMutex() {
  static auto* mu = new Mutex;  // never destroyed: threads may profile late
  return *mu;
}

// Creates `path`, emptying an existing file, and writes `text` into it. The
// creation's failure is returned; a failed write is not, as the file's
// content is the profiler's business.
Error createFile(const std::string& path, std::string_view text) {
  auto [file, err] = file::File::Create(path);
  if (err) return err;
  if (!text.empty()) file->Write(text);
  file->Close();
  return Error();
}

#ifdef TAVROSK_HAVE_PROFILERS

constexpr std::string_view kHeapProfilingOff =
    "heap profile unavailable: heap profiling was not switched on at start\n";

bool cpuProfileRunning() {
  ProfilerState state{};
  ProfilerGetCurrentState(&state);
  return state.enabled != 0;
}

// Did the process start with jemalloc's heap profiling switched on?
bool heapProfilingOn() {
  bool on = false;
  size_t size = sizeof on;
  return mallctl("opt.prof", &on, &size, nullptr, 0) == 0 && on;
}

// The base-2 logarithm of the power of two nearest to `bytes` (> 0); halfway
// between two powers goes up. At most 63, within what jemalloc accepts.
size_t nearestLog2(int64_t bytes) {
  const auto value = static_cast<uint64_t>(bytes);
  size_t lg = 63 - static_cast<size_t>(__builtin_clzll(value));  // floor
  const uint64_t below = uint64_t{1} << lg;
  if (value - below >= (below + 1) / 2) ++lg;
  return lg;
}

#else

constexpr std::string_view kNoCPUProfiler =
    "CPU profile unavailable: this build has no CPU profiler\n";
constexpr std::string_view kNoHeapProfiler =
    "heap profile unavailable: this build has no heap profiler\n";

#endif

}  // namespace

#ifdef TAVROSK_HAVE_PROFILERS

Error StartCPUProfile(const std::string& path) {
  MutexLock lock(profileMutex());
  if (cpuProfileRunning()) return Error();
  if (Error err = createFile(path, ""); err) return err;
  ProfilerStart(path.c_str());  // its failure leaves no profile running
  return Error();
}

void StopCPUProfile() {
  MutexLock lock(profileMutex());
  if (!cpuProfileRunning()) return;
  // The profiler reports its figures on standard error as it stops
  // ("PROFILE: interrupts/evictions/bytes = ..."): they become log lines.
  LOG_STDERR_OF([] { ProfilerStop(); });
}

bool CPUProfileRunning() { return cpuProfileRunning(); }

Error WriteHeapProfile(const std::string& path) {
  MutexLock lock(profileMutex());
  const bool on = heapProfilingOn();
  if (Error err = createFile(path, on ? "" : kHeapProfilingOff); err) {
    return err;
  }
  if (on) {
    const char* name = path.c_str();
    mallctl("prof.dump", nullptr, nullptr, &name, sizeof name);
  }
  return Error();
}

void SetHeapSampleInterval(int64_t bytes_per_sample) {
  bool active = bytes_per_sample > 0;
  if (active) {
    size_t lg = nearestLog2(bytes_per_sample);
    mallctl("prof.reset", nullptr, nullptr, &lg, sizeof lg);
  }
  mallctl("prof.active", nullptr, nullptr, &active, sizeof active);
}

#else

Error StartCPUProfile(const std::string& path) {
  MutexLock lock(profileMutex());
  return createFile(path, kNoCPUProfiler);
}

void StopCPUProfile() {}

bool CPUProfileRunning() { return false; }

Error WriteHeapProfile(const std::string& path) {
  MutexLock lock(profileMutex());
  return createFile(path, kNoHeapProfiler);
}

void SetHeapSampleInterval(int64_t) {}

#endif

}  // namespace platform::prof
