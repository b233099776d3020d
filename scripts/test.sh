#!/usr/bin/env bash
# Builds everything and runs every test (in parallel). CTest's summary of the daemon-lock tests is the last thing
# printed, after that of the others.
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
#
# The tests that hold the daemon lock run one after the other and mostly wait for the daemon's passes: their
# programs are built first, and they run while the other test programs build (at the lowest priority, so that the
# tests' waits keep their time); then the other tests run, beside what remains of them, while the benchmarks build.
# Their output goes to build/daemon-lock-tests.log, printed after the other tests' summary.
#
# The folder is configured once, here, before any ctest starts; the later builds only build. Configuring rewrites
# every test program's list of tests (in two steps, the first a file that includes itself), and a ctest reads them
# all as it starts and lists the tests of a program whose list is older than the program by running it. So
# the other programs build only once that ctest has read the lists and started its first test (or ended).
./scripts/build.sh --target daemon_lock_tests build -DORRIMO_BUILD_TESTS=ON -DORRIMO_BUILD_BENCHMARKS=ON
: >build/daemon-lock-tests.log
(cd build && exec ctest --output-on-failure --timeout 600 -L daemon-lock "$@" >daemon-lock-tests.log 2>&1) &
chain=$!
while kill -0 "$chain" 2>/dev/null && ! grep -Eq '^ +Start +[0-9]+: ' build/daemon-lock-tests.log; do
    sleep 0.1
done
jobs="${ORRIMO_JOBS:-$(nproc)}"
status=0
if nice -n 19 cmake --build build --parallel "$jobs" --target test_programs; then
    (cd build && exec nice -n 19 cmake --build . --parallel "$jobs" >benchmarks-build.log 2>&1) &
    benchmarks=$!
    (cd build && exec ctest --output-on-failure --parallel "$(( $(nproc) * 2 - 1 ))" --timeout 600 -LE daemon-lock "$@") ||
        status=$?
    if ! wait "$benchmarks"; then
        cat build/benchmarks-build.log
        echo "The benchmarks did not build (build/benchmarks-build.log)." >&2
        status=1
    fi
else
    status=1
fi
# A failed build still lets those tests end, so that none leaves a daemon behind.
wait "$chain" || status=$?
cat build/daemon-lock-tests.log
exit "$status"
