#!/usr/bin/env bash
# Install the Debian packages the build and the tests need (as root), only
# when one is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib clang lld llvm
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtomlplusplus-dev libcli11-dev libfmt-dev nlohmann-json3-dev liblzma-dev zlib1g-dev
  jq
)
# zlib1g-dev: the browser test of the HTML report decodes its screenshot.
# jq: the command examples of the documents pipe JSON reports through it,
# and the test suite runs those examples.
# clang's runtime libraries (the sanitizers, and libFuzzer for the fuzz
# preset) come in a package named after clang's major version; clang itself
# may be missing still, so its version is asked for after the first install.
#
# Wanted but not required: without QEMU the emulated-machine test is skipped,
# without UEFIExtract (uefitool-cli) the check that the standard UEFI image
# tools read the firmware volumes we write is skipped, and without ipmi-fru
# (freeipmi-tools) the FRU interoperability test is skipped; without
# ovmf-ia32 (or QEMU) the OVMF boot test and the check that `flash add`
# rebuilds a real firmware image are skipped; without ifdtool
# (coreboot-utils) the check of the full SPI images the tests write against
# coreboot's flash descriptor tool is skipped; without chromium the HTML
# boot report is not opened in a browser (that test is skipped with a
# message).
optional=(qemu-system-x86 uefitool-cli freeipmi-tools ovmf-ia32 coreboot-utils chromium)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Everything present (the usual case): one package query for all of them,
# and nothing else to do.
all_installed() {
  local count
  count=$(dpkg-query -W -f='${Status}\n' "$@" 2>/dev/null | grep -c "install ok installed")
  [ "$count" -eq $# ]
}
if command -v clang >/dev/null &&
   all_installed "${packages[@]}" "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev" "${optional[@]}"; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=0
update_once() {
  if [ "$updated" -eq 0 ]; then
    $SUDO apt-get update -qq || true
    updated=1
  fi
}

# install_missing required|optional PACKAGE...
install_missing() {
  local kind=$1
  shift
  local missing=()
  local p
  for p in "$@"; do
    if ! installed "$p"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  update_once
  echo "Installing: ${missing[*]}"
  if [ "$kind" = required ]; then
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  elif ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    echo "Could not install ${missing[*]}: the tests that need them are skipped." >&2
  fi
}

install_missing required "${packages[@]}"
clang_major=$(clang -dumpversion | cut -d. -f1)
install_missing required "libclang-rt-${clang_major}-dev"
install_missing optional "${optional[@]}"
