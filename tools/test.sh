#!/usr/bin/env bash
# Builds everything, runs the native tests (ctest) and the page tests (vitest),
# and closes with one plain "N passed, N failed" line over both.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash tools/build.sh || exit 1

passed=0
failed=0

ctest_log="$(mktemp)"
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300) 2>&1 | tee "$ctest_log"
summary="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$ctest_log" | tail -n 1)"
if [ -n "$summary" ]; then
  total="$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")"
  nfail="$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")"
  passed=$((passed + total - nfail))
  failed=$((failed + nfail))
else
  failed=$((failed + 1))
fi

if [ -f web/package.json ] && grep -q '"test"' web/package.json; then
  vitest_json="$(mktemp --suffix=.json)"
  (cd web && npx vitest run --passWithNoTests --reporter=default --reporter=json --outputFile="$vitest_json")
  counts="$(node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const broken = r.numFailedTests === 0 && r.numFailedTestSuites > 0 ? r.numFailedTestSuites : 0;
    console.log(r.numPassedTests, r.numFailedTests + broken);' "$vitest_json" 2>/dev/null)"
  if [[ "$counts" =~ ^([0-9]+)\ ([0-9]+)$ ]]; then
    echo "page tests: ${BASH_REMATCH[1]} passed, ${BASH_REMATCH[2]} failed"
    passed=$((passed + BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[2]))
  else
    echo "page tests: no result (vitest did not run)"
    failed=$((failed + 1))
  fi
fi

echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
