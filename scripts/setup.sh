#!/usr/bin/env bash
# Installs what building Tavrosk needs on a Debian machine, when it is
# missing. Runs as root (apt-get); does nothing when everything is there.
set -euo pipefail

packages=(
  g++ clang cmake ninja-build pkg-config
  libicu-dev libgtest-dev libbenchmark-dev
  libjemalloc-dev libgoogle-perftools-dev
  libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi
