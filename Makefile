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
UI_SOURCES := $(shell find ui icons web -type f 2>/dev/null) \
              vite.config.ts package.json tsconfig.json
# The interface's own suites: typecheck, lint, TypeScript format, unit and browser tests.
UI_SUITES := scripts/suites/20-typecheck.sh scripts/suites/22-lint.sh \
             scripts/suites/24-ts-format.sh scripts/suites/40-unit.sh scripts/suites/60-e2e.sh

.PHONY: run test test-native test-ui bench dev setup native wasm ui ui-e2e format clean fuzz

setup:
	@scripts/setup

# The desktop program embeds the interface, so the front-end build comes first.
native: setup ui
	@mkdir -p $(BUILD)
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/cmake-configure.log \
	  || { cat $(BUILD)/cmake-configure.log; exit 1; }
	@cmake --build $(NATIVE) -j $(JOBS) -- --no-print-directory

# The engine for the interface, from the same CMake target list as the native engine.
# -O3 alone, without NDEBUG: RapidJSON's assertions stay on, as in the native build.
$(WASM)/engine.js: $(CORE_SOURCES) $(BINDING_SOURCES) CMakeLists.txt core/CMakeLists.txt | setup
	@mkdir -p $(BUILD)
	@emcmake cmake -S . -B $(WASM) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O3 \
	  > $(BUILD)/cmake-wasm.log 2>&1 || { cat $(BUILD)/cmake-wasm.log; exit 1; }
	@cmake --build $(WASM) -j $(JOBS) -- --no-print-directory
	@touch $@

wasm: $(WASM)/engine.js

dist/index.html: $(WASM)/engine.js $(UI_SOURCES)
	npx vite build --logLevel warn

ui: dist/index.html

# The variant the browser tests and benchmarks load: the same interface with test probes.
build/ui-e2e/index.html: $(WASM)/engine.js $(UI_SOURCES)
	npx vite build --mode e2e --logLevel warn

ui-e2e: build/ui-e2e/index.html

test: native wasm ui ui-e2e
	@scripts/run-tests

# The C++ tests alone (engine, server, host), without the interface or the wasm build.
test-native: setup
	@mkdir -p $(BUILD)
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/cmake-configure.log \
	  || { cat $(BUILD)/cmake-configure.log; exit 1; }
	@cmake --build $(NATIVE) -j $(JOBS) --target vorenta_native_tests -- --no-print-directory
	@scripts/run-tests scripts/suites/30-native.sh

# The interface's tests alone: beside the engine's wasm they need the native rules dump, which
# the wasm-against-native test compares with, and the sync server the account's browser tests
# talk to.
test-ui: setup wasm ui ui-e2e
	@mkdir -p $(BUILD)
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/cmake-configure.log \
	  || { cat $(BUILD)/cmake-configure.log; exit 1; }
	@cmake --build $(NATIVE) --target vorenta_rules_dump vorenta-server -j $(JOBS) -- --no-print-directory
	@scripts/run-tests $(UI_SUITES)

bench: native wasm ui ui-e2e
	@scripts/run-benchmarks

run: native wasm ui
	@scripts/start

# The desktop program built to load the Vite dev server (port 5180) instead of its asset table,
# started together with that server.
dev: wasm
	@mkdir -p $(BUILD)
	@cmake -S . -B $(BUILD)/dev -DCMAKE_BUILD_TYPE=Debug -DVORENTA_DEV_SERVER=ON \
	  -DVORENTA_TESTS=OFF -DVORENTA_BENCHMARKS=OFF > $(BUILD)/cmake-dev.log \
	  || { cat $(BUILD)/cmake-dev.log; exit 1; }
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

clean:
	rm -rf $(BUILD) dist
