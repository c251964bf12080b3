#!/usr/bin/env bash
# Builds the two libraries the deep checks run against, each from its own copy
# of the sources (an in-place install leaves objects in src/ that a second
# build would link as they are):
#   $DEEP/lib          the package as users build it
#   $DEEP/asan-lib     the package built with AddressSanitizer and UBSan
set -euo pipefail
root=$1
deep=$2
here=$(cd "$(dirname "$0")" && pwd)

stage() {
    rm -rf "$1"
    mkdir -p "$1"
    tar -C "$root" --exclude='*.o' --exclude='*.so' -cf - \
        DESCRIPTION NAMESPACE R src man inst tests/testthat | tar -C "$1" -xf -
}

stage "$deep/source-plain"
rm -rf "$deep/lib" && mkdir -p "$deep/lib"
R CMD INSTALL --no-multiarch --library="$deep/lib" "$deep/source-plain" >"$deep/logs/build-plain.log" 2>&1

stage "$deep/source-sanitized"
rm -rf "$deep/asan-lib" && mkdir -p "$deep/asan-lib"
# No test load: R without the preloaded sanitizer run-time cannot load it.
R_MAKEVARS_USER="$here/sanitize.mk" R CMD INSTALL --no-multiarch --no-test-load \
    --library="$deep/asan-lib" "$deep/source-sanitized" >"$deep/logs/build-sanitized.log" 2>&1
grep -q -- '-fsanitize=address,undefined' "$deep/logs/build-sanitized.log"
echo "built $deep/lib and $deep/asan-lib"
