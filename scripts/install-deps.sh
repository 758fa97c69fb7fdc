#!/usr/bin/env bash
# Installs the Debian packages the player needs to build, run and be tested.
# Installs only what is missing; prints the list when apt-get is not there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git ccache
    libsdl2-dev libpulse-dev libsoxr-dev libvorbis-dev libogg-dev libcairo2-dev
    libebur128-dev libflac++-dev libopusenc-dev libopusfile-dev
    qt6-base-dev libgl-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
    xvfb xauth
    desktop-file-utils appstream dbus libglib2.0-bin man-db dpkg-dev
    clang libclang-rt-14-dev
    pulseaudio pulseaudio-utils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "apt-get is not available; please install these packages: ${missing[*]}" >&2
    exit 1
fi
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
    run_as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -q
"${run_as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
