# Sourced by the scripts that compile with Debian's emscripten (web/build.sh,
# bench/wasm_bench.sh): makes its JavaScript optimiser findable and stops
# with one line when a tool is missing. $1 is the calling script's name, for
# that line.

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
    echo "$1: $tool not found (Debian: apt-get install emscripten nodejs; or run .ci/web)" >&2
    exit 1
  fi
done
