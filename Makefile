# Thin wrapper over CMake. `make demo` runs fragbok on a week of generated logs;
# `make test` builds and runs the whole test suite.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build test demo bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A sample server folder with today's dates, and fragbok run there in the terminal.
demo: build
	rm -rf demo && mkdir -p demo
	$(BUILD)/sample_logs --dir demo --days 7 --config --seed 7
	cd demo && ../$(BUILD)/fragbok; echo "fragbok exit status $$?; the page is demo/stats.htm"

# Release build, generated benchmark sets in build-bench/, timings and ratios.
bench: deps
	bench/run.sh

clean:
	rm -rf $(BUILD) demo
