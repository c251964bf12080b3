#!/usr/bin/env bash
# make check-deep: the package under AddressSanitizer and UBSan, under valgrind,
# under gctorture, against hostile input and misbehaving objectives, and in a
# long soak. Every part runs even when an earlier one failed; the whole fails
# when any part found something. Logs are kept in build/deep/logs.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/tools/deep
deep=$root/build/deep
logs=$deep/logs
rm -rf "$logs" && mkdir -p "$logs"

plain() { R_LIBS="$deep/lib" "$@"; }

names=()
results=()
run_part() {
    local name=$1
    shift
    local started=$SECONDS
    echo "== $name"
    if "$@" 2>&1 | tee "$logs/part-$name.log"; then
        results+=("ok")
    else
        results+=("FAILED")
    fi
    names+=("$name ($((SECONDS - started)) s)")
}

total_started=$SECONDS
run_part build bash "$here/build-libraries.sh" "$root" "$deep"
if [ "${results[0]}" != ok ]; then
    echo "check-deep: the libraries could not be built, see $logs" >&2
    exit 1
fi
run_part sanitizers bash "$here/sanitizers.sh" "$root" "$deep"
run_part valgrind bash "$here/valgrind.sh" "$root" "$deep"
run_part gctorture plain Rscript "$here/gctorture.R"
run_part hostile plain Rscript "$here/hostile.R" 100000 20000
run_part misbehaving plain Rscript "$here/misbehaving.R"
run_part soak plain Rscript "$here/soak.R" 100000

echo
echo "check-deep summary ($((SECONDS - total_started)) s in all):"
failed=0
for i in "${!names[@]}"; do
    printf '  %-28s %s\n' "${names[$i]}" "${results[$i]}"
    [ "${results[$i]}" = ok ] || failed=1
done
if [ "$failed" -ne 0 ]; then
    echo "check-deep: findings above; logs in $logs" >&2
    exit 1
fi
echo "check-deep: no finding"
