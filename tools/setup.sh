#!/usr/bin/env bash
# Installs what Qarvo needs on Debian 12, when it is missing. Two sets:
#   tools/setup.sh demo   what building the program and laying the demo disk need (make demo)
#   tools/setup.sh        all of that and what the tests, the fuzzers, the benchmarks and the
#                         manual page need (make test and every other target)
set -euo pipefail
demo=(make cmake ninja-build g++ pkg-config
      libcli11-dev libmpg123-dev libpng-dev libsndfile1-dev libsoxr-dev libsdl2-dev libncurses-dev
      libcivetweb-dev lame sox)
rest=(clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
      twolame id3v2 eyed3 mpg123 python3-mutagen lirc help2man tmux parallel
      xvfb xdotool twm libx11-dev chromium nlohmann-json3-dev)
case "${1:-all}" in
  demo) packages=("${demo[@]}") ;;
  all) packages=("${demo[@]}" "${rest[@]}") ;;
  *) echo "usage: tools/setup.sh [demo]" >&2; exit 2 ;;
esac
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
