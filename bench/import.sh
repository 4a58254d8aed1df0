#!/usr/bin/env bash
# Importing a 10,000-row CSV (code page 949, as Korean Excel saves it) into a
# new group: read, check every row, write the group's file. Target: at most
# 200 ms. Printed with its ratio against saving the same 10,000 members to a
# user-list file, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release import_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/release/import_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
rows = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def median(name):  # milliseconds
    return rows[f"{name}_median"]["real_time"]
imp = median("BM_ImportCsvIntoNewGroup")
save = median("BM_SaveSameMembers")
stored = int(rows["BM_ImportCsvIntoNewGroup_median"].get("stored", 0))
verdict = "ok" if imp <= 200 else "OVER"
print(f"import 10000 rows into a new group ({stored} stored): {imp:7.2f} ms "
      f"(target <= 200 ms: {verdict})")
print(f"save of the same members:                 {save:7.2f} ms   ratio {imp / save:.2f}")
PY
