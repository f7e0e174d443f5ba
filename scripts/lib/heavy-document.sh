# Sourced by the benchmarks: makes build/bench/heavy.json, the heavy document (30 habits × five
# years of days) ending today, unless today's is already there, and sets $heavy to its path.
# Ending today matters to the interface's figures: the grids, streaks and today's check-ins
# all read the recent days.
mkdir -p build/bench
heavy=build/bench/heavy.json
if [ ! -s "$heavy" ] || [ "$(cat build/bench/heavy.day 2>/dev/null)" != "$(date +%F)" ]; then
  build/native/core/vorenta_heavy_document "$(date +%F)" > "$heavy"
  date +%F > build/bench/heavy.day
fi
