# Browser tests of the daily loop (habit card, progress grid, check-in, habit editor) against
# the built interface in Chromium.
report="$RESULTS_DIR/vitest-e2e-daily.json"
rm -f "$report"
npx vitest run --config vitest.e2e.config.ts --reporter=default --reporter=json \
  --outputFile.json="$report"
status=$?
node scripts/lib/vitest-counts.mjs "$report" > "$SUITE_RESULT"
exit $status
