#!/usr/bin/env bash
# Lines of source (*.cpp *.hpp *.js *.vue *.ts) per folder at two commits,
# from git's own trees, so a dirty work tree does not count.
# Usage: tools/lines.sh [before] [after]   (defaults: HEAD~1 HEAD)
set -euo pipefail
before="${1:-HEAD~1}"
after="${2:-HEAD}"
cd "$(git rev-parse --show-toplevel)"

count() {  # commit -> "folder lines" for each folder holding sources
  git ls-tree -r --name-only "$1" -- src web/src tests |
    grep -E '\.(cpp|hpp|js|vue|ts)$' |
    while read -r f; do
      printf '%s %s\n' "$(dirname "$f")" "$(git show "$1:$f" | wc -l)"
    done |
    awk '{ n[$1] += $2 } END { for (d in n) print d, n[d] }'
}

join -a1 -a2 -e0 -o 0,1.2,2.2 <(count "$before" | sort) <(count "$after" | sort) |
  awk -v b="$before" -v a="$after" '
    BEGIN { printf "%-40s %8s %8s %7s\n", "folder", b, a, "change" }
    { printf "%-40s %8d %8d %+7d\n", $1, $2, $3, $3 - $2; tb += $2; ta += $3 }
    END { printf "%-40s %8d %8d %+7d\n", "total", tb, ta, ta - tb }'
