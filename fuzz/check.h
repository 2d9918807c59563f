// Check: the fuzz targets' invariant test. A broken invariant is reported
// and aborts, which libFuzzer records as a crash with the input that did it.
#ifndef TAVROSK_FUZZ_CHECK_H_
#define TAVROSK_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

// Does nothing when `ok`; otherwise prints `what` and aborts.
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

#endif  // TAVROSK_FUZZ_CHECK_H_
