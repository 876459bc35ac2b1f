#!/usr/bin/env bash
# Builds the gesture benchmarks' timing program (bench/gesture_timings.cpp) to
# WebAssembly with em++ and runs it under Node.js: per finished stroke
# beside Protractor, and per pointer event of the page's path and of the
# live session, as bench_gesture measures them natively. Floating point
# keeps the order the code writes (-ffp-contract=off), as in the native
# build. The build goes to build-wasm-bench/ (or $TRAVIK_WASM_BUILD).
#
# Usage: bench/wasm_bench.sh [STROKES]   (needs em++ and node; see .ci/web)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TRAVIK_WASM_BUILD:-build-wasm-bench}
mkdir -p "$build"

source web/emscripten_env.sh bench/wasm_bench.sh

sources=(src/recognizer/*.cpp src/toolkit/*.cpp bench/gesture_workload.cpp bench/workload.cpp
  bench/gesture_timings.cpp tools/common/input_file.cpp tools/common/report.cpp
  tools/travik-gesture/gesture_log.cpp tools/travik-gesture/splits.cpp
  tools/travik-gesture/stroke_file.cpp tools/travik-gesture/template_matchers.cpp)
cxxflags=(-std=c++17 -O2 -ffp-contract=off -fexceptions -Iinclude -Isrc -Ibench -Itests
  -Itools/common -Itools/travik-gesture)
# Four compilers at a time: the machine is shared.
objects=()
for file in "${sources[@]}"; do objects+=("$build/$(echo "${file%.cpp}" | tr / _).o"); done
printf '%s\n' "${sources[@]}" | xargs -P 4 -I{} sh -c \
  'em++ "$@" -c "{}" -o "'"$build"'/$(echo "{}" | sed "s/\.cpp$//" | tr / _).o"' em++ "${cxxflags[@]}"
# One file: Node.js then reads no separate .wasm (which it would try to fetch).
em++ -O2 -fexceptions "${objects[@]}" -sENVIRONMENT=node -sSINGLE_FILE=1 -sNODERAWFS=1 \
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -o "$build/gesture_timings.js"

echo "node $(node --version), $(em++ --version | head -n 1)"
node "$build/gesture_timings.js" "$PWD/examples" "$@"
