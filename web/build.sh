#!/usr/bin/env bash
# Builds the npm package and the web page's programs from the library's own
# sources, into web/dist/:
#   travik/                  the npm package: web/package/ (index.js, its
#                            types, README) with travik-core.js + travik.wasm,
#                            the library and web/binding.cpp; the page and
#                            `make npm` (npm pack) use it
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

source web/emscripten_env.sh web/build.sh

# Every library source: the recognizer's and the toolkit's.
sources=(src/recognizer/*.cpp src/toolkit/*.cpp)

version=$(sed -n 's/^project(travik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cxxflags=(-std=c++17 -O2 -ffp-contract=off -fexceptions -Wall -Wextra -Wpedantic -Iinclude -Isrc
  "-DTRAVIK_VERSION=\"$version\"")
# The package's module: an ES module factory for browsers and Node.js alike;
# index.js hands it the compiled travik.wasm (instantiateWasm), so its own
# loader, which differs between the two, never runs.
runtime='["UTF8ToString","stringToUTF8","lengthBytesUTF8","HEAPF64","HEAP32"]'
package_flags=(-sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createCore -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS='["_malloc","_free"]'
  -sEXPORTED_RUNTIME_METHODS="$runtime")

# Compile each source once (in parallel), then link the package and the two programs.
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

package=$dist/travik
rm -rf "$package"
mkdir -p "$package"
pids=()
em++ -O2 -fexceptions "${objects[@]}" "$obj/web_binding.o" "${package_flags[@]}" \
  -o "$package/travik-core.js" &
pids+=($!)
em++ -O2 -fexceptions "${objects[@]}" "$obj/tools_travik_main.o" -sENVIRONMENT=node -sSINGLE_FILE=1 \
  -sNODERAWFS=1 -sEXIT_RUNTIME=1 -o "$dist/travik-cli.js" &
pids+=($!)
em++ -O2 -fexceptions "${objects[@]}" "${gesture_objects[@]}" -sENVIRONMENT=node -sSINGLE_FILE=1 \
  -sNODERAWFS=1 -sEXIT_RUNTIME=1 -o "$dist/travik-gesture-cli.js" &
pids+=($!)
for pid in "${pids[@]}"; do wait "$pid"; done

mv "$package/travik-core.wasm" "$package/travik.wasm"
cp web/package/index.js web/package/index.d.ts web/package/README.md "$package/"
# The package's version is the project's.
node -e 'const [from, to, version] = process.argv.slice(1);
  const json = JSON.parse(require("fs").readFileSync(from, "utf8"));
  require("fs").writeFileSync(to, JSON.stringify({...json, version}, null, 2) + "\n");' \
  web/package/package.json "$package/package.json" "$version"

node web/tools/make-sets.js "$root" > "$dist/sets.js"
echo "web/build.sh: built $(cd "$dist" && ls -d -- *.js travik | tr '\n' ' ')"
