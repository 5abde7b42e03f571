#!/usr/bin/env bash
# Installs every Debian package the project builds, tests or runs with.
# Skips what is already there, so a warm machine pays only for the check.
set -euo pipefail

PACKAGES=(
  # build tools
  cmake ninja-build ccache pkg-config g++ lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # window, GL, images, text
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libfreetype-dev fonts-dejavu-core
  # the stand-in art generator draws with cairo
  libcairo2-dev
  # crypto, audio, XML, URLs, property lists, scripts, crash reports
  libssl-dev libopenal-dev libsndfile1-dev libexpat1-dev libpulse-dev libasound2-dev
  libcurl4-openssl-dev libprotobuf-c-dev protobuf-c-compiler duktape-dev libgumbo-dev
  libplist-dev libtomlplusplus-dev uuid-dev libcpp-httplib-dev nlohmann-json3-dev
  # movies
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # headless window tests and fuzzing
  xvfb xauth clang-14 libfuzzer-14-dev
  # window tests: real pointer and key input on the virtual display, and a
  # window manager that carries out full screen
  libxtst-dev libx11-dev openbox
  # the clicked window session (scripts/xvfb-session.sh): input and screenshots;
  # the windows of the virtual display listed (a message box has no pid)
  xdotool x11-apps netpbm x11-utils
  # checks on changed lines (scripts/tidy.sh)
  clang-tidy-14
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
