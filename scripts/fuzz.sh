#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang into build/fuzz and
# runs each for SECONDS (default 60) on a fresh copy of its seed corpus
# (build/fuzz/corpus/<harness>; the committed seeds never grow). Prints, per
# harness, the runs executed, runs per second, coverage (cov: edges, ft:
# features) and whether it crashed; a crash's input is kept in
# build/fuzz/crashes/<harness>/. Exits non-zero when any harness crashed.
#
#   ./scripts/fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(ini scrambler codepage listfiles gateway updateinfo csvcontacts vcard)

./scripts/deps.sh
# -O1 with line tables: the usual fuzzing trade of build time, speed and
# readable stacks.
cmake -S . -B build/fuzz -G Ninja -DKEMSA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only" >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build build/fuzz --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Offscreen, no update server, no display: nothing a harness touches may
# reach out of the machine.
export QT_QPA_PLATFORM=offscreen DISPLAY= WAYLAND_DISPLAY= KEMSA_UPDATE_URL=http://127.0.0.1:1

failed=()
report=()
for h in "${harnesses[@]}"; do
  corpus=build/fuzz/corpus/$h
  crashes=build/fuzz/crashes/$h
  log=build/fuzz/$h.log
  rm -rf "$corpus" "$crashes"
  mkdir -p "$corpus" "$crashes"
  cp tests/fuzz/corpus/"$h"/* "$corpus"/
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
           -artifact_prefix="$crashes/")
  [ -f tests/fuzz/"$h".dict ] && options+=(-dict=tests/fuzz/"$h".dict)
  echo "fuzz_$h: ${seconds} s" >&2
  rc=0
  build/fuzz/fuzz_"$h" "${options[@]}" "$corpus" >"$log" 2>&1 || rc=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$crashes")" ]; then
    failed+=("$h")
    verdict="CRASH (exit $rc): $(ls "$crashes" | head -1) - see $log"
  else
    verdict="no crash"
  fi
  report+=("$(printf '%-11s runs %-10s exec/s %-7s %-20s %s' "$h" "${runs:-?}" "${speed:-?}" \
    "${cov:-cov: ?}" "$verdict")")
done

printf '%s\n' "${report[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Crashed: ${failed[*]} (inputs in build/fuzz/crashes/)" >&2
  exit 1
fi
