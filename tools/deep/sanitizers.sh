#!/usr/bin/env bash
# The R tests, a set of complete searches, the misbehaving objectives and a
# share of the hostile input, against the package built with AddressSanitizer
# and UndefinedBehaviorSanitizer. Any report fails the part.
set -euo pipefail
root=$1
deep=$2
here=$(cd "$(dirname "$0")" && pwd)
logs=$deep/logs

# R itself is not built with the sanitizers, so their run-time is preloaded.
preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
# detect_leaks=0: R frees none of its heap when the process ends, so
# LeakSanitizer would report R's own memory, with no way to tell the package's
# blocks from R's. Leaks of the package are looked for by the valgrind part,
# which names the code that allocated each lost block.
# allocator_may_return_null=1: R turns a failed allocation into an ordinary R
# error; by default ASan would end the process instead.
asan_options=detect_leaks=0:allocator_may_return_null=1:detect_odr_violation=0
sanitized() {
    LD_PRELOAD="$preload" ASAN_OPTIONS="$asan_options" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        R_MAKEVARS_USER="$here/sanitize.mk" R_LIBS="$deep/asan-lib" "$@"
}
reports='ERROR: AddressSanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior)Sanitizer'

# A fault planted in a small library must be reported, or the set-up is not
# catching anything.
canary_dir=$deep/canary
rm -rf "$canary_dir" && mkdir -p "$canary_dir"
cat >"$canary_dir/canary.c" <<'C'
#include <limits.h>
#include <stdlib.h>
void heap_overflow(int *n) { int *p = malloc(4 * sizeof(int)); p[*n] = 1; free(p); }
void signed_overflow(int *n) { volatile int big = INT_MAX; *n = big + *n; }
C
(cd "$canary_dir" && R_MAKEVARS_USER="$here/sanitize.mk" R CMD SHLIB -o canary.so canary.c >canary-build.log 2>&1)
for fault in heap_overflow signed_overflow; do
    sanitized Rscript -e "dyn.load('$canary_dir/canary.so'); invisible(.C('$fault', 4L))" \
        >"$logs/canary-$fault.log" 2>&1 || true
    if ! grep -qE "$reports" "$logs/canary-$fault.log"; then
        echo "the sanitizers did not report a planted $fault: see $logs/canary-$fault.log" >&2
        exit 1
    fi
done
echo "sanitizers: planted faults are reported"

R_LIBS="$deep/lib" Rscript "$here/searches.R" "$deep/searches-plain.rds" >"$logs/searches-plain.log" 2>&1

status=0
run() {
    local name=$1
    shift
    local started=$SECONDS
    if ! sanitized "$@" >"$logs/sanitizers-$name.log" 2>&1; then
        echo "sanitizers: $name FAILED, see $logs/sanitizers-$name.log" >&2
        tail -n 40 "$logs/sanitizers-$name.log" >&2
        status=1
    elif grep -qE "$reports" "$logs/sanitizers-$name.log"; then
        echo "sanitizers: $name has a sanitizer report, see $logs/sanitizers-$name.log" >&2
        grep -E -A 30 "$reports" "$logs/sanitizers-$name.log" | head -n 60 >&2
        status=1
    else
        echo "sanitizers: $name clean ($((SECONDS - started)) s): $(tail -n 1 "$logs/sanitizers-$name.log")"
    fi
}
run tests Rscript "$here/run-tests.R" "$deep/source-sanitized/tests/testthat"
run searches Rscript "$here/searches.R" "$deep/searches-sanitized.rds" "$deep/searches-plain.rds"
run misbehaving Rscript "$here/misbehaving.R"
run hostile Rscript "$here/hostile.R" 20000 5000 7
exit $status
