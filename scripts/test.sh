#!/usr/bin/env bash
# Builds everything and runs every test (in parallel). CTest's summary is the last thing printed.
#
# With --sanitize: builds into ./build-sanitize with AddressSanitizer and UndefinedBehaviorSanitizer (GCC) and
# runs the whole suite there; any memory error, undefined behaviour or leak fails the test that met it.
# Further arguments go to ctest (e.g. -R Plist). ORRIMO_JOBS limits the build's and the tests' parallelism
# (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--sanitize" ]; then
    shift
    jobs="${ORRIMO_JOBS:-$(nproc)}"
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    ORRIMO_JOBS="$jobs" ./scripts/build.sh build-sanitize \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DORRIMO_BUILD_BENCHMARKS=OFF "${launcher[@]}"
    supp="$PWD/tests/support/lsan.supp"
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    cd build-sanitize
    exec ctest --output-on-failure --parallel "$jobs" --timeout 900 "$@"
fi
# Tests and benchmarks on, whatever the folder was configured with before.
./scripts/build.sh build -DORRIMO_BUILD_TESTS=ON -DORRIMO_BUILD_BENCHMARKS=ON
cd build
exec ctest --output-on-failure --parallel "$(( $(nproc) * 2 ))" --timeout 600
