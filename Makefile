# Two commands set everything up: `make run` and `make test`. CI also runs format-check and
# test-sanitize.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DKWITO_WERROR=ON
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build test test-sanitize run bench package clean format format-check check-includes

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# After the tests, every check that was skipped is listed with its reason.
test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS); \
		rc=$$?; bash $(CURDIR)/scripts/skipped-checks.sh .; exit $$rc

# The same tests on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_DIR ?= build-sanitize
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKWITO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS); \
		rc=$$?; bash $(CURDIR)/scripts/skipped-checks.sh .; exit $$rc

# Builds a database of ten years and times every step with the first statements and now.
# BENCH_ARGS passes options, e.g. BENCH_ARGS="--reuse" or "--full" (see bench/bench.cpp).
BENCH_ARGS ?=
bench: build
	$(BUILD_DIR)/bench/kwito_bench --dir $(BUILD_DIR)/bench-data $(BENCH_ARGS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display: starting under xvfb-run."; \
		xvfb-run -a $(BUILD_DIR)/app/kwitomat; \
	else \
		$(BUILD_DIR)/app/kwitomat; \
	fi

# The Debian package (build/kwitomat_<version>_<arch>.deb), made by CPack.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

format:
	git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

# Fails when a source file is not in the project's format.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run --Werror

# Fails when a library includes a header of a library above it (also a test of `make test`).
check-includes:
	@bash scripts/check-includes.sh

clean:
	rm -rf $(BUILD_DIR)
