#!/usr/bin/env bash
# The Debian package as a user meets it: built, installed with apt-get, used
# by a normal user whose data goes to ~/.local/share/kemsa (or KEMSA_HOME),
# its desktop entry, metainfo and manual page checked, then purged without
# leaving a file under /usr. Needs root (or sudo): it installs a package and
# creates a user for the run, both removed at the end.
#   tests/package/package_test.sh [gateway simulator] [settings tool]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
sim_exe=${1:-$root/build/asan/kemsa-gateway-sim}
settings_exe=${2:-$root/build/asan/kemsa-settings}

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}

./scripts/package.sh >/dev/null
deb=$(ls build/kemsa_*_*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "expected one package in build/, found: $deb"
echo "package test: $deb ($(stat -c %s "$deb") bytes)"

# (lintian's note that it runs as root is left out.)
"${sudo[@]}" lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors"

work=$(mktemp -d)
chmod 755 "$work"
user=kemsapkg$$
sim=
installed=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; fi
  if [ -n "$installed" ] && dpkg-query -W kemsa >/dev/null 2>&1; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kemsa >/dev/null || true
  fi
  if id "$user" >/dev/null 2>&1; then "${sudo[@]}" userdel "$user"; fi
  "${sudo[@]}" rm -rf "$work"
}
trap cleanup EXIT

installed=1
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install"; }
[ "$(command -v kemsa)" = /usr/bin/kemsa ] || fail "kemsa is not /usr/bin/kemsa"

home=$work/home
"${sudo[@]}" useradd --no-user-group --gid nogroup --home-dir "$home" --create-home --shell /bin/sh "$user"

# The user's own runs: a clean environment, no display (the help text goes
# to standard output), and an update server on 127.0.0.1 that refuses.
as_user() {
  "${sudo[@]}" runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    KEMSA_UPDATE_URL=http://127.0.0.1:9 "$@"
}
result_code() { tr -d '\r' <"$1" | sed -n 's/^RESULT_CODE=//p'; }

"$sim_exe" --port 0 --port-file "$work/sim.port" --record "$work/sim.jsonl" >"$work/sim.log" 2>&1 &
sim=$!
for _ in $(seq 200); do [ -s "$work/sim.port" ] && break; sleep 0.05; done
port=$(cat "$work/sim.port")

# An application folder pointed at the simulator, owned by the user.
prepare() {
  "${sudo[@]}" "$settings_exe" "$1/kemsa.ini" store xroip 127.0.0.1 >/dev/null
  "${sudo[@]}" "$settings_exe" "$1/kemsa.ini" store xroport "$port" >/dev/null
  "${sudo[@]}" chown -R "$user" "$1"
}
send() {
  as_user "$@" kemsa s pkgtest secret 0101112222 0101112222 "설치된 kemsa" "" "홍길동:01099998888;"
}

# First run, before the user has any kemsa folder: a command line that is
# not understood still leaves its result, in the per-user folder it creates
# for the user alone.
data=$home/.local/share/kemsa
as_user kemsa x >/dev/null || fail "kemsa x exited $?"
[ -d "$data" ] || fail "no $data after the first run"
[ "$(stat -c %a "$data")" = 700 ] || fail "$data has mode $(stat -c %a "$data"), not 700"
[ "$(stat -c %U "$data")" = "$user" ] || fail "$data is not owned by the user"
[ "$(result_code "$data/error.xxx")" = 0 ] || fail "no error.xxx with code 0 in $data"

prepare "$data"
send || fail "kemsa s exited $?"
[ -f "$data/success.xxx" ] || fail "no success.xxx in $data: $(ls "$data")"
[ "$(result_code "$data/success.xxx")" = 1 ] || fail "success.xxx in $data does not say 1"
grep -q '"type":"submit"' "$work/sim.jsonl" || fail "the gateway received no submission"

# KEMSA_HOME names the folder instead; nothing goes to the per-user one.
kemsa_home=$work/kemsa-home
mkdir "$kemsa_home"
prepare "$kemsa_home"
"${sudo[@]}" rm -f "$data/success.xxx"
send KEMSA_HOME="$kemsa_home" || fail "kemsa s with KEMSA_HOME exited $?"
[ "$(result_code "$kemsa_home/success.xxx" 2>/dev/null)" = 1 ] || fail "no success.xxx in KEMSA_HOME"
[ ! -e "$data/success.xxx" ] && [ ! -e "$data/error.xxx" ] ||
  fail "a result file went to $data although KEMSA_HOME was set"
echo "package test: results in ~/.local/share/kemsa and in KEMSA_HOME"

# The installed desktop files and manual page.
list=$(dpkg -L kemsa)
desktop=$(grep '^/usr/share/applications/.*\.desktop$' <<<"$list") || fail "no desktop entry"
metainfo=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' <<<"$list") || fail "no metainfo"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate $metainfo"; }
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -s "/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon named $icon"
done
[ -s "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
MANWIDTH=80 man --warnings -l /usr/share/man/man1/kemsa.1.gz >"$work/man.txt" 2>"$work/man.err" ||
  fail "man -l kemsa.1.gz"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "the manual page renders with warnings"; }
grep -q KEMSA_HOME "$work/man.txt" || fail "the manual page does not render"

# Purged, the package leaves none of its files under /usr.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kemsa >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get purge"; }
left=()
while IFS= read -r path; do
  case "$path" in
    /usr/*) [ -e "$path" ] && [ ! -d "$path" ] && left+=("$path") ;;
  esac
done <<<"$list"
[ -e /usr/share/doc/kemsa ] && left+=(/usr/share/doc/kemsa)
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
echo "package test: passed"
