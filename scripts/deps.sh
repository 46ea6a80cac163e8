#!/usr/bin/env bash
# Installs the Debian packages Ostrel needs to build, run and test.
# Idempotent: only missing packages are fetched. Usage: scripts/deps.sh run|test
set -euo pipefail

BUILD_PKGS=(
  cmake ninja-build g++ pkg-config
  libssl-dev libgmime-3.0-dev libglib2.0-dev libsecret-1-dev libidn2-dev
  libcurl4-openssl-dev libxml2-dev libcanberra-dev nlohmann-json3-dev libdeflate-dev
  qt6-base-dev qt6-image-formats-plugins
  librsvg2-bin
  gnome-keyring dbus
)
TEST_PKGS=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  libsecret-tools dbus-x11 libglib2.0-bin zlib1g-dev
  dovecot-core dovecot-pop3d dovecot-imapd openssl
  python3-aiosmtpd
  xvfb xauth poppler-utils
  desktop-file-utils appstream dpkg-dev file
  strace
)

SCREEN_PKGS=(xvfb xauth x11-utils x11-xserver-utils trayer imagemagick xdotool dbus)

want=("${BUILD_PKGS[@]}")
case "${1:-run}" in
  test) want+=("${TEST_PKGS[@]}") ;;
  screens) want+=("${SCREEN_PKGS[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# The packaged dovecot service must not start on its own: tests run their own instance.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
