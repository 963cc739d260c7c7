#!/usr/bin/env bash
# Builds everything and runs all tests. VOXEL_SANITIZE=1 uses an address- and
# undefined-behaviour-sanitizer build in build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${VOXEL_SANITIZE:-0}" = 1 ]; then
    bash scripts/setup.sh build-sanitize -DVOXEL_SANITIZE=ON -DVOXEL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    dir=build-sanitize
else
    bash scripts/setup.sh build
    dir=build
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
