#!/usr/bin/env bash
# Start-up only, paired with the floor round by round (see start.mjs for the
# options); builds the floor first as run.sh does.
set -euo pipefail
source "$(dirname "$0")/floor_env.sh"
exec node "$root/bench/app/start.mjs" "$@"
