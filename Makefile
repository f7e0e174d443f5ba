# Vorenta: `make run` sets up and starts the program; `make test` sets up and runs every test.
SHELL := /bin/bash
.DEFAULT_GOAL := run

BUILD := build
NATIVE := $(BUILD)/native
WASM := $(BUILD)/wasm
JOBS ?= $(shell nproc)
# Debian's emscripten finds its JavaScript tools (acorn) only through NODE_PATH.
export NODE_PATH := /usr/share/nodejs

CORE_SOURCES := $(wildcard core/src/*.cpp) $(wildcard core/include/vorenta/*.hpp)
BINDING_SOURCES := $(wildcard core/bindings/*.cpp) $(wildcard core/bindings/*.hpp)
UI_SOURCES := $(shell find ui reminders account icons web -type f 2>/dev/null) \
              vite.config.ts package.json tsconfig.json

.PHONY: run test bench dev setup native wasm ui format clean fuzz

setup:
	@scripts/setup

# The desktop program embeds the interface, so the front-end build comes first.
native: setup ui
	@mkdir -p $(BUILD)
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/cmake-configure.log \
	  || { cat $(BUILD)/cmake-configure.log; exit 1; }
	@cmake --build $(NATIVE) -j $(JOBS) -- --no-print-directory

# The engine for the interface. em++ searches no system folder, so it gets one holding only
# the header library it needs.
$(WASM)/engine.js: $(CORE_SOURCES) $(BINDING_SOURCES) | setup
	@mkdir -p $(WASM)/include
	@ln -sfn /usr/include/rapidjson $(WASM)/include/rapidjson
	em++ -std=c++20 -O3 -Wall -Wno-ambiguous-reversed-operator \
	  -Icore/include -isystem $(WASM)/include -DRAPIDJSON_HAS_STDSTRING=1 \
	  --bind $(filter %.cpp,$^) -o $@ \
	  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createEngine -sENVIRONMENT=web \
	  -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0

wasm: $(WASM)/engine.js

dist/index.html: $(WASM)/engine.js $(UI_SOURCES)
	npx vite build --logLevel warn

ui: dist/index.html

test: native wasm ui
	@scripts/run-tests

bench: native wasm ui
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

fuzz: setup
	@server/fuzz/run.sh

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# The engine's JSON reader, then the server's request readers; FUZZ_SECONDS each.
clean:
	rm -rf $(BUILD) dist
