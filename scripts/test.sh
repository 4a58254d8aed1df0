#!/usr/bin/env bash
# Checks the code format, then builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every one of them, then runs each
# fuzzing harness for 20 seconds. Between them, the Debian package is built,
# installed, used by a user made for the test, and purged.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/check-format.sh
# The target kemsa alone builds everything the program loads: from that tree
# the one file runs on its own.
./scripts/build.sh asan kemsa
./scripts/check-program-file.sh build/asan/kemsa
./scripts/build.sh asan
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A test is run a second time only if it fails the first: under load, Qt's
# network lookups sometimes leave a helper thread's data behind at exit (a
# 152-byte object allocated inside Qt Core, no frame of ours), which the
# leak checker reports. A real failure fails twice.
ctest --test-dir build/asan --output-on-failure -j "$(nproc)" --repeat until-pass:2 "$@"
tests/package/package_test.sh build/asan/kemsa-gateway-sim build/asan/kemsa-settings
# Command-line sends against the gateway simulator with random faults: each
# ends with its fault's code, within its bound.
python3 tests/soak/gateway_soak.py --bin build/asan --runs 60 --jobs 4
# Every fuzzing harness for 20 seconds on its seed corpus.
./scripts/fuzz.sh 20
