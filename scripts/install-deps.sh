#!/usr/bin/env bash
# Install the Debian packages the build and the tests need (as root), only
# when one is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib clang lld llvm
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtomlplusplus-dev libcli11-dev libfmt-dev nlohmann-json3-dev
  freeipmi-tools
)
# Wanted but not required: without QEMU the emulated-machine test is skipped,
# and without UEFIExtract (uefitool-cli) the check that the standard UEFI
# image tools read the firmware volumes we write is skipped.
optional=(qemu-system-x86 uefitool-cli)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
  if ! installed "$p"; then
    missing+=("$p")
  fi
done
missing_optional=()
for p in "${optional[@]}"; do
  if ! installed "$p"; then
    missing_optional+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_optional[@]} -gt 0 ]; then
  $SUDO apt-get update -qq || true
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  echo "Installing: ${missing_optional[*]}"
  if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing_optional[@]}"; then
    echo "Could not install ${missing_optional[*]}: the tests that need them are skipped." >&2
  fi
fi
