#!/usr/bin/env bash
# Builds the web page's WebAssembly from the library's own sources and the
# binding in web/binding.cpp, into web/dist/:
#   travik.js + travik.wasm  the module the page loads (browser loader)
#   travik-node.js           the same module in one file, for Node.js tests
#   travik-cli.js            the travik program itself, in one file, run by
#   travik-gesture-cli.js    Node.js over real files (the unit test compares
#                            them with the native programs)
#   sets.js                  the bundled gesture sets, from examples/
# Floating point keeps the order the code writes (-ffp-contract=off, never
# -ffast-math), so the numbers are the native build's, bit for bit.
#
# Usage: web/build.sh        (needs em++ and node; see .ci/web)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=web/dist
mkdir -p "$dist"

# Debian's emscripten finds its JavaScript optimiser's modules (acorn) only
# through NODE_PATH.
if [ -z "${NODE_PATH:-}" ]; then
  for dir in /usr/share/nodejs /usr/lib/nodejs; do
    if [ -d "$dir/acorn" ]; then
      export NODE_PATH=$dir
      break
    fi
  done
fi

for tool in em++ node; do
  if ! command -v "$tool" >/dev/null; then
    echo "web/build.sh: $tool not found (Debian: apt-get install emscripten nodejs; or run .ci/web)" >&2
    exit 1
  fi
done

# Every library source: the recognizer's and the toolkit's.
sources=(src/recognizer/*.cpp src/toolkit/*.cpp)

version=$(sed -n 's/^project(travik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cxxflags=(-std=c++17 -O2 -ffp-contract=off -fexceptions -Wall -Wextra -Wpedantic -Iinclude -Isrc
  "-DTRAVIK_VERSION=\"$version\"")
exports='["_malloc","_free"]'
runtime='["cwrap","UTF8ToString","stringToUTF8","lengthBytesUTF8","HEAPF64"]'
module_flags=(-sMODULARIZE=1 -sEXPORT_NAME=createTravik -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS="$exports" -sEXPORTED_RUNTIME_METHODS="$runtime")

# Compile each source once (in parallel), then link the four outputs.
obj=$dist/obj
mkdir -p "$obj"
objects=()
pids=()
# The programs' own sources: tools/travik/ and tools/travik-gesture/ with
# the tools/common/ they share.
gesture_program=(tools/common/*.cpp tools/travik-gesture/*.cpp)
programs=(web/binding.cpp tools/travik/main.cpp "${gesture_program[@]}")
gesture_objects=()
for file in "${sources[@]}" "${programs[@]}"; do
  out=$obj/$(echo "${file%.cpp}" | tr / _).o
  case " ${programs[*]} " in *" $file "*) ;; *) objects+=("$out") ;; esac
  case " ${gesture_program[*]} " in *" $file "*) gesture_objects+=("$out") ;; esac
  em++ "${cxxflags[@]}" -c "$file" -o "$out" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

pids=()
em++ -O2 -fexceptions "${objects[@]}" "$obj/web_binding.o" "${module_flags[@]}" -sENVIRONMENT=web \
  -o "$dist/travik.js" &
pids+=($!)
em++ -O2 -fexceptions "${objects[@]}" "$obj/web_binding.o" "${module_flags[@]}" -sENVIRONMENT=node \
  -sSINGLE_FILE=1 -o "$dist/travik-node.js" &
pids+=($!)
em++ -O2 -fexceptions "${objects[@]}" "$obj/tools_travik_main.o" -sENVIRONMENT=node -sSINGLE_FILE=1 \
  -sNODERAWFS=1 -sEXIT_RUNTIME=1 -o "$dist/travik-cli.js" &
pids+=($!)
em++ -O2 -fexceptions "${objects[@]}" "${gesture_objects[@]}" -sENVIRONMENT=node -sSINGLE_FILE=1 \
  -sNODERAWFS=1 -sEXIT_RUNTIME=1 -o "$dist/travik-gesture-cli.js" &
pids+=($!)
for pid in "${pids[@]}"; do wait "$pid"; done

node web/tools/make-sets.js "$root" > "$dist/sets.js"
echo "web/build.sh: built $(cd "$dist" && ls -- *.js *.wasm | tr '\n' ' ')"
