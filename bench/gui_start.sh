#!/usr/bin/env bash
# The main window's start-up, offscreen, as ratios against a floor measured in
# the same run: a Qt Widgets program that shows one window with one line of
# Korean text, so that the floor loads the font database and the NanumGothic
# face, shapes and draws Korean glyphs, as any window of this program must.
#   time:   time from process start until the main window has been
#           painted (the window module loaded and started as the executable
#           does it, with the sample address book: a group and its members in
#           the side panel), divided by that of the floor, timed in rounds
#           that run both (the median of the rounds' ratios)  target <= 1.35
#           Both programs end the moment the paint is done, without the
#           teardown of an ordinary end: that is not part of a start, and the
#           empty window's teardown even reads the font configuration (about
#           5 ms) that it never needed while it was shown.
#   memory: median peak memory (maximum resident set) of the same two
#                                                                target <= 1.25
# For reference, the same ratios against one empty window, which draws no text.
# Needs hyperfine and GNU time (scripts/deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${START_ROUNDS:-10}
runs=${START_RUNS:-10}  # per round
memory_runs=${MEMORY_RUNS:-15}

./scripts/build.sh release kemsa gui_start_driver bare_qwidgets >/dev/null
bin=$root/build/release
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/app"
ln -s "$bin/kemsa" "$work/app/kemsa"
cp tests/fixtures/listinfo.kms "tests/fixtures/친구들.kul" "$work/app/"

app=("$bin/gui_start_driver" "$work/app/kemsa")
"${app[@]}" 2>/dev/null || { echo "the main window did not start" >&2; exit 1; }

# In rounds, each timing all three programs, so drift of the machine's speed
# cannot tell in the ratios.
bench/paired.py "$rounds" "$runs" "${app[*]}" "$bin/bare_qwidgets korean" "$bin/bare_qwidgets" \
  >"$work/start.json"

# Median of several runs: the peak of a single run varies by a few hundred KiB.
peak_kib() {
  for _ in $(seq "$memory_runs"); do
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
app_rss=$(peak_kib "${app[@]}")
bare_rss=$(peak_kib "$bin/bare_qwidgets")
text_rss=$(peak_kib "$bin/bare_qwidgets" korean)

python3 - "$work/start.json" "$app_rss" "$text_rss" "$bare_rss" <<'PY'
import json, sys
path, app_rss, text_rss, bare_rss = sys.argv[1], *map(int, sys.argv[2:])
start = json.load(open(path))
app, text, bare = (m * 1000 for m in start["median"])
app_ratio, _, bare_ratio = start["ratio_to_second"]
mib = lambda kib: kib / 1024
time_ok, memory_ok = app_ratio <= 1.35, app_rss / text_rss <= 1.25
print(f"start   main window median {app:6.2f} ms   one line of Korean text {text:6.2f} ms   "
      f"ratio {app_ratio:.2f} (target <= 1.35)")
print(f"memory  main window peak {mib(app_rss):5.1f} MiB   one line of Korean text "
      f"{mib(text_rss):5.1f} MiB   ratio {app_rss/text_rss:.2f} (target <= 1.25)")
print(f"        for reference, one empty window: {bare:6.2f} ms, {mib(bare_rss):5.1f} MiB; "
      f"main window against it: time {app_ratio/bare_ratio:.2f}, memory {app_rss/bare_rss:.2f}")
sys.exit(0 if time_ok and memory_ok else 1)
PY
