// platform::prof: the CPU profiler, the heap profile writer and the heap
// profiler's sampling interval.
//
// Normal builds (TAVROSK_HAVE_PROFILERS defined) use the sampling CPU profiler
// of libprofiler and jemalloc's sampling heap profiler. jemalloc profiles only
// when profiling was switched on as the process started: the executable must
// link the object library platform_malloc_conf, whose malloc_conf string turns
// profiling on with one sample per kDefaultHeapSampleInterval bytes. Without
// it, the heap profile file holds a short text saying that the profile is
// unavailable, and the sampling interval has no effect.
//
// Sanitizer and fuzzing builds have no profilers. The functions keep their
// behaviour towards the file (it is still created, and a file that cannot be
// created is still an error), but the file then holds one line of text saying
// that the profile is unavailable in this build; CPUProfileRunning() is always
// false and SetHeapSampleInterval does nothing. Nothing is logged there.
//
// Thread safety: every function may be called from any thread. One process-
// wide mutex serialises starting and stopping the CPU profiler and writing a
// heap profile, so two callers never empty a file the other one writes into.
#ifndef TAVROSK_PLATFORM_PROF_H_
#define TAVROSK_PLATFORM_PROF_H_

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace platform::prof {

// The heap profiler's own sampling interval: one sample per 512 KiB
// allocated on average.
inline constexpr int64_t kDefaultHeapSampleInterval = 524288;

// Starts the CPU profiler writing into `path`. When no CPU profile is
// running, the file is created (an existing one is emptied) and the profiler
// started; a file that cannot be created is returned as an error naming the
// path and the reason ("open <path>: <reason>"), and the profiler's own
// failure to start is ignored. When a profile is already running, the file is
// not touched (that profile keeps writing into its own file) and no error is
// returned.
Error StartCPUProfile(const std::string& path);

// Stops the running CPU profile; its data is then complete in its file.
// Nothing happens when no profile is running. What the profiler writes on
// standard error as it stops (one line, "PROFILE: interrupts/evictions/bytes
// = ...") is logged as log lines of prof.cpp instead.
void StopCPUProfile();

// Is a CPU profile running?
bool CPUProfileRunning();

// Writes a heap profile of the sampled allocations into `path`, creating the
// file (an existing one is emptied). A file that cannot be created is returned
// as an error; a failure of the profile writer itself is ignored.
Error WriteHeapProfile(const std::string& path);

// Sets the heap profiler's sampling interval: on average one allocation is
// recorded per `bytes_per_sample` bytes allocated; 1 records every
// allocation; 0 or less records none. The interval is rounded to the nearest
// power of two and applies to allocations made afterwards; a positive one
// starts sampling afresh, discarding the samples taken so far.
void SetHeapSampleInterval(int64_t bytes_per_sample);

}  // namespace platform::prof

#endif  // TAVROSK_PLATFORM_PROF_H_
