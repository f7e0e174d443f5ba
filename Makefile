# Vorenta: `make run` sets up and starts the program; `make test` sets up and runs every test.
SHELL := /bin/bash
.DEFAULT_GOAL := run

BUILD := build
NATIVE := $(BUILD)/native
WASM := $(BUILD)/wasm
JOBS ?= $(shell nproc)
# Debian's emscripten finds its JavaScript tools (acorn) only through NODE_PATH.
export NODE_PATH := /usr/share/nodejs

CORE_SOURCES := $(wildcard core/src/*.cpp) $(wildcard core/include/vorenta/*.hpp) \
                $(wildcard core/import/src/*.cpp) $(wildcard core/import/include/vorenta/import/*.hpp) \
                $(wildcard common/include/vorenta/*) common/CMakeLists.txt
BINDING_SOURCES := $(wildcard core/wasm/*.cpp) $(wildcard core/wasm/*.hpp)
# What the interface's builds are made of: no test, no browser test, no document, so that
# editing one neither rebuilds dist/ nor relinks the desktop program. The test build adds the
# probes and its own entry (ui/src/testing/).
UI_SOURCES := $(shell find ui icons web -type f -not -path 'ui/e2e/*' \
                -not -path 'ui/src/testing/*' -not -name '*.test.ts' -not -name '*.test.tsx' \
                -not -name '*.md' 2>/dev/null) vite.config.ts package.json tsconfig.json
UI_TEST_SOURCES := $(shell find ui/src/testing -type f -not -name '*.test.ts' \
                     -not -name '*.test.tsx' 2>/dev/null)
# The interface's own suites: typecheck, lint, TypeScript format, unit and browser tests.
UI_SUITES := scripts/suites/20-typecheck.sh scripts/suites/22-lint.sh \
             scripts/suites/24-ts-format.sh scripts/suites/40-unit.sh scripts/suites/60-e2e.sh

# The fast tier (`make check`): every suite but the two that drive real windows and browsers.
SLOW_SUITES := scripts/suites/50-desktop.sh scripts/suites/60-e2e.sh
CHECK_SUITES := $(filter-out $(SLOW_SUITES),$(sort $(wildcard scripts/suites/*.sh)))

# Benchmarks are built when asked: `make bench` turns them on for its native build.
BENCHMARKS ?= OFF
NATIVE_OPTIONS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORENTA_BENCHMARKS=$(BENCHMARKS)

# ccache, where installed, launches the compilers. Paths are taken relative to the clone and
# its folder is left out of the hash, so a fresh clone on the same machine (CI) reuses what an
# earlier one compiled.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
endif

# The one CMake configure recipe: $(call configure,TREE,OPTIONS[,WRAPPER]); the wrapper is
# emcmake for the wasm tree. The log is shown only when configuring fails.
define configure
	@mkdir -p $(BUILD)
	@$(3) cmake -S . -B $(1) $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)) $(2) \
	  > $(BUILD)/cmake-$(notdir $(1)).log 2>&1 || { cat $(BUILD)/cmake-$(notdir $(1)).log; exit 1; }
endef

.PHONY: run test check test-native test-ui bench dev setup native wasm ui ui-e2e format clean fuzz

setup:
	@scripts/setup

# The desktop program embeds the interface, so the front-end build comes first.
native: setup ui
	$(call configure,$(NATIVE),$(NATIVE_OPTIONS))
	@cmake --build $(NATIVE) -j $(JOBS) -- --no-print-directory

# The engine for the interface, from the same CMake target list as the native engine.
# -O3 alone, without NDEBUG: RapidJSON's assertions stay on, as in the native build.
$(WASM)/engine.js: $(CORE_SOURCES) $(BINDING_SOURCES) CMakeLists.txt core/CMakeLists.txt | setup
	$(call configure,$(WASM),-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O3,emcmake)
	@cmake --build $(WASM) -j $(JOBS) -- --no-print-directory
	@touch $@

wasm: $(WASM)/engine.js

dist/index.html: $(WASM)/engine.js $(UI_SOURCES)
	npx vite build --logLevel warn

ui: dist/index.html

# The variant the browser tests and benchmarks load: the same interface with test probes.
build/ui-e2e/index.html: $(WASM)/engine.js $(UI_SOURCES) $(UI_TEST_SOURCES)
	npx vite build --mode e2e --logLevel warn

ui-e2e: build/ui-e2e/index.html

# Everything; the reminders' desktop test runs the program around the test build.
test: native wasm ui ui-e2e
	@cmake --build $(NATIVE) -j $(JOBS) --target vorenta_test_window -- --no-print-directory
	@scripts/run-tests

# The fast tier: formatting, typecheck, lint, the interface's unit tests and the C++ tests, without
# the desktop window and the browser. The host's tests embed dist/, the unit tests load the wasm.
check: setup wasm ui
	$(call configure,$(NATIVE),$(NATIVE_OPTIONS))
	@cmake --build $(NATIVE) -j $(JOBS) --target vorenta_native_tests -- --no-print-directory
	@scripts/run-tests $(CHECK_SUITES)

# The C++ tests alone (engine, server, host), without the interface or the wasm build.
test-native: setup
	$(call configure,$(NATIVE),$(NATIVE_OPTIONS))
	@cmake --build $(NATIVE) -j $(JOBS) --target vorenta_native_tests -- --no-print-directory
	@scripts/run-tests scripts/suites/30-native.sh

# The interface's tests alone: beside the engine's wasm they need the native rules dump, which
# the wasm-against-native test compares with, and the sync server the account's browser tests
# talk to.
test-ui: setup wasm ui ui-e2e
	$(call configure,$(NATIVE),$(NATIVE_OPTIONS))
	@cmake --build $(NATIVE) --target vorenta_rules_dump vorenta-server -j $(JOBS) -- --no-print-directory
	@scripts/run-tests $(UI_SUITES)

bench: BENCHMARKS := ON
bench: native wasm ui ui-e2e
	@scripts/run-benchmarks

run: native wasm ui
	@scripts/start

# The desktop program built to load the Vite dev server (port 5180) instead of its asset table,
# started together with that server.
dev: wasm
	$(call configure,$(BUILD)/dev,-DCMAKE_BUILD_TYPE=Debug -DVORENTA_DEV_SERVER=ON \
	  -DVORENTA_TESTS=OFF -DVORENTA_BENCHMARKS=OFF)
	@cmake --build $(BUILD)/dev -j $(JOBS) --target vorenta -- --no-print-directory
	@scripts/dev

# The engine's JSON reader, then the server's request readers; FUZZ_SECONDS each.
fuzz: setup
	@scripts/fuzz vorenta_json_fuzz core -dict=../../core/fuzz/json.dict
	@scripts/fuzz vorenta_server_fuzz server

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
	@git ls-files '*.ts' '*.tsx' '*.js' '*.mjs' '*.mts' | grep -v '^core/' \
	  | xargs npx prettier --write --log-level warn
	@git ls-files '*.py' | xargs black --quiet

clean:
	rm -rf $(BUILD) dist
