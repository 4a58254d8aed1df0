#!/usr/bin/env bash
# Loading and saving the list files with 10,000 entries (targets: main list
# load <= 50 ms, save <= 100 ms; user list load and save <= 50 ms each), and
# each path as a ratio against the same keys read or written one by one
# through the single-key profile routines, at 1,000 entries, in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release listfiles_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/release/listfiles_bench --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
rows = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
def t(name):  # milliseconds
    return next(v for k, v in rows.items() if k.startswith(name))
targets = {"LoadMainList": 50, "SaveMainList": 100, "LoadUserList": 50, "SaveUserList": 50}
for op, target in targets.items():
    big = t(f"BM_{op}/10000")
    small = t(f"BM_{op}/1000")
    base = t(f"BM_{op}KeyByKey/1000")
    print(f"{op:13} 10000 entries {big:7.2f} ms (target <= {target} ms)   "
          f"1000 entries {small:6.2f} ms vs key by key {base:9.1f} ms: ratio {small/base:.5f}")
PY
