#!/usr/bin/env bash
# Reading vCard contacts files of 10,000 cards, Android- and iPhone-style
# (target: well under 50 ms each), and writing 10,000 contacts as vCard.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release vcard_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/release/vcard_bench --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    size = f" ({b['MB']:.1f} MB)" if "MB" in b else ""
    target = " (target < 50 ms)" if b["name"].startswith("BM_Read") else ""
    print(f"{b['name'][3:]:12} 10000 cards{size}: {b['real_time']:6.2f} ms{target}")
PY
