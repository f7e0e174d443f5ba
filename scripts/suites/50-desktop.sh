# The real desktop program under a private Xvfb and a private D-Bus session: window, exit codes,
# persistence across runs, notifications and links (host/tests/desktop_test.py), reminders on a
# clock the test moves (host/tests/reminders_desktop_test.py, in vorenta_test_window, the program
# around the interface's test build), signing in against a local sync server and the
# messenger and social sign-in against the real server with fake providers
# (host/tests/account_desktop_test.py).
log="$RESULTS_DIR/desktop.log"
# The accessibility bus is not under test and only slows every start down.
export NO_AT_BRIDGE=1

# The program talks to the server address it was built with (127.0.0.1:8787 by default), so
# the tests run in a network of their own where the machine allows one: a loopback nobody
# else listens on, and no other run's server in the way. Elsewhere they share the machine's.
own_network() {
  if command -v unshare > /dev/null && command -v ip > /dev/null &&
    unshare --net true 2> /dev/null; then
    unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    echo "50-desktop: no network of its own here: the program's server address must be free"
    "$@"
  fi
}

# Debian's python3-dbusmock is seen by the system Python only.
own_network xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- env PYTHONPATH=host/tests /usr/bin/python3 -m unittest -v \
  desktop_test reminders_desktop_test account_desktop_test 2>&1 | tee "$log"
# unittest's closing lines: "Ran N tests" and "OK" or "FAILED (failures=a, errors=b)".
ran=$(sed -nE 's/^Ran ([0-9]+) tests? in .*/\1/p' "$log" | tail -n 1)
count() { grep -oE "$1=[0-9]+" "$log" | tail -n 1 | cut -d= -f2; }
failures=$(count failures)
errors=$(count errors)
skipped=$(count skipped)
failed=$((${failures:-0} + ${errors:-0} + ${skipped:-0}))
if [ -z "$ran" ] || [ "$ran" -eq 0 ]; then
  echo "0 1" > "$SUITE_RESULT"
  exit 1
fi
echo "$((ran - failed)) $failed" > "$SUITE_RESULT"
# unittest heads each failure's trace with "FAIL: test_name (module.Class...)" or "ERROR: ...".
sed -nE 's/^(FAIL|ERROR): (.*)$/\2/p' "$log" > "$SUITE_FAILURES"
[ "$failed" -eq 0 ]
