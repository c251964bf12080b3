#!/usr/bin/env bash
# The R tests, the complete searches, the misbehaving objectives and a share
# of the hostile input under valgrind memcheck: no memory error, and no block
# definitely or indirectly lost.
set -euo pipefail
root=$1
deep=$2
here=$(cd "$(dirname "$0")" && pwd)
logs=$deep/logs

valgrind_command="valgrind --error-exitcode=1 --leak-check=full \
--errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
--suppressions=$here/valgrind.supp --num-callers=30"

status=0
run() {
    local name=$1
    shift
    local started=$SECONDS
    if ! R_LIBS="$deep/lib" R -d "$valgrind_command" --vanilla --slave "$@" \
        >"$logs/valgrind-$name.log" 2>&1; then
        echo "valgrind: $name FAILED, see $logs/valgrind-$name.log" >&2
        grep -E -A 25 '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and|.*definitely lost in|.*indirectly lost in)' \
            "$logs/valgrind-$name.log" | head -n 80 >&2 || tail -n 40 "$logs/valgrind-$name.log" >&2
        status=1
    else
        echo "valgrind: $name clean ($((SECONDS - started)) s): $(grep -E 'ERROR SUMMARY' "$logs/valgrind-$name.log" | tail -n 1 | sed 's/^==[0-9]*== //')"
    fi
}
# valgrind emulates long double with 64 bits, so R parses some decimal numbers
# to other doubles than it does natively (5.12, 1e300): the searches are not
# compared with the native build here, and the hostile run only checks the
# form of the numbers in its refusals.
run tests --file="$here/run-tests.R" --args "$deep/source-plain/tests/testthat"
run searches --file="$here/searches.R" --args "$deep/searches-valgrind.rds"
run misbehaving --file="$here/misbehaving.R"
run hostile --file="$here/hostile.R" --args 3000 1000 11 pattern
exit $status
