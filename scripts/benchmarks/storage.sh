#!/usr/bin/env bash
# Bytes written to disk per check-in with the heavy document: by the desktop program in its own
# WebKitGTK local storage (on a private display and D-Bus session), then by Chromium. Figures
# only.
set -euo pipefail
cd "$(dirname "$0")/../.."
document=build/bench/heavy.json
[ -s "$document" ] || build/native/core/vorenta_heavy_document 2025-06-11 > "$document"
NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 host/bench/storage_bench.py "$document" 2>&1 \
  | grep -vE '^dbus-daemon|SpiRegistry'
node scripts/benchmarks/storage-chromium.mjs "$document"
