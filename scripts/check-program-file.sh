#!/usr/bin/env bash
# Checks that one built executable is the whole program: copied alone into an
# empty folder it shows its help, opens its window and a page of the browser,
# loading each part from the images it carries, with no load failure.
#
#   ./scripts/check-program-file.sh build/asan/kemsa
set -euo pipefail
exe=$(realpath "$1")
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$exe" "$work/kemsa"
cd "$work"

fail() { echo "check-program-file: $*" >&2; sed 's/^/  | /' err >&2 2>/dev/null || true; exit 1; }
no_load_failure() {
  if grep -Eq 'cannot be loaded|Cannot load library|cannot open shared|undefined symbol|interface version' err; then
    fail "$1: a part of the program could not be loaded"
  fi
}

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ./kemsa x >out 2>err || true
head -n 1 out | grep -q 'SMS' || fail "kemsa x printed no help"
no_load_failure "kemsa x"

# Runs the program offscreen until it maps the module `$1` (or 120 s pass).
wait_for_module() {
  local module=$1; shift
  QT_QPA_PLATFORM=offscreen ./kemsa "$@" >out 2>err &
  pid=$!
  for _ in $(seq 1200); do
    grep -q "memfd:$module" "/proc/$pid/maps" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  local found=0
  grep -q "memfd:$module" "/proc/$pid/maps" 2>/dev/null && found=1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  [ "$found" = 1 ] || fail "kemsa $*: the module $module was not loaded"
  no_load_failure "kemsa $*"
}
wait_for_module kemsa_ui
wait_for_module kemsa_web V REGISTER
echo "check-program-file: $(basename "$exe") is the whole program"
