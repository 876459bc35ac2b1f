# Sourced by the checks that build with clang (.ci/sanitize, .ci/tsan,
# .ci/fuzz): `clang_build NAME DIR` stops the check NAME when clang is
# missing, and starts DIR afresh when another compiler configured it.

clang_build() {
  local name=$1 build=$2
  if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
    echo "$name: clang and clang++ are required (.ci/install-deps installs them)" >&2
    exit 1
  fi
  # A build directory configured with another compiler cannot be switched.
  if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
    echo "$name: $build was configured with another compiler; starting it afresh"
    rm -rf "$build"
  fi
}
