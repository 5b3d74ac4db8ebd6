# Sourced by the app benchmarks: finds the build, builds the floor program
# beside it unless $TRELVO_FLOOR_BIN names one, and installs the driver's
# node packages.
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${TRELVO_BUILD_DIR:-$root/build}" && pwd)"
src="${TRELVO_FLOOR_SRC:-}"
if [ -z "$src" ]; then
  for candidate in "$root/../shared/bench/floor" "$root/../../shared/bench/floor"; do
    if [ -f "$candidate/CMakeLists.txt" ]; then src="$(cd "$candidate" && pwd)"; break; fi
  done
fi
if [ -z "${TRELVO_FLOOR_BIN:-}" ]; then
  [ -n "$src" ] || { echo "floor sources not found: set TRELVO_FLOOR_SRC or TRELVO_FLOOR_BIN" >&2; exit 2; }
  cmake -S "$src" -B "$build/floor" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build/floor" -j2 >/dev/null
  export TRELVO_FLOOR_BIN="$build/floor/qtproto"
fi
[ -d "$root/tests/e2e/node_modules/ws" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund)
export TRELVO_BUILD_DIR="$build"
