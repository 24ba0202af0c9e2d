# The two commands of the README:
#   make demo   builds the program and runs the main job on the bundled example
#   make test   builds everything with sanitizers and runs every test
# and `make fuzz`, which fuzzes every file reader for a few seconds.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: demo test bench fuzz fuzz-long deps release-build test-configure test-build format-check tidy-check install package clean

deps:
	@scripts/install-deps

release-build: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTALUVO_TESTS=OFF -DTALUVO_UNITY=ON >/dev/null
	cmake --build build/release -j $(JOBS)

# The bundled run is copied first: an analysis writes its own files beside
# the data. The parameter file names build/demo/data and build/demo/results.
demo: release-build
	rm -rf build/demo && mkdir -p build/demo/data
	cp examples/velocity/*.RA1 build/demo/data/
	@start=$$(date +%s.%N); \
	build/release/src/taluvo examples/velocity/cs-analysis.txt 2> build/demo/log.txt; \
	status=$$?; end=$$(date +%s.%N); \
	echo "batch analysis finished with exit code $$status in $$(LC_ALL=C awk "BEGIN { printf \"%.1f\", $$end - $$start }") s (log: build/demo/log.txt)"; \
	test $$status -eq 0
	@scripts/demo-summary build/demo/results

# Installs the program under PREFIX: bin/taluvo, share/taluvo (help pages,
# sounds), the desktop entry, icon, MIME types and the manual page, and
# registers the entry and the types, so that file managers open scan files
# with the program. Under sudo the build runs as the user who called it, so
# that build/release stays theirs; only the copying is root's.
PREFIX ?= /usr/local
install: deps
	@if [ "$$(id -u)" -eq 0 ] && [ -n "$${SUDO_USER:-}" ] && [ "$$SUDO_USER" != root ]; then \
	  sudo -u "$$SUDO_USER" $(MAKE) release-build; \
	else \
	  $(MAKE) release-build; \
	fi
	cmake --install build/release --prefix $(PREFIX)
	scripts/register-desktop-files $(PREFIX)

# A Debian package of the same files under /usr (build/release/taluvo_*.deb),
# checked by lintian: an error fails, warnings are shown.
package: release-build
	@scripts/install-deps package
	rm -f build/release/taluvo_*.deb
	cd build/release && cpack -G DEB
	lintian --fail-on error build/release/taluvo_*.deb

# -Og: the sanitizers' checks are the same as unoptimised, the build takes
# about as long, and the tests take less than half the time (the numeric
# ones up to a quarter).
# Ninja schedules the compile units of every target together, where the
# Makefile generator builds one target's units at a time and leaves cores
# idle at each library's last units. The generator is chosen once deps has
# run (it installs ninja); a build folder made with the other generator is
# configured afresh.
# Each test executable takes its cases in an order of its own every run
# (TALUVO_TEST_SHUFFLE): its output names the seed and how to run that
# order again, so a test that leaves state for the next one shows.
test-configure: deps
	@generator=$$(command -v ninja >/dev/null && echo Ninja || echo "Unix Makefiles"); \
	if [ -f build/test/CMakeCache.txt ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$$generator" build/test/CMakeCache.txt; then \
	  rm -rf build/test/CMakeCache.txt build/test/CMakeFiles; fi; \
	cmake -S . -B build/test -G "$$generator" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -Og" -DTALUVO_SANITIZE=ON -DTALUVO_UNITY=ON -DTALUVO_WERROR=ON -DTALUVO_TEST_SHUFFLE=ON >/dev/null

test-build: test-configure
	cmake --build build/test -j $(JOBS)

# Every C++ file must be laid out as .clang-format says (scripts/check-format).
format-check: deps
	@scripts/check-format

# clang-tidy over src/ with the checks of .clang-tidy (scripts/check-tidy),
# through the test build's compile database, which configuring writes.
tidy-check: test-configure
	@TIDY_JOBS=$(JOBS) scripts/check-tidy build/test

# The build and the tests, with clang-tidy beside them on the cores they
# leave idle (scripts/test-with-tidy).
test: format-check test-configure
	@scripts/test-with-tidy $(JOBS)

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTALUVO_TESTS=OFF -DTALUVO_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/taluvo_*_bench; do $$b; done

# Builds the readers' libFuzzer targets (clang) and runs each for
# FUZZ_SECONDS (10 by default); `make fuzz-long` gives each ten minutes.
FUZZ_SECONDS ?= 10
fuzz: deps
	@scripts/install-deps fuzz
	FUZZ_JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS)

fuzz-long: deps
	@scripts/install-deps fuzz
	FUZZ_JOBS=$(JOBS) scripts/fuzz 600

clean:
	rm -rf build
