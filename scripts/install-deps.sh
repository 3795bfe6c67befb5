#!/usr/bin/env bash
# The one list of Debian packages Pelorus needs to build, run and test.
# Installs only what is missing; runs apt-get update only when something is missing.
set -euo pipefail

PACKAGES=(
    # tool chain
    g++ cmake ninja-build pkg-config git
    # Qt 6: widgets, charts (whose CMake package needs the OpenGL module on Debian 12), multimedia,
    # the HTTP server of the status page (whose CMake package needs the WebSockets module)
    qt6-base-dev qt6-charts-dev qt6-multimedia-dev libqt6opengl6-dev qt6-httpserver-dev qt6-websockets-dev
    # libraries
    libjpeg62-turbo-dev libcurl4-openssl-dev libsndfile1-dev libsoxr-dev qtkeychain-qt6-dev
    # the SDR receiver: SoapySDR for the devices, liquid-dsp for the receiver in software
    libsoapysdr-dev libliquid-dev
    # the event archive
    libsqlite3-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
    # fuzzing (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
    clang
    # fonts standing in for Tahoma, Segoe UI and Arial
    fonts-dejavu-core fonts-liberation2
    # services the tests start: a private sound server, an FTP server, a virtual display and the
    # keyboard and mouse input sent through it
    pulseaudio pulseaudio-utils python3 python3-pyftpdlib xvfb xauth xdotool
    # SoapySDR's audio module, which reads a stereo sound input as I and Q: the tests' SDR device
    soapysdr-module-audio
    # a real browser, headless, that loads the status page
    chromium
    # the Debian package (cpack -G DEB): dpkg-shlibdeps and the file type finder it is fed by, and
    # what checks it: lintian, the desktop entry and AppStream validators, man with groff, and
    # debootstrap for a fresh Debian 12 root to install it in
    dpkg-dev file lintian desktop-file-utils appstream man-db groff-base debootstrap
)

missing=()
for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=(sudo -n)
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
    SUDO=(sudo)
else
    cat >&2 <<MSG
install-deps: these Debian packages are missing and I can neither run as root nor use sudo:
    ${missing[*]}
Install them as an administrator, for example:
    su -c 'apt-get update && apt-get install -y ${missing[*]}'
then run this command again.
MSG
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
