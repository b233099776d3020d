#!/usr/bin/env bash
# Builds the four programs (not the tests nor the benchmarks) and starts the main application from its staged
# bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh --programs
app="build/bundles/Orrimo.app/Orrimo"
if [ ! -x "$app" ]; then
    echo "The programs are built; the Orrimo window comes with a later version."
    exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Orrimo needs a graphical display (no DISPLAY or WAYLAND_DISPLAY is set)." >&2
    echo "Run it from a desktop session, or under Xvfb: xvfb-run ./scripts/run.sh" >&2
    exit 1
fi
exec "$app" "$@"
