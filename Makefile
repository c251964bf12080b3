# plexor: build, demo and tests. `make demo` and `make test` do all set-up.
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

R_LIB := $(CURDIR)/.lib
BUILD := $(CURDIR)/build
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL := $(BUILD)/plexor_$(VERSION).tar.gz
RSCRIPT := R_LIBS=$(R_LIB) Rscript

.PHONY: deps build install demo test test-cpp test-r check wrappers clean

deps:
	bash tools/install-deps.sh

build:
	mkdir -p $(BUILD)
	cd $(BUILD) && R CMD build --no-manual $(CURDIR) >/dev/null
	@echo "built $(TARBALL)"

install: deps build
	mkdir -p $(R_LIB)
	R CMD INSTALL --no-multiarch --library=$(R_LIB) $(TARBALL)

demo: install
	$(RSCRIPT) tools/demo.R

test: deps test-cpp install test-r check
	@cat $(BUILD)/r-tests.txt

test-cpp:
	cmake -S tests/cpp -B $(BUILD)/cpp -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD)/cpp -j2
	ctest --test-dir $(BUILD)/cpp --output-on-failure

test-r:
	$(RSCRIPT) tools/run-r-tests.R

check: build
	rm -rf $(BUILD)/check && mkdir -p $(BUILD)/check
	cd $(BUILD)/check && _R_CHECK_CRAN_INCOMING_REMOTE_=false R_LIBS=$(R_LIB) \
	    R CMD check --as-cran --no-manual $(TARBALL)
	bash tools/check-log.sh $(BUILD)/check/plexor.Rcheck/00check.log

wrappers: install
	$(RSCRIPT) tools/regenerate-wrappers.R

clean:
	rm -rf $(BUILD) $(R_LIB)

# ---- check-deep: sanitizers, valgrind, gctorture, hostile input, soak ----
# Builds its own two libraries under build/deep (one plain, one with ASan and
# UBSan) and runs the scripts of tools/deep; 8 to 13 minutes on 2 cores.
.PHONY: check-deep
check-deep:
	PLEXOR_EXTRA_PACKAGES=valgrind bash tools/install-deps.sh
	bash tools/deep/check-deep.sh
