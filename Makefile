# Makefile: the two commands of a fresh Debian machine: `make run` and `make test`; `make web` for the browser.
BUILD ?= build
WEB ?= build-web
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps deps-test deps-all deps-web deps-package build data run test test-unit test-sanitizers test-fuzz bench web serve package clean

all: build

deps:
	scripts/install-deps build

deps-test:
	scripts/install-deps test

deps-all:
	scripts/install-deps all

deps-web:
	scripts/install-deps web

deps-package:
	scripts/install-deps package

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# The data set, generated into $(BUILD)/data.
data: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target data

# Plays the show in a window with its music (headless when there is no display); builds only the
# program and its data set. ARGS: its command line (make run ARGS="16 setup").
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target corvid-demo data
	$(abspath $(BUILD))/corvid-demo $(ARGS)

# The Debian package, $(BUILD)/corvid-demo_VERSION_ARCH.deb (apt-get install ./$(BUILD)/corvid-demo_*.deb).
package: deps-package $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target corvid-demo data manual
	cd $(BUILD) && cpack -G DEB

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

# The page: build-web/ is its build tree; build-web/site/ holds the page's files alone (index.html,
# its script, its wasm, the packed data set and the icon), a static folder that any web server
# serves as it is. The data set comes from the desktop build's
# generators; libxmp is compiled for the browser once and kept in $(WEB)/libxmp. emcc runs its
# tools with node and Debian's node modules.
WEB_ENV = NODE_PATH=$${NODE_PATH:-/usr/share/nodejs}
web: deps-web $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target data
	mkdir -p $(WEB)
	$(WEB_ENV) JOBS=$(JOBS) scripts/web-libxmp $(WEB)
	$(WEB_ENV) emcmake cmake -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release -DCORVID_DATA_DIR="$(abspath $(BUILD))/data" >/dev/null
	$(WEB_ENV) cmake --build $(WEB) -j$(JOBS)

# The page at http://127.0.0.1:$(PORT)/ (scripts/serve-site: the program's type, the gzip twins, revalidation).
PORT ?= 8000
serve: web
	scripts/serve-site $(WEB)/site $(PORT)

clean:
	rm -rf $(BUILD) build-* data
