#!/usr/bin/env bash
# Installs what building, running and testing Qarvo needs on Debian 12, when it is missing.
set -euo pipefail
packages=(make cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
          googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
          libmpg123-dev libpng-dev libsndfile1-dev libsoxr-dev libsdl2-dev libncurses-dev
          lame twolame sox id3v2 eyed3 mpg123 python3-mutagen lirc help2man tmux parallel
          xvfb xdotool twm libx11-dev libcivetweb-dev chromium nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: installing needs root; run as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
