# The interface in Chromium with the heavy document: first render and change-to-paint times.
heavy=build/bench/heavy.json
if [ ! -s "$heavy" ]; then
  mkdir -p build/bench
  build/native/core/vorenta_heavy_document 2025-06-11 > "$heavy"
fi
node scripts/benchmarks/interface.mjs "$heavy" build/ui-e2e
