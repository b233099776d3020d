#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build build --parallel "$(nproc)"; then
    # CMake 3.25's AUTOMOC can keep a stale moc list in an old build tree after new QObject headers
    # appear in a folder (sources are found by glob); regenerate the moc files once and retry.
    echo "Build failed; regenerating the moc files and building again." >&2
    find build -type d -name '*_autogen' -prune -exec rm -rf {} +
    cmake --build build --parallel "$(nproc)"
fi
