#!/usr/bin/env bash
# Install the release build of platforminfo-sim, its documents and example
# boards, and the PEIM (PlatformInfo.efi, PlatformInfo.ffs), under PREFIX
# (default /usr/local):
#   PREFIX/bin/platforminfo-sim
#   PREFIX/share/doc/platforminfo-sim/   README.md, docs/, boards/, the format READMEs and setup examples
#   PREFIX/share/platforminfo/           PlatformInfo.efi, PlatformInfo.ffs
# Builds the host-release preset (the program only) and the
# freestanding-i686 preset (the PEIM only) first, JOBS (default 4) jobs at a time.
set -euo pipefail
prefix="${1:-/usr/local}"
cd "$(dirname "$0")/.."
cmake --preset host-release >/dev/null
cmake --build --preset host-release --parallel "${JOBS:-4}" --target platforminfo-sim
cmake --preset freestanding-i686 >/dev/null
cmake --build --preset freestanding-i686 --parallel "${JOBS:-4}" --target PlatformInfoImage
cmake -DPLATFORMINFO_FIRMWARE_DIR="$PWD/build/freestanding-i686" build/host-release >/dev/null
cmake --install build/host-release --prefix "$prefix"
echo "install.sh: installed under $prefix: bin/platforminfo-sim, share/doc/platforminfo-sim, share/platforminfo"
