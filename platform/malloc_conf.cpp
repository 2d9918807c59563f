// jemalloc's start-up options for the programs that link this object: heap
// profiling on and active, one sample per 2^19 = 524288 bytes allocated on
// average (platform::prof::kDefaultHeapSampleInterval). jemalloc reads them
// before the first allocation, so they cannot be set from code at run time;
// an executable gets them only by linking the object library
// platform_malloc_conf directly (a static library member that nothing
// references would be dropped by the linker). Builds without jemalloc
// compile this file to nothing.
#ifdef TAVROSK_HAVE_PROFILERS

#include <jemalloc/jemalloc.h>

extern "C" {
const char* malloc_conf = "prof:true,prof_active:true,lg_prof_sample:19";
}

#endif
