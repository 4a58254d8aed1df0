#!/usr/bin/env bash
# Writes docs/screenshots/main-window.png: the main window under a virtual X
# display (Xvfb), over a copy of the sample address book, with its group
# selected, the group's members in the side panel and a Korean message typed;
# setup.png, the setup dialog on its recipients page; the same two at twice
# the scale (QT_SCALE_FACTOR=2), main-window-2x.png and setup-2x.png;
# import-preview.png (and -2x), the preview of importing a sample CSV;
# history.png (and -2x), the history window over a few sample sends; and
# webview.png, the web view on a local sample page.
# Korean is drawn with NanumGothic (fonts-nanum, installed by scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/build.sh release kemsa kemsa-window-shot kemsa-web-shot >/dev/null
bin=$root/build/release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/app"
ln -s "$bin/kemsa" "$work/app/kemsa"
cp tests/fixtures/listinfo.kms "tests/fixtures/친구들.kul" "$work/app/"

fc-list | grep -q NanumGothic || { echo "NanumGothic is not installed (fonts-nanum)" >&2; exit 1; }

mkdir -p docs/screenshots
message="내일 오후 3시 회의실에서 만나요. 늦지 마세요!"
# At scale 1 and 2, each on a screen of 1024 x 768 logical pixels.
for scale in 1 2; do
  suffix=$([ "$scale" = 1 ] && echo "" || echo "-${scale}x")
  main=docs/screenshots/main-window$suffix.png
  setup=docs/screenshots/setup$suffix.png
  preview=docs/screenshots/import-preview$suffix.png
  history=docs/screenshots/history$suffix.png
  rm -f "$work/app/kemsa-history.db"*
  # A side panel wide enough for the members' numbers (the width the user
  # would have dragged it to; the program keeps it in the settings file,
  # written afresh for each run since the window stores it as it ends).
  printf '[info]\r\nlistwidth=185\r\n' >"$work/app/kemsa.ini"
  env -u QT_QPA_PLATFORM QT_SCALE_FACTOR=$scale \
    xvfb-run -a -s "-screen 0 $((1024 * scale))x$((768 * scale))x24 -dpi 96" \
    "$bin/kemsa-window-shot" "$work/app/kemsa" "$root/$main" "$message" "$root/$setup" \
    "$root/tools/window-shot/동호회.csv" "$root/$preview" "$root/$history"
  echo "wrote $main, $setup, $preview and $history"
done

# The web view on a local sample page, with the registration notice on top.
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$bin/kemsa-web-shot" tools/screenshot-web/register-sample.html "$root/docs/screenshots/webview.png"
echo "wrote docs/screenshots/webview.png"
