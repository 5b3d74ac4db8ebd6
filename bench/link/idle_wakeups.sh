#!/usr/bin/env bash
# Builds and runs the link's idle wake-up count: the link against the fake
# agent (a process of its own), nothing sent, for 120 s; prints the wake-ups
# per second of each of the link's threads, by name, and gRPC's own apart.
#   bench/link/idle_wakeups.sh [BUILD_DIR] [--seconds N] [--settle N]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target link-idle-bench fake-agent -j 4 >/dev/null
"$build/link-idle-bench" --seconds 120 "$@"
