# Interface unit tests (Vitest) against the real engine wasm.
report="$RESULTS_DIR/vitest-unit.json"
rm -f "$report"
npx vitest run --reporter=default --reporter=json --outputFile.json="$report"
status=$?
node scripts/lib/vitest-counts.mjs "$report" > "$SUITE_RESULT"
exit $status
