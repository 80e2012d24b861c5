# Top-level commands: `make test` builds everything and runs the test suite,
# `make bench` builds and runs the benchmarks, `make sanitize` runs the suite
# under the sanitizers, `make fuzz SECONDS=N` runs each fuzz target N seconds,
# `make test-win32` builds everything for 32-bit Windows and runs it under
# wine. All install missing Debian packages first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Quiet by default: CMake's own progress lines, no directory changes of the
# nested makes. `make V=1 ...` shows every command.
ifeq ($(V),1)
BUILD_VERBOSE := --verbose
else
MAKEFLAGS += --no-print-directory
BUILD_VERBOSE :=
endif

.PHONY: all deps build test docs bench bench-python sanitize fuzz crashtest soak demo install package install-check clean deps-win32 build-win32 test-win32 bench-win32

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) $(BUILD_VERBOSE)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The API reference of the public headers, in build/docs/html (Doxygen); any
# warning, such as an operation, callback, record or member left without its
# English line, fails it.
docs: deps
	@mkdir -p $(BUILD_DIR)/docs
	@/usr/bin/python3 tools/apidocs/records.py include/OvixFtdcUserApiFields.h \
	    $(BUILD_DIR)/docs/OvixFtdcUserApiStruct.h
	OVIX_DOCS_OUT=$(BUILD_DIR)/docs doxygen docs/api/Doxyfile
	@echo "API reference: $(BUILD_DIR)/docs/html/index.html"

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# The order round trip and the private-topic replay from Python, beside the
# same figures of the C++ API measured in the same run (about a minute).
bench-python: build
	PYTHONPATH=$(BUILD_DIR)/python /usr/bin/python3 python/bench/bench.py --build $(BUILD_DIR)

# The sample application against ovix-frontsim on loopback: two clients at
# once (users demo and demo2 of the sample configuration). The simulator keeps
# its state in build/frontsim-demo.db, so a second run goes on from the first.
# The simulator's dashboard is on DEMO_ADMIN_PORT while the demo runs;
# DEMO_HOLD=60 keeps the simulator up 60 s after the clients end, to look.
DEMO_PORT ?= 17001
DEMO_ADMIN_PORT ?= 17080
DEMO_HOLD ?= 0
demo: build
	@cd $(BUILD_DIR) || exit 1; rm -f frontsim.log frontsim.out; \
	./tools/frontsim/ovix-frontsim --config ../tools/frontsim/frontsim.toml \
	    --listen 127.0.0.1:$(DEMO_PORT) --admin 127.0.0.1:$(DEMO_ADMIN_PORT) \
	    --state frontsim-demo.db --log frontsim.log \
	    < /dev/null > frontsim.out 2>&1 & sim=$$!; \
	for i in $$(seq 50); do grep -q listening frontsim.out 2>/dev/null && break; sleep 0.1; done; \
	if ! grep -q listening frontsim.out; then cat frontsim.out; kill $$sim 2>/dev/null; exit 1; fi; \
	echo "the simulator's dashboard: http://127.0.0.1:$(DEMO_ADMIN_PORT)/ (open it in a browser)"; \
	./examples/traderdemo tcp://127.0.0.1:$(DEMO_PORT) 0001 demo sample-demo-password 90001 \
	    > traderdemo-demo.out 2>&1 & first=$$!; \
	./examples/traderdemo tcp://127.0.0.1:$(DEMO_PORT) 0001 demo2 sample-demo2-password 90002 \
	    > traderdemo-demo2.out 2>&1; second=$$?; \
	wait $$first; first=$$?; \
	sleep $(DEMO_HOLD); kill $$sim; wait $$sim; \
	echo "--- client demo:"; cat traderdemo-demo.out; \
	echo "--- client demo2:"; cat traderdemo-demo2.out; \
	echo "--- what the simulator logged (build/frontsim.log):"; cat frontsim.log; \
	test $$first -eq 0 && test $$second -eq 0

# `make install PREFIX=/opt/ovix` (default /usr/local): the public headers,
# both libraries, the CMake package and the pkg-config files.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package, in the build folder.
package: build
	cd $(BUILD_DIR) && cpack

# A project outside the tree built against the installed library (CMake
# package and pkg-config, shared and static) and as a subproject, each run
# against ovix-frontsim; then the Debian package's contents.
install-check: build
	tests/install/check.sh $(BUILD_DIR)

# The test suite under AddressSanitizer with UndefinedBehaviorSanitizer, and
# under ThreadSanitizer, each in a build folder of its own.
sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DOVIX_SANITIZE=address
	cmake --build build-asan -j $(JOBS) $(BUILD_VERBOSE)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DOVIX_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS) $(BUILD_VERBOSE)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

# The fuzz targets of tests/fuzz/ under libFuzzer (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer), SECONDS each; fails on any finding.
SECONDS ?= 60
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DOVIX_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target ovix_fuzzers $(BUILD_VERBOSE)
	tools/fuzz build-fuzz $(SECONDS)

# 32-bit Windows: cross-built with mingw-w64 into build-win32/ (programs and
# the DLL in build-win32/bin), run under wine with a prefix of its own and no
# display. OpenSSL and Google Benchmark come from Debian's source packages,
# built once into a cache outside the build folder (tools/win32-thirdparty.sh).
WIN32_DIR ?= build-win32
WINE_ENV = WINEPREFIX=$(abspath $(WIN32_DIR))/wine WINEDEBUG=-all DISPLAY=

deps-win32:
	@tools/install-win32-deps.sh

build-win32: deps-win32
	@settings=$$(tools/win32-thirdparty.sh) && eval "$$settings" && \
	cmake -S . -B $(WIN32_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIX_OPENSSL_ROOT=$$OVIX_OPENSSL_ROOT \
		-DOVIX_BENCHMARK_SOURCE=$$OVIX_BENCHMARK_SOURCE
	cmake --build $(WIN32_DIR) -j $(JOBS) $(BUILD_VERBOSE)

# The whole suite under wine (the public-header checks are part of the build),
# then the sample application against the Linux exchange simulator.
test-win32: build-win32 build
	@$(WINE_ENV) tools/run-under-wine.sh $(WIN32_DIR) $(BUILD_DIR) $(JOBS) test

bench-win32: build-win32
	@$(WINE_ENV) tools/run-under-wine.sh $(WIN32_DIR) $(BUILD_DIR) $(JOBS) bench

# Kills a client 100 times during a 1,000,000-package replay of the private
# topic and checks what the count file kept (not in CI).
crashtest: build
	$(BUILD_DIR)/tools/crashtest/crashtest 100 1000000

# Orders, queries and a reconnection every few seconds for 10 minutes; the
# client's memory, descriptors and threads printed each minute (not in CI).
soak: build
	$(BUILD_DIR)/tools/soak/soak 10

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz $(WIN32_DIR)
