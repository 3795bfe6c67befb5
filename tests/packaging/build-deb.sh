#!/usr/bin/env bash
# Builds the Debian package of a build folder into FOLDER, afresh, as `cpack -G DEB` does from
# the build folder itself; the package checks read it from there.
#   build-deb.sh BUILD FOLDER
set -euo pipefail
build="$1"
out="$2"
rm -rf "$out"
mkdir -p "$out"
cpack="${CPACK:-cpack}"
"$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake"
rm -rf "$out/_CPack_Packages"
ls "$out"/pelorus_*.deb
