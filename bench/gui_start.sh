#!/usr/bin/env bash
# The main window's start-up, offscreen, as ratios against a floor measured in
# the same run:
#   time:   median time from process start until the main window has been
#           painted (the window library loaded and started as the executable
#           does it, with the sample address book: a group and its members in
#           the side panel), divided by that of a Qt Widgets program that shows
#           one empty window                                     target <= 1.5
#   memory: median peak memory (maximum resident set) of the same two
#                                                                target <= 1.3
# For reference, the same ratios against a window that shows one line of
# Korean text: the share of the start-up that any Korean text costs (the
# font database, the NanumGothic face, shaping and drawing its glyphs).
# Needs hyperfine and GNU time (scripts/deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${START_RUNS:-100}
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

hyperfine -N --style none --warmup 10 --runs "$runs" --export-json "$work/start.json" \
  "${app[*]}" "$bin/bare_qwidgets" "$bin/bare_qwidgets korean" >/dev/null 2>&1

# Median of several runs: the peak of a single run varies by a few hundred KiB.
peak_kib() {
  for _ in $(seq "$memory_runs"); do
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
app_rss=$(peak_kib "${app[@]}")
bare_rss=$(peak_kib "$bin/bare_qwidgets")
text_rss=$(peak_kib "$bin/bare_qwidgets" korean)

python3 - "$work/start.json" "$app_rss" "$bare_rss" "$text_rss" <<'PY'
import json, sys
path, app_rss, bare_rss, text_rss = sys.argv[1], *map(int, sys.argv[2:])
app, bare, text = json.load(open(path))["results"]
mib = lambda kib: kib / 1024
ms = lambda r: r["median"] * 1000
print(f"start   main window median {ms(app):6.2f} ms   one empty window {ms(bare):6.2f} ms   "
      f"ratio {ms(app)/ms(bare):.2f} (target <= 1.5)")
print(f"memory  main window peak {mib(app_rss):5.1f} MiB   one empty window {mib(bare_rss):5.1f} MiB"
      f"   ratio {app_rss/bare_rss:.2f} (target <= 1.3)")
print(f"        for reference, one line of Korean text: {ms(text):6.2f} ms, "
      f"{mib(text_rss):5.1f} MiB; main window against it: time {ms(app)/ms(text):.2f}, "
      f"memory {app_rss/text_rss:.2f}")
PY
