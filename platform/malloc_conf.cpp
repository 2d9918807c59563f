// jemalloc's start-up options for the programs that link this object: heap
// profiling on and active, one sample per 2^19 = 524288 bytes allocated on
// average (platform::prof::kDefaultHeapSampleInterval); and small per-thread
// caches. The server runs a thread per connection, most of them idle, and
// jemalloc's default cache keeps up to 200 objects of each small size per
// thread (filled half at a time), which an idle thread never gives back:
// about 80 KiB of resident memory per connection. At most 8 per small size
// and 2 per large one keep the allocation fast path for a command's
// short-lived strings at about 22 KiB per thread. jemalloc reads them
// before the first allocation, so they cannot be set from code at run time;
// an executable gets them only by linking the object library
// platform_malloc_conf directly (a static library member that nothing
// references would be dropped by the linker). Builds without jemalloc
// compile this file to nothing.
#ifdef TAVROSK_HAVE_PROFILERS

#include <jemalloc/jemalloc.h>

extern "C" {
const char* malloc_conf =
    "prof:true,prof_active:true,lg_prof_sample:19,"
    "tcache_nslots_small_min:4,tcache_nslots_small_max:8,tcache_nslots_large:2";
}

#endif
