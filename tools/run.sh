#!/usr/bin/env bash
# Builds the program if needed and starts it.
#   bash tools/run.sh                 the program, against the agent socket of TRELVO_SOCKET (or the default)
#   bash tools/run.sh --fake-agent    also a fake agent fed from tests/fixtures/agent/sample.json
# Without a display it starts a virtual one (Xvfb with a window manager, a compositing manager and a tray host).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

with_fake_agent=0
for arg in "$@"; do
  case "$arg" in
    --fake-agent) with_fake_agent=1 ;;
    -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

bash tools/build.sh

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
trap "exit 130" INT TERM

if [ -z "${DISPLAY:-}" ]; then
  logs="$(mktemp -d)"
  exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>"$logs/xvfb.log" & echo "pid $!")
  read -r _ xvfb_pid <&3
  pids+=("$xvfb_pid")
  read -r -t 10 number <&3 || { echo "Xvfb did not start; see $logs/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$number"
  echo "No display: started a virtual one on $DISPLAY (Xvfb, openbox, xcompmgr, trayer); logs in $logs."
  openbox >"$logs/openbox.log" 2>&1 & pids+=($!)
  xcompmgr >"$logs/xcompmgr.log" 2>&1 & pids+=($!)
  # Away from the screen's edge, so the window centred under the icon fits on the screen.
  trayer --edge top --align right --margin 400 --widthtype request --height 24 >"$logs/trayer.log" 2>&1 & pids+=($!)
  for _ in $(seq 50); do xdotool search --classname '^trayer$' >/dev/null 2>&1 && break; sleep 0.1; done
  echo "Take a look with: DISPLAY=$DISPLAY import -window root screenshot.png"
  # Without a session bus, Qt's tray icon goes to the XEmbed tray that trayer hosts. A bus
  # nobody listens at, not none: without an address libdbus forks the program to start one.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$logs/no-session-bus"
fi

# The appearance query runs the system's `defaults` tool; this stand-in answers it from the desktop's colour scheme.
export PATH="$root/tools/bin:$PATH"
# The web engine refuses to run as root with its sandbox on.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

if [ "$with_fake_agent" -eq 1 ]; then
  sock="${TMPDIR:-/tmp}/trelvo-fake-agent-$$.sock"
  build/fake-agent --socket "$sock" --script tests/fixtures/agent/sample.json & pids+=($!)
  export TRELVO_SOCKET="$sock"
  echo "Fake agent on $sock"
fi

build/trelvo & pids+=($!)
wait "$!"
