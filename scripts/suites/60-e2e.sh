# Browser tests (Vitest + Playwright in the system's Chromium) against the built dist/.
report="$RESULTS_DIR/vitest-e2e.json"
rm -f "$report"
if [ ! -f dist/index.html ]; then
  echo "dist/ is not built; run 'make ui' first"
  echo "0 1" > "$SUITE_RESULT"
  exit 1
fi
npx vitest run -c vitest.e2e.config.ts --reporter=default --reporter=json --outputFile.json="$report"
status=$?
node scripts/lib/vitest-counts.mjs "$report" > "$SUITE_RESULT"
exit $status
