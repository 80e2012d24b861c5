# Top-level commands: `make test` builds everything and runs the test suite,
# `make bench` builds and runs the benchmarks, `make sanitize` runs the suite
# under the sanitizers. All install missing Debian packages first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build test bench sanitize demo clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# The sample application against the bundled front simulator on loopback.
DEMO_PORT ?= 17001
demo: build
	@$(BUILD_DIR)/tools/frontsim/frontsim $(DEMO_PORT) > $(BUILD_DIR)/frontsim.log 2>&1 & \
	pid=$$!; sleep 0.5; \
	cd $(BUILD_DIR) && ./examples/traderdemo tcp://127.0.0.1:$(DEMO_PORT); status=$$?; \
	kill $$pid; wait $$pid 2>/dev/null; \
	echo "--- what the front received:"; cat frontsim.log; exit $$status

# The test suite under AddressSanitizer with UndefinedBehaviorSanitizer, and
# under ThreadSanitizer, each in a build folder of its own.
sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DOVIX_SANITIZE=address
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DOVIX_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan
