# Check-in tap to the next paint in Chromium on the heavy document, every card at 52 weeks.
set -euo pipefail
mkdir -p build/bench
heavy=build/bench/heavy.json
[ -s "$heavy" ] || build/native/core/vorenta_heavy_document 2025-06-11 > "$heavy"
node scripts/benchmarks/checkin.mjs "$heavy"
