#!/usr/bin/env bash
# Runs the application benchmark: $TRELVO_BUILD_DIR/trelvo (default build/)
# against the floor program, built first into $TRELVO_BUILD_DIR/floor from
# $TRELVO_FLOOR_SRC (default: the first shared/bench/floor found beside the
# repository or one level up). Prints figures only; see run.mjs for the options.
set -euo pipefail
source "$(dirname "$0")/floor_env.sh"
exec node "$root/bench/app/run.mjs" "$@"
