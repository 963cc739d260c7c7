#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang into build-fuzz/ (installing clang and its
# runtimes if missing) and runs each for $FUZZ_SECONDS seconds (default 20) from its seed corpus
# fuzz/corpus/<target>/, with the words of fuzz/dict/<target>.dict where there is one; fails on
# the first target that reports a fault. Arguments: target names (e.g. "value_table"), default
# all. New inputs go to build-fuzz/corpus/, faults to build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
# One seed, so that a run explores the same inputs on every machine (a faster one goes further);
# FUZZ_SEED=0 lets libFuzzer draw one.
seed=${FUZZ_SEED:-1}
VOXEL_EXTRA_PACKAGES="clang libclang-rt-dev" bash scripts/setup.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
    -DVOXEL_FUZZ=ON -DVOXEL_TESTS=OFF -DVOXEL_BENCH=OFF

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p build-fuzz/artifacts
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    echo "== fuzz_$t: ${seconds} s"
    # A game grows caches as it runs, which the leak check after each input takes for leaks (and
    # scanning its heap every time makes fuzzing slow); leaks are still looked for at exit.
    leaks=1
    if grep -q 'engine::Game' "fuzz/$t.cpp"; then leaks=0; fi
    dict=()
    if [ -f "fuzz/dict/$t.dict" ]; then dict=(-dict="fuzz/dict/$t.dict"); fi
    if ! "build-fuzz/fuzz_$t" -max_total_time="$seconds" -seed="$seed" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
        -detect_leaks="$leaks" "${dict[@]}" \
        -artifact_prefix="build-fuzz/artifacts/$t-" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
        > "build-fuzz/fuzz_$t.log" 2>&1; then
        tail -n 60 "build-fuzz/fuzz_$t.log"
        echo "fuzz_$t reported a fault; its input is in build-fuzz/artifacts/"
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^Done' "build-fuzz/fuzz_$t.log" | tr '\n' ' '
    echo
done
