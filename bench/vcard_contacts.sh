#!/usr/bin/env bash
# Reading vCard contacts files of 10,000 cards, Android- and iPhone-style
# (target: well under 50 ms each), each against the same file decoded once as
# UTF-8 in the same run; and writing 10,000 contacts as vCard.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release vcard_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/release/vcard_bench --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
rows = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
for kind in ("Android", "Iphone"):
    read, decode = rows[f"BM_Read{kind}"], rows[f"BM_Decode{kind}"]
    print(f"read {kind:8} 10000 cards ({read['MB']:.1f} MB) {read['real_time']:6.2f} ms "
          f"(target < 50 ms)   vs decoding the file once {decode['real_time']:6.2f} ms: "
          f"ratio {read['real_time'] / decode['real_time']:.2f}")
print(f"write            10000 cards          {rows['BM_Write']['real_time']:6.2f} ms")
PY
