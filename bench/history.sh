#!/usr/bin/env bash
# The history of sends at 100,000 sends of three recipients each (made once
# per run in a temporary folder), each figure against a baseline of the same
# run:
#   page:    Rows(no filter, 0, 200), the window's first page   target <= 50 ms
#            against the bare 200 newest rows of the same file
#   window:  the history window opened (store, first page, shown) until its
#            list is painted, offscreen                       target <= 50 ms
#            against the same window on an empty history
#   search:  a number (one recipient has it) and a word of the message
#            (one send in eight), each                         target <= 100 ms
#            against one LIKE pass over the numbers / the messages
#   record:  a send through the send operation against the gateway simulator
#            (pauses 0) with the history against the same send without one;
#            and Begin + Complete alone                   target <= 2 ms added
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/build.sh release history_bench history_window_driver kemsa-gateway-sim >/dev/null
bin=$root/build/release

work=$(mktemp -d)
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
"$bin/kemsa-gateway-sim" --port 0 --port-file "$work/port" >/dev/null 2>&1 &
sim=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done

TMPDIR=$work KEMSA_BENCH_HISTORY_COPY=$work/copy.db KEMSA_BENCH_GATEWAY_PORT=$(cat "$work/port") "$bin/history_bench" \
  --benchmark_format=json --benchmark_out="$work/out.json" --benchmark_out_format=json \
  >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
python3 - "$work/out.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["benchmarks"]
for b in rows:
    if b.get("error_occurred"):
        sys.exit(f"{b['name']}: {b.get('error_message')}")
t = {b["name"][3:].split("/")[0]: b["real_time"] for b in rows}
def line(name, base, target):
    verdict = "ok" if t[name] <= target else "OVER"
    print(f"{name:16} {t[name]:8.2f} ms (target <= {target} ms, {verdict}); "
          f"against {base} {t[base]:.2f} ms: ratio {t[name] / t[base]:.1f}")
line("FirstPage", "BaselinePage", 50)
line("SearchNumber", "BaselineScanNumbers", 100)
line("SearchWord", "BaselineScanMessages", 100)
pair = next(b for b in rows if b["name"].startswith("BM_SendWithAndWithoutHistory"))
w, wo, added = pair["with_ms"], pair["without_ms"], pair["added_ms"]
print(f"Send with history {w:.2f} ms, without {wo:.2f} ms (medians): added {added:.2f} ms "
      f"(median of pairs), ratio {w / wo:.3f} (target <= 2 ms added, {'ok' if added <= 2 else 'OVER'})")
print(f"RecordSend (Begin + Complete) {t['RecordSend']:.2f} ms")
PY

# The window, on the same 100,000 sends and on an empty history.
read -r full rows < <(QT_QPA_PLATFORM=offscreen "$bin/history_window_driver" "$work/copy.db" 15 2>/dev/null)
read -r empty _ < <(QT_QPA_PLATFORM=offscreen "$bin/history_window_driver" "$work/empty.db" 15 2>/dev/null)
python3 - "$full" "$empty" "$rows" <<'PY'
import sys
full, empty, rows = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
verdict = "ok" if full <= 50 else "OVER"
print(f"Window first paint {full:.2f} ms ({rows} rows listed; target <= 50 ms, {verdict}); "
      f"against an empty history {empty:.2f} ms: ratio {full / empty:.2f}")
PY
