#!/usr/bin/env bash
# Builds and runs the agent link's benchmark: agent-to-emit latency (median
# and p99 over 1,000 batches), recovery time after an agent restart, batches
# lost and doubled over 50 agent restarts (kills and orderly stops) under
# traffic with the recovery time, and the link's CPU time over 30 idle
# seconds with the agent connected.
#   bench/link/run.sh [BUILD_DIR] [link-bench options]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target link-bench fake-agent -j "$(nproc)" >/dev/null
"$build/link-bench" --batches 1000 --restarts 5 --traffic-restarts 50 --idle-seconds 30 "$@"
