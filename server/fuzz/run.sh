#!/usr/bin/env bash
# Builds the request fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs it.
# FUZZ_SECONDS sets how long (default 60); findings land in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/fuzz
# One UBSan check is off for a finding inside RapidJSON 1.1 itself: a null pointer offset in its
# empty internal stack, which no build here turns into a fault.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=pointer-overflow"
flags="$flags -fno-sanitize-recover=undefined -g -O1"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DVORENTA_FUZZ_ONLY=ON -DVORENTA_TESTS=OFF \
  -DVORENTA_BENCHMARKS=OFF > "$build.log" 2>&1 || { cat "$build.log"; exit 1; }
cmake --build "$build" --target vorenta_server_fuzz -j "$(nproc)" -- --no-print-directory
mkdir -p "$build/corpus"
cd "$build"
exec ./server/vorenta_server_fuzz corpus ../../server/fuzz/seeds \
  -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 -print_final_stats=1
