# Every native GoogleTest suite (engine, host, server), through CTest, beside a throwaway
# PostgreSQL so the server's tests run on both of its backends.
log="$RESULTS_DIR/ctest.log"
scripts/with-postgresql bash -c 'cd build/native && ctest --output-on-failure -j "$(nproc)"' 2>&1 |
  tee "$log"
line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
if [ -z "$line" ]; then
  echo "0 1" > "$SUITE_RESULT"
  exit 1
fi
failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<< "$line")
total=$(sed -E 's/.* tests failed out of ([0-9]+).*/\1/' <<< "$line")
echo "$((total - failed)) $failed" > "$SUITE_RESULT"
# CTest lists them after "The following tests FAILED:" as "  12 - Suite.Case (Failed)".
sed -n '/The following tests FAILED:/,$p' "$log" | sed -nE 's/^\s+[0-9]+ - (.*)$/\1/p' \
  > "$SUITE_FAILURES"
