#!/bin/sh
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone. Runs as root or through sudo.
set -eu

PACKAGES="
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev clang-format
  libboost1.81-dev libboost-json1.81-dev libssl-dev
  libutf8proc-dev libhowardhinnant-date-dev tzdata libedit-dev
  libglib2.0-dev libpixman-1-dev libturbojpeg0-dev
  libxcb1-dev libxcb-shm0-dev libxcb-xtest0-dev libxcb-xkb-dev libxkbcommon-x11-dev
  xvfb jwm x11-utils x11-xkb-utils xclip
  libecal2.0-dev libebook1.2-dev evolution-data-server libglib2.0-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  gnome-keyring dbus dbus-x11 libsecret-tools
  ripgrep findutils grep plocate procps systemd
  openssl ca-certificates
  chromium
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core xvfb xauth jwm x11-utils
  libatspi2.0-dev at-spi2-core
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  echo "setup: all packages present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  run() { "$@"; }
else
  run() { sudo "$@"; }
fi

echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
run apt-get update -qq
# shellcheck disable=SC2086
run apt-get install -y -qq --no-install-recommends $missing
