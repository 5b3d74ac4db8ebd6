#!/usr/bin/env bash
# Builds and runs the page bridge's benchmark: how long the main thread is
# held, and how long the answer takes, for calls whose arguments are objects
# of 1k to 770k keys (and how long parsing alone takes, against the JSON
# library's own ordered parser); a call of the largest realistic logo (5.6 MB
# of Base64) and of the largest allowed image argument; what 1 MiB calls
# cross the channel at; and how much the program grows while a page that
# attacks the channel's bounds sends 1,500 calls of 1 MiB. Figures only: it
# never fails.
#   bench/page/run.sh [BUILD_DIR] [gtest options, e.g. --gtest_filter=*Keys*]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target page-bench -j "${TRELVO_BUILD_JOBS:-4}" >/dev/null
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
"$build/page-bench" --gtest_brief=1 "$@" 2>"$build/page-bench.log" | grep -v '^\[' || true
