#!/usr/bin/env bash
# Picking a group of 10,000 members in the main window (offscreen): median
# time until its check list is filled and painted, target <= 100 ms, with
# the filling as a ratio against 10,000 plain lines put into a list widget.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh release checklist_bench >/dev/null
QT_QPA_PLATFORM=offscreen build/release/checklist_bench 2>/dev/null
