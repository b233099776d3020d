#!/usr/bin/env bash
# Builds the libFuzzer harnesses into ./build-fuzz with clang (AddressSanitizer and UndefinedBehaviorSanitizer on).
# Needs clang and libFuzzer (Debian: clang, libclang-rt-14-dev); neither is part of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DORRIMO_FUZZ=ON -DORRIMO_BUILD_TESTS=OFF -DORRIMO_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz --parallel "${ORRIMO_JOBS:-$(nproc)}" --target fuzz_listing_parser fuzz_plist_reader fuzz_calendar_copy fuzz_process_list fuzz_http_response fuzz_smtp_reply \
    fuzz_ftp_replies
