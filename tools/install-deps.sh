#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the window and its screenshot script need, and any
# further packages named as arguments. Safe to run again: packages already present are not fetched twice.
set -euo pipefail

packages=(
    cmake ninja-build make g++ pkgconf libzip-dev libacl1-dev python3
    libgtest-dev libgmock-dev libbenchmark-dev time
    qt6-base-dev libgl-dev fonts-liberation2
    libqcustomplot-dev libqcustomplot2.1-qt6 qt6-svg-dev
    xvfb xauth
    python3-pandas
    xdotool imagemagick openbox x11-utils
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another installation on the machine (a second build, an update) holds Debian's lock for a while: wait for
# it rather than fail the build.
lock=(-o DPkg::Lock::Timeout=900)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
