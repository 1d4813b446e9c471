# Makefile: the two commands of a fresh Debian machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps deps-test deps-all build data run test test-unit test-sanitizers test-fuzz bench clean

all: build

deps:
	scripts/install-deps build

deps-test:
	scripts/install-deps test

deps-all:
	scripts/install-deps all

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

data: build

# Plays the show in a window with its music (headless when there is no display).
run: deps build
	./$(BUILD)/corvid-demo $(ARGS)

# The whole suite: unit and peer tests, then the sanitizer and fuzz runs.
test: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600
	scripts/test-extra $(BUILD)

test-unit: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600

bench: deps-all
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCORVID_BENCH=ON -DCORVID_TESTS=OFF
	cmake --build build-bench -j$(JOBS)
	scripts/run-benchmarks build-bench

clean:
	rm -rf $(BUILD) build-* data
