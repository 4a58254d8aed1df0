#!/usr/bin/env bash
# Reading a contacts CSV of 10,000 rows in the three shapes programs save it
# in (target: well under 50 ms each), and writing the export of 10,000.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release contactfiles_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/release/contactfiles_bench --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("error_occurred"):
        sys.exit(f"{b['name']}: {b.get('error_message')}")
    target = "" if b["name"].startswith("BM_Write") else "   (target < 50 ms)"
    print(f"{b['name'][3:]:18} 10000 rows {b['real_time']:7.2f} ms{target}")
PY
