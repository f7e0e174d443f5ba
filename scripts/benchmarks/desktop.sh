#!/usr/bin/env bash
# Desktop start-up and memory against a bare WebKitGTK window, the cost of unpacking the assets,
# and the size of the executable. Figures only; on a private display and D-Bus session.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/heavy-document.sh
# A cold run can be measured once per process: five processes.
for _ in 1 2 3 4 5; do build/native/host/vorenta_assets_bench; done | awk '!seen[$0]++'
NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 host/bench/desktop_bench.py "$heavy" 2>&1 \
  | grep -vE '^dbus-daemon|SpiRegistry'
