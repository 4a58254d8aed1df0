#!/usr/bin/env bash
# Command-line benchmarks, each a ratio against a floor measured in the same run:
#   send:  median wall time of a successful `kemsa s` against the gateway
#          simulator with the default timings, divided by the protocol's floor of
#          two 1000 ms pauses (one after each packet)           target <= 1.02
#   start: start-to-exit time of `kemsa x` (help on standard output) divided
#          by that of a bare QCoreApplication program, timed in rounds that
#          run both (the median of the rounds' ratios)           target <= 1.5
# with the peak memory (maximum resident set) of each.
# Needs hyperfine and GNU time (scripts/deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
send_runs=${SEND_RUNS:-10}
start_rounds=${START_ROUNDS:-10}
start_runs=${START_RUNS:-20}  # per round

./scripts/build.sh release kemsa kemsa-gateway-sim kemsa-settings bare_qcoreapp >/dev/null
bin=$root/build/release

work=$(mktemp -d)
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/app"
ln -s "$bin/kemsa" "$work/app/kemsa"
"$bin/kemsa-gateway-sim" --port 0 --port-file "$work/port" >/dev/null 2>&1 &
sim=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
"$bin/kemsa-settings" "$work/app/kemsa.ini" store xroip 127.0.0.1
"$bin/kemsa-settings" "$work/app/kemsa.ini" store xroport "$(cat "$work/port")"

send=("$work/app/kemsa" s bench pw1234 0101112222 0213334444 "벤치마크_메시지" 200412251210
      "홍길동:010-1234-5678;")
"${send[@]}" >/dev/null
if [ ! -f "$work/app/success.xxx" ]; then
  echo "the benchmark send did not succeed:" >&2
  iconv -f CP949 -t UTF-8 "$work/app/error.xxx" >&2
  exit 1
fi

hyperfine -N --style none --runs "$send_runs" --export-json "$work/send.json" \
  "${send[*]}" >/dev/null 2>&1
# In rounds, each timing both programs, so drift of the machine's speed
# cannot tell in the ratio.
bench/paired.py "$start_rounds" "$start_runs" "$work/app/kemsa x" "$bin/bare_qcoreapp" \
  >"$work/start.json"

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
send_rss=$(peak_kib "${send[@]}")
help_rss=$(peak_kib "$work/app/kemsa" x)
bare_rss=$(peak_kib "$bin/bare_qcoreapp")

python3 - "$work" "$send_rss" "$help_rss" "$bare_rss" <<'PY'
import json, sys
work, send_rss, help_rss, bare_rss = sys.argv[1], *map(int, sys.argv[2:])
send = json.load(open(f"{work}/send.json"))["results"][0]
start = json.load(open(f"{work}/start.json"))
help_median, bare_median = start["median"]
floor = 2 * 1.000  # seconds: two pauses of 1000 ms
send_ratio = send["median"] / floor
start_ratio = start["ratio_to_second"][0]
mib = lambda kib: kib / 1024
print(f"send   kemsa s median {send['median']*1000:8.1f} ms   floor {floor*1000:.0f} ms   "
      f"ratio {send_ratio:.3f} (target <= 1.02)   peak {mib(send_rss):.1f} MiB")
print(f"start  kemsa x median {help_median*1000:8.2f} ms   bare QCoreApplication "
      f"{bare_median*1000:.2f} ms   ratio {start_ratio:.2f} (target <= 1.5)   "
      f"peak {mib(help_rss):.1f} MiB vs {mib(bare_rss):.1f} MiB")
PY
