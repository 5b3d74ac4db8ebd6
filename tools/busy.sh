#!/usr/bin/env bash
# Runs a command on a busy machine: while it runs, half of the machine's cores
# (or -n of them) spin in busy loops; they end with the command, whatever way
# it ends (its own exit, a failure, Ctrl-C, a signal to this script). Exits
# with the command's status.
#
#   bash tools/busy.sh bash tools/test.sh
#   bash tools/busy.sh -n 6 ctest --test-dir build -R e2e.view_frames --repeat until-fail:5
set -uo pipefail

loops=$(( $(nproc) / 2 ))
if [ "${1:-}" = -n ]; then
  [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "usage: $0 [-n LOOPS] command [args...]" >&2; exit 2; }
  loops=$2
  shift 2
fi
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [-n LOOPS] command [args...]" >&2; exit 2; }
[ "$loops" -ge 1 ] || loops=1

me=$$
spinners=()
command_pid=""

finish() {
  trap - EXIT INT TERM HUP
  [ -n "$command_pid" ] && kill -TERM "$command_pid" 2>/dev/null
  [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null
  wait 2>/dev/null
}
trap finish EXIT
trap 'finish; exit 130' INT
trap 'finish; exit 143' TERM
trap 'finish; exit 129' HUP

for ((i = 0; i < loops; i++)); do
  # Several times a second a loop looks whether this script is still there,
  # so not even a killed script leaves it spinning.
  ( trap - INT TERM HUP EXIT
    while kill -0 "$me" 2>/dev/null; do for ((n = 0; n < 200000; n++)); do :; done; done ) &
  spinners+=("$!")
done
echo "busy.sh: ${loops} busy loops on $(nproc) cores" >&2

# In the background so that a signal to this script is handled at once; with
# the signals a background job would ignore restored, and its standard input.
( trap - INT QUIT; exec "$@" ) <&0 &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
exit "$status"
