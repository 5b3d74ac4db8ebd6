#!/usr/bin/env bash
# Builds what runs without the web engine with ThreadSanitizer (into
# build-tsan/) and with AddressSanitizer, UndefinedBehaviorSanitizer and leak
# detection (into build-asan/), and runs those tests: a report in our own code
# fails the test that met it (tools/sanitizers/ says which reports are not
# ours). Closes with one plain "N passed, N failed" line over the runs.
#
#   bash tools/sanitize.sh                  both
#   bash tools/sanitize.sh thread           one: thread or address
#   TRELVO_LINK_RUNS=10 bash tools/sanitize.sh thread
#                                           the link's tests 10 times in a row (3 by default)
#   bash tools/sanitize.sh thread -- -R Resilience --repeat until-fail:5
#                                           ctest arguments after "--"
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source tools/lib/counts.sh

kinds=()
while [ $# -gt 0 ]; do
  case "$1" in
    thread | address) kinds+=("$1") ;;
    --) shift; break ;;
    *) echo "usage: $0 [thread|address]... [-- ctest arguments]" >&2; exit 2 ;;
  esac
  shift
done
[ ${#kinds[@]} -gt 0 ] || kinds=(thread address)

bash tools/install-deps.sh || exit 1

link_runs="${TRELVO_LINK_RUNS:-3}"
passed=0
failed=0
for kind in "${kinds[@]}"; do
  dir="build-${kind:0:1}san"
  log="$(mktemp)"
  if cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" -DTRELVO_SANITIZE="$kind" >/dev/null &&
     cmake --build "$dir" -j "$(nproc)"; then
    if [ $# -gt 0 ]; then
      (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@") 2>&1 | tee "$log"
    elif [ "$kind" = thread ]; then
      # The link's threads are what this build is for: its tests run
      # ${link_runs} times in a row, so a rare interleaving has more chances to show.
      (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300 -LE link
        ctest --output-on-failure -j "$(nproc)" --timeout 300 -L link --repeat "until-fail:${link_runs}") 2>&1 | tee "$log"
    else
      (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300) 2>&1 | tee "$log"
    fi
  else
    echo "the ${kind} sanitizer build failed"
  fi
  read -r p f < <(ctest_counts "$log")
  rm -f "$log"
  echo "${kind} sanitizer: ${p} passed, ${f} failed"
  passed=$((passed + p))
  failed=$((failed + f))
done

echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
