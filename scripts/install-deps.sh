#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is missing.
# A no-op on a machine that has them all.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ lld
  libwxgtk3.2-dev libxml2-dev libxslt1-dev zlib1g-dev libssl-dev libsqlite3-dev
  libsnappy-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox x11-utils openjdk-17-jdk-headless junit5 ccache
  patch diffutils git clang-format python3
  xsltproc chromium ghostscript
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
