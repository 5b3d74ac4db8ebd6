# Sourced by the test scripts: counts taken from test runners' output.

# ctest_counts LOG: "PASSED FAILED" summed over ctest's closing summaries in
# LOG; "0 1" when there is none (ctest did not get to run its tests).
ctest_counts() {
  local summaries
  summaries="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1")"
  if [ -z "$summaries" ]; then
    echo "0 1"
    return
  fi
  sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$summaries" |
    awk '{ failed += $1; passed += $2 - $1 } END { print passed, failed }'
}

# summary_counts LOG: "PASSED FAILED" from the last "N passed, N failed" line in LOG; "0 1" without one.
summary_counts() {
  local line
  line="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$1" | tail -n 1)"
  if [[ "$line" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
  else
    echo "0 1"
  fi
}
