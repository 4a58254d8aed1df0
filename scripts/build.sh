#!/usr/bin/env bash
# Builds into build/<kind>: "release" (the program, demo and benchmarks) or
# "asan" (the tests, with AddressSanitizer and UndefinedBehaviorSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true

case "$kind" in
  release) options=(-DCMAKE_BUILD_TYPE=Release -DKEMSA_BUILD_TESTS=OFF) ;;
  # The test build trusts the tests' own publisher key, so the update test
  # can sign a build the real program accepts.
  asan) options=(-DCMAKE_BUILD_TYPE=Debug -DKEMSA_SANITIZE=ON -DKEMSA_BUILD_BENCH=OFF
                 "-DKEMSA_UPDATE_PUBKEY=$(tr -d ' \r\n' < tests/fixtures/update-key/public.hex)") ;;
  *) echo "usage: $0 [release|asan] [targets...]" >&2; exit 2 ;;
esac

./scripts/deps.sh
cmake -S . -B "build/$kind" -G Ninja "${options[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "build/$kind" --target "$@"
else
  cmake --build "build/$kind"
fi
