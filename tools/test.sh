#!/usr/bin/env bash
# Builds everything, runs the native tests (ctest), the page tests (vitest)
# and the sanitized native tests (tools/sanitize.sh), and closes with one
# plain "N passed, N failed" line over all of them.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source tools/lib/counts.sh

bash tools/build.sh || exit 1

passed=0
failed=0
add() {
  passed=$((passed + $1))
  failed=$((failed + $2))
}

ctest_log="$(mktemp)"
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300) 2>&1 | tee "$ctest_log"
add $(ctest_counts "$ctest_log")

if [ -f web/package.json ] && grep -q '"test"' web/package.json; then
  vitest_json="$(mktemp --suffix=.json)"
  (cd web && npx vitest run --passWithNoTests --reporter=default --reporter=json --outputFile="$vitest_json")
  counts="$(node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const broken = r.numFailedTests === 0 && r.numFailedTestSuites > 0 ? r.numFailedTestSuites : 0;
    console.log(r.numPassedTests, r.numFailedTests + broken);' "$vitest_json" 2>/dev/null)"
  if [[ "$counts" =~ ^([0-9]+)\ ([0-9]+)$ ]]; then
    echo "page tests: ${BASH_REMATCH[1]} passed, ${BASH_REMATCH[2]} failed"
    add "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  else
    echo "page tests: no result (vitest did not run)"
    add 0 1
  fi
fi

sanitize_log="$(mktemp)"
bash tools/sanitize.sh 2>&1 | tee "$sanitize_log"
add $(summary_counts "$sanitize_log")

echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
