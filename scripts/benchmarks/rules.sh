# Habit rules on the heavy document: native (Google Benchmark) and wasm under Node side by side,
# with a plain TypeScript habitStats as the yardstick.
native=build/bench/rules-native.json
build/native/core/vorenta_core_bench --benchmark_filter='^Rules' --benchmark_min_time=0.3 \
  --benchmark_out="$native" --benchmark_out_format=json > build/bench/rules-native.log 2>&1
node core/bench/rules_bench.mjs build/bench/heavy.json "$native"
