#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the programs need.
# Idempotent and non-interactive; runs `apt-get update` once, only when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libplist-dev libplist-utils
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-pyftpdlib python3-aiosmtpd
    curl lftp # the FTP benchmarks' peers
    procps # ps: the daemon's status and its forced quit read the process list
    php-cli # the viewer's settings file is checked by PHP itself
    desktop-file-utils # checks the installed desktop entry
    xvfb xauth
    tzdata # zone data: the date tests also run under TZ=Europe/Paris
    chromium # the calendar viewer is checked end to end in headless Chromium
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
