#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  # native libraries
  libspdlog-dev libfmt-dev nlohmann-json3-dev libplist-dev libbrotli-dev libicu-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libxcb1-dev libxcb-shape0-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  # the image and icon plug-ins a user's desktop has, so the program is tested with them loaded
  libqt6svg6
  # tests
  libgtest-dev libgmock-dev
  # a virtual desktop for the program and its tests
  xvfb xauth x11-utils openbox xcompmgr trayer xdotool imagemagick fonts-roboto
  # the page's build and tests
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come with Node.js from elsewhere; only ask apt for it when there is no npm at all.
if command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
