#!/usr/bin/env bash
# Runs the application benchmark against build/trelvo and build/fake-agent.
# Prints figures only; see run.mjs for the options.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ -d "$root/tests/e2e/node_modules/ws" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund)
exec node "$root/bench/app/run.mjs" "$@"
