#!/usr/bin/env bash
# Install the Debian packages the build and the tests need (as root), only
# when one is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib clang lld llvm
  googletest libbenchmark-dev
  libtomlplusplus-dev libcli11-dev libfmt-dev nlohmann-json3-dev
)

updated=0
install_missing () {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    if [ "$updated" -eq 0 ]; then
      $SUDO apt-get update -qq
      updated=1
    fi
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

install_missing "${packages[@]}"

# clang's runtime libraries (the sanitizers, and libFuzzer for the fuzz
# preset) come in a package named after clang's major version.
clang_major=$(clang -dumpversion | cut -d. -f1)
install_missing "libclang-rt-${clang_major}-dev"
