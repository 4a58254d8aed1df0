#!/usr/bin/env bash
# Builds the release program and the Debian package build/kemsa_<version>_<arch>.deb
# (CPack's DEB generator; its dependencies come from dpkg-shlibdeps).
set -euo pipefail
cd "$(dirname "$0")/.."

# Only the program and the files it installs; installing does not build the
# rest of the tree.
./scripts/build.sh release kemsa kemsa_icons kemsa_install_files
rm -f build/kemsa_*.deb
(cd build/release && cpack -G DEB -B "$PWD/.." >/dev/null)
rm -rf build/_CPack_Packages
ls build/kemsa_*.deb
