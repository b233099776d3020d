#!/usr/bin/env bash
# Builds everything and runs every test (in parallel). CTest's summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
cd build
exec ctest --output-on-failure --parallel "$(( $(nproc) * 2 ))" --timeout 600
