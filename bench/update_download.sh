#!/usr/bin/env bash
# Memory held while the update component downloads a build (target: at most
# about twice the build's size). A driver downloads a 64 MiB build from a
# local HTTP server; its peak resident memory, less the peak of the same
# driver downloading an empty file in the same run (the baseline), is the
# memory the download held, printed as a ratio to the build's size.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release update_download_driver >/dev/null
size_mib=${SIZE_MIB:-64}
runs=${RUNS:-5}

work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/www" "$work/out"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/www/build"
: >"$work/www/empty"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www" >"$work/server.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the local server did not start" >&2; exit 1; }

# Peak resident memory (KiB) and wall time (s) of one download.
measure() {
  local name=$1
  /usr/bin/time -f '%M %e' -o "$work/time" \
    build/release/update_download_driver "http://127.0.0.1:$port/$name" "$work/out/$name"
  cat "$work/time"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

base_kib=$(for _ in $(seq "$runs"); do measure empty | cut -d' ' -f1; done | median)
peaks=()
secs=()
for _ in $(seq "$runs"); do
  read -r kib s < <(measure build)
  cmp -s "$work/www/build" "$work/out/build" || { echo "the download differs" >&2; exit 1; }
  peaks+=("$kib")
  secs+=("$s")
done
peak_kib=$(printf '%s\n' "${peaks[@]}" | median)
sec=$(printf '%s\n' "${secs[@]}" | median)
python3 - "$base_kib" "$peak_kib" "$size_mib" "$sec" <<'PY'
import sys
base, peak, size_mib, sec = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
held = max(peak - base, 0) / 1024
print(f"download of a {size_mib} MiB build: peak {peak/1024:.1f} MiB vs {base/1024:.1f} MiB "
      f"for an empty file; held {held:.1f} MiB = {held/size_mib:.3f} x the build's size "
      f"(target <= 2); {sec:.2f} s")
PY
