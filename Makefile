# Thin wrapper over CMake. `make demo` runs fragbok on a week of generated logs;
# `make test` builds and runs the whole test suite.
BUILD ?= build
BUILD_WINDOWS ?= build-windows
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all help deps build test demo demo-later bench package install-check format check windows windows-package clean

all: build

help:
	@echo "make build          (or make) configure and build in $(BUILD), installing missing packages"
	@echo "make test           build, install the tests' tools (Chromium), run the whole suite"
	@echo "make demo           build, write a week of sample logs into demo/ and run fragbok there"
	@echo "make demo-later     the same with a later server's week of logs, in demo-later/"
	@echo "make bench          release build, benchmark logs in build-bench/, timings and ratios"
	@echo "make package        build the Debian package $(BUILD)/fragbok_0.4_*.deb"
	@echo "make install-check  both install routes from a fresh clone, into a temporary folder"
	@echo "make format         put every C++ file back on the format of .clang-format"
	@echo "make check          the layering and format checks that CI runs before the tests"
	@echo "make windows        cross-build fragbok.exe in $(BUILD_WINDOWS) and run its tests under Wine"
	@echo "make windows-package  the Windows ZIP $(BUILD_WINDOWS)/fragbok-0.4-win64.zip"
	@echo "make deps           install the Debian packages the build needs (as root)"
	@echo "make clean          remove $(BUILD), demo/ and demo-later/"
	@echo "Variables: BUILD=folder BUILD_WINDOWS=folder JOBS=n CMAKE_FLAGS=..."
	@echo "The built program is $(BUILD)/fragbok; run it in a log folder, e.g. cd demo && ../$(BUILD)/fragbok"
	@echo "One test: $(BUILD)/fragbok_tests --gtest_filter='RunControl.*' (or cd $(BUILD) && ctest -R NAME)"

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The tests' own tools beyond the build's, Chromium for the browser tests, are
# installed as the build's are; a test that must still be skipped is named
# after the run, with its reason (ctest itself shows only "Skipped").
test: build
	@scripts/install-deps.sh chromium || echo "make test: without chromium the browser tests are skipped"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  $(CURDIR)/scripts/tell-skipped.sh . ; exit $$status

# A sample server folder with today's dates, and fragbok run there in the terminal.
demo: build
	rm -rf demo && mkdir -p demo
	$(BUILD)/sample_logs --dir demo --days 7 --config --seed 7
	cd demo && ../$(BUILD)/fragbok; echo "fragbok exit status $$?; the page is demo/stats.htm"

# The same with the logs of a later server: its log names, team switches and
# detailed logging, the week's first log beginning in the middle of a match.
demo-later: build
	rm -rf demo-later && mkdir -p demo-later
	$(BUILD)/sample_logs --dir demo-later --later --days 7 --lines-per-day 20000 --config --seed 7
	cd demo-later && ../$(BUILD)/fragbok; echo "fragbok exit status $$?; the page is demo-later/stats.htm"

# Release build, generated benchmark sets in build-bench/, timings and ratios.
bench: deps
	bench/run.sh

package: build
	cd $(BUILD) && cpack -G DEB

install-check: deps
	scripts/install-check.sh

format:
	git ls-files '*.h' '*.cc' | xargs clang-format -i

check:
	scripts/check-layers.sh
	scripts/check-format.sh

# fragbok.exe and the test binary built with the MinGW-w64 cross compiler, the
# tests run under Wine; the Linux build is there to compare whole runs with.
windows: build
	scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 googletest
	cmake -S . -B $(BUILD_WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DFRAGBOK_GTEST_SOURCE=/usr/src/googletest \
	  -DFRAGBOK_LINUX_BUILD=$(abspath $(BUILD)) $(CMAKE_FLAGS)
	cmake --build $(BUILD_WINDOWS) -j $(JOBS)
	@# On a loaded machine Wine's own server now and then drops a client before
	@# the test starts: a failed test is run once more, and fails if it fails again.
	cd $(BUILD_WINDOWS) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2; status=$$?; \
	  $(CURDIR)/scripts/tell-skipped.sh . ; exit $$status

windows-package: windows
	cd $(BUILD_WINDOWS) && cpack -G ZIP

clean:
	rm -rf $(BUILD) $(BUILD_WINDOWS) demo demo-later
