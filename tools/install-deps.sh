#!/usr/bin/env bash
# Installs what building, testing and checking plexor needs, and only what is
# missing, so a second run is quick. Debian packages need root (CI runs as root).
set -euo pipefail

missing=()
need_pkg() { dpkg -s "$1" >/dev/null 2>&1 || missing+=("$1"); }

command -v Rscript >/dev/null 2>&1 || missing+=(r-base-core)
dpkg -s r-base-dev >/dev/null 2>&1 || [ -f /usr/share/R/include/R.h ] || missing+=(r-base-dev)
need_pkg g++
need_pkg make
need_pkg cmake
need_pkg libgtest-dev
need_pkg clang
need_pkg r-cran-testthat
# The vignette: knitr and rmarkdown build it, pandoc renders it.
need_pkg r-cran-knitr
need_pkg r-cran-rmarkdown
need_pkg pandoc
# R CMD check --as-cran checks the size of PDFs with qpdf.
need_pkg qpdf
need_pkg r-cran-cli
for extra in ${PLEXOR_EXTRA_PACKAGES:-}; do need_pkg "$extra"; done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: root is needed to install Debian packages: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# testthat may also come from CRAN where Debian's package is not to be had.
if ! Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))' >/dev/null 2>&1; then
    echo "install-deps: installing testthat from CRAN"
    Rscript -e 'install.packages("testthat")'
fi

# airGR, whose model and data the vignette calibrates, comes from CRAN only.
if ! Rscript -e 'quit(status = !requireNamespace("airGR", quietly = TRUE))' >/dev/null 2>&1; then
    echo "install-deps: installing airGR from CRAN"
    Rscript -e 'install.packages("airGR")'
fi

# mirai, for the parallel search on mirai daemons (optional for users, tested
# here): Debian's package where it has one, else from CRAN.
if ! Rscript -e 'quit(status = !requireNamespace("mirai", quietly = TRUE))' >/dev/null 2>&1; then
    if apt-cache policy r-cran-mirai 2>/dev/null | grep -q 'Candidate: [0-9]'; then
        echo "install-deps: installing r-cran-mirai"
        apt-get install -y -qq --no-install-recommends r-cran-mirai >/dev/null
    else
        echo "install-deps: installing mirai from CRAN"
        Rscript -e 'install.packages("mirai")'
    fi
fi
