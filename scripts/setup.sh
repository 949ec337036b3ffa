#!/usr/bin/env bash
# Installs the missing system packages of scripts/packages.txt and configures and builds
# the project into build/ (with --packages, only installs). Sourced by the start and check
# scripts. ZEPHOS_WERROR=ON (as CI
# sets it) makes a warning in the product's code fail the build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

missing=()
while read -r pkg; do
  case "$pkg" in ''|\#*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < "$here/packages.txt"

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

if [ "${1:-}" = --packages ]; then exit 0; fi

jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DZEPHOS_WERROR="${ZEPHOS_WERROR:-OFF}" >/dev/null
cmake --build "$root/build" -j "$jobs"
