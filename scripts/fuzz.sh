#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in build-fuzz (clang, every library
# instrumented, AddressSanitizer + UndefinedBehaviorSanitizer) and runs each
# one: first over its committed seeds in fuzz/corpus/<target>/, then fuzzing
# for FUZZ_SECONDS seconds (60 by default) with fuzz/<target>.dict, all
# targets side by side. Fails on any crash, leak, time-out or sanitizer
# report; a new input that caused it is left in build-fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh                  every target, 60 seconds each
#   FUZZ_SECONDS=600 scripts/fuzz.sh longer runs
#   scripts/fuzz.sh text fmt         only these targets
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

seconds=${FUZZ_SECONDS:-60}
dir=build-fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(recordjar fmt text command line_buffer)
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTAVROSK_FUZZ=ON -DTAVROSK_BENCH=OFF \
  -DTAVROSK_WERROR=ON >/dev/null
ninja -C "$dir" -j "$(nproc)" "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# fuzz_one <target>: the seeds, then the timed run; the log goes to
# $dir/logs/<target>.log.
fuzz_one() {
  local t=$1
  local bin=$dir/fuzz/${t}_fuzz seeds=fuzz/corpus/$t
  local work=$dir/corpus/$t artifacts=$dir/artifacts/$t/ log=$dir/logs/$t.log
  local dict=()
  [[ -f fuzz/$t.dict ]] && dict=(-dict="fuzz/$t.dict")
  mkdir -p "$work" "$artifacts"
  {
    "$bin" -artifact_prefix="$artifacts" "$seeds"/* &&
      timeout $((seconds + 120)) "$bin" -max_total_time="$seconds" \
        -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "${dict[@]}" "$work" "$seeds"
  } >"$log" 2>&1
}

mkdir -p "$dir/logs"
declare -A pids
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
  log=$dir/logs/$t.log
  status=0
  wait "${pids[$t]}" || status=$?
  # A sanitizer report fails the run even if the process got to exit 0.
  if ((status == 0)) && grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"; then
    status=1
  fi
  if ((status != 0)); then
    failed=1
    echo "FAIL $t (exit $status): see $log (it names a failing seed;" \
      "a new failing input is in $dir/artifacts/$t/)"
    tail -n 40 "$log"
  else
    echo "ok   $t: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo 0) runs"
  fi
done
exit "$failed"
