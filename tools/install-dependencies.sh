#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Ampliscan ZuDE needs.
# Does nothing when all of them are already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ccache patchelf binutils
  juce-modules-source libflac-dev libfreetype-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
  xvfb xauth libx11-dev fonts-dejavu-core fonts-roboto-unhinted xdg-utils
  groff poppler-utils desktop-file-utils appstream librsvg2-bin
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  # the tests encode their MP3, AAC, Ogg, WavPack and WMA fixtures with it
  ffmpeg
  # the desktop tests drive the program under a real window manager
  openbox xdotool xclip wmctrl x11-utils fonts-droid-fallback
  # and look at what it shows
  imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
