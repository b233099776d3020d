#!/usr/bin/env bash
# Installs what is missing, configures and builds into ./build.
# Usage: build.sh [--programs | --target <target>] [<build folder> [<cmake options>...]]; with no folder it is
# ./build. Everything is built (programs, tests, benchmarks) unless --programs is given: then only the four programs
# and their staged bundles in <build folder>/bundles/ (--target: that target and what it needs). Either way the
# folder's CMake settings stay as they were, so one folder serves both.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
if [ "${1:-}" = "--programs" ]; then
    shift
    targets=(--target orrimo_programs)
elif [ "${1:-}" = "--target" ]; then
    targets=(--target "$2")
    shift 2
fi
dir="${1:-build}"
shift || true
./scripts/install-deps.sh
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
if ! cmake --build "$dir" --parallel "${ORRIMO_JOBS:-$(nproc)}" "${targets[@]}"; then
    # CMake 3.25's AUTOMOC can keep a stale moc list in an old build tree after new QObject headers
    # appear in a folder (sources are found by glob); regenerate the moc files once and retry.
    echo "Build failed; regenerating the moc files and building again." >&2
    find "$dir" -type d -name '*_autogen' -prune -exec rm -rf {} +
    cmake --build "$dir" --parallel "${ORRIMO_JOBS:-$(nproc)}" "${targets[@]}"
fi
