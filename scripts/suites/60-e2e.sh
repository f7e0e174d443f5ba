# Browser tests (Vitest + Playwright in the system's Chromium) against the built test variant
# of the interface (build/ui-e2e/), beside a throwaway PostgreSQL so that the two-device suite
# runs against the sync server on both of its backends.
report="$RESULTS_DIR/vitest-e2e.json"
rm -f "$report"
if [ ! -f build/ui-e2e/index.html ]; then
  echo "build/ui-e2e/ is not built; run 'make ui-e2e' first"
  echo "0 1" > "$SUITE_RESULT"
  exit 1
fi
scripts/with-postgresql npx vitest run -c vitest.e2e.config.ts --reporter=default --reporter=json --outputFile.json="$report"
status=$?
node scripts/lib/vitest-counts.mjs "$report" > "$SUITE_RESULT"
exit $status
