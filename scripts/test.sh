#!/usr/bin/env bash
# Builds Tavrosk and runs every test: a normal build with warnings as errors,
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the tests that start threads under ThreadSanitizer. The clang builds also
# check the lock annotations (-Wthread-safety, platform/mutex.h).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

build() {  # build <dir> <cmake options...>
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DTAVROSK_WERROR=ON "$@" >/dev/null
  ninja -C "$dir" -j "$jobs"
}

step "normal build (g++)"
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++
step "tests"
ctest --test-dir build --output-on-failure -j "$jobs"

step "AddressSanitizer + UndefinedBehaviorSanitizer build (clang)"
build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTAVROSK_SANITIZE=address -DTAVROSK_BENCH=OFF
step "tests under ASan + UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

step "ThreadSanitizer build (clang)"
build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTAVROSK_SANITIZE=thread -DTAVROSK_BENCH=OFF
step "threaded tests under TSan"
# Some kernels map memory where ThreadSanitizer cannot; without address
# space randomisation it always can.
tsan_prefix=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  tsan_prefix=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "${tsan_prefix[@]}" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

step "fuzzing (libFuzzer, ASan + UBSan)"
scripts/fuzz.sh

step "all tests passed"
