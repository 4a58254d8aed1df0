#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build binutils
  qt6-base-dev libqt6sql6-sqlite qt6-webengine-dev qt6-translations-l10n fonts-nanum xvfb xauth libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsodium-dev pkg-config
  python3 hyperfine time clang-14 libclang-rt-14-dev clang-format-14
  librsvg2-bin desktop-file-utils appstream lintian man-db
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
