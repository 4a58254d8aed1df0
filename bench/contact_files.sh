#!/usr/bin/env bash
# Reading a contacts CSV of 10,000 rows in the three shapes programs save it
# in (target: well under 50 ms each), the UTF-8 one against only decoding the
# same bytes, and writing the export of 10,000.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release contactfiles_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/release/contactfiles_bench --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["benchmarks"]
for b in rows:
    if b.get("error_occurred"):
        sys.exit(f"{b['name']}: {b.get('error_message')}")
t = {b["name"][3:]: b["real_time"] for b in rows}
for name in ("ReadCsvCp949", "ReadCsvUtf8Quoted", "ReadCsvUtf16Tabs"):
    print(f"{name:18} 10000 rows {t[name]:7.2f} ms (target < 50 ms)")
print(f"ReadCsvUtf8Quoted against decoding alone ({t['DecodeUtf8Quoted']:.2f} ms): "
      f"ratio {t['ReadCsvUtf8Quoted'] / t['DecodeUtf8Quoted']:.1f}")
print(f"WriteCsv           10000 rows {t['WriteCsv']:7.2f} ms")
PY
