#!/usr/bin/env bash
# Fails when R CMD check reported an ERROR or a WARNING; NOTEs are listed.
set -euo pipefail
log=$1
grep -E '\.\.\. (NOTE|WARNING|ERROR)$|^(NOTE|WARNING|ERROR)' "$log" || true
if grep -qE '(WARNING|ERROR)$|^(WARNING|ERROR)' "$log"; then
    echo "R CMD check: ERROR or WARNING found in $log" >&2
    exit 1
fi
echo "R CMD check: no ERROR, no WARNING"
