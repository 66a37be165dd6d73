# What people type. Each target installs missing Debian packages first, so a
# fresh Debian 12 machine needs nothing else.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: all deps build build-asan test test-fast demo install package bench fuzz clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# clang's coverage instrumentation lets the same objects serve the test suite
# and short runs of the fuzz targets.
build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Debug \
	  -DQUON_SANITIZE=ON -DQUON_FUZZ=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The whole suite, in a normal build and under ASan + UBSan.
test: build build-asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The normal build only, for quick local runs.
test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	./scripts/demo $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Debian packages: $(BUILD)/quon_<version>_<arch>.deb and quon-sandbox_...
package: build
	cmake --build $(BUILD) --target package

# Builds only what the benchmarks run, not the test suites.
bench: deps
	./bench/run $(BUILD)

fuzz: deps
	./fuzz/run

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
