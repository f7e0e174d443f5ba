#!/usr/bin/env bash
# The package "vorenta-server", built by cpack from the build folder given: its file list holds
# the program, the service units and the settings file (private, a conffile); nothing of the
# desktop program; the installed settings refuse test mode; systemd accepts the units; the
# server's sandbox rates "OK" or better.
# Exits 77 (a skip for CTest) only when systemd-analyze cannot run here at all.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" \
  -D CPACK_COMPONENTS_ALL=server -B "$work/out" > "$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  fail "cpack could not build the package"
fi
debs=("$work"/out/vorenta-server_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single vorenta-server .deb: $(ls "$work/out")"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = vorenta-server ] || fail "wrong package name"

dpkg-deb -c "$deb" > "$work/files"
for file in ./usr/bin/vorenta-server \
  ./usr/lib/systemd/system/vorenta-server.service \
  ./usr/lib/systemd/system/vorenta-server-backup.service \
  ./usr/lib/systemd/system/vorenta-server-backup.timer \
  ./etc/vorenta/server.env; do
  grep -q " $file\$" "$work/files" || fail "$file is not in the package"
done
grep -qE '^-rw------- .* \./etc/vorenta/server\.env$' "$work/files" ||
  fail "the settings file is readable by others"
if grep -E ' \./usr/bin/vorenta$|ru\.vorenta\.Vorenta' "$work/files"; then
  fail "the desktop program's files are in the server package"
fi
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/vorenta/server.env "$work/control/conffiles" || fail "server.env is no conffile"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "no $script"
done

# The installed settings run no server that hands phone codes to whoever asks: behind the proxy
# they expect, the program refuses them until an SMS gateway is set.
root="$work/root"
dpkg-deb -x "$deb" "$root"
status=0
"$root/usr/bin/vorenta-server" --check-config --env-file "$root/etc/vorenta/server.env" \
  > "$work/check" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q 'VORENTA_SMS_GATEWAY' "$work/check" ||
  fail "the installed settings would start in test mode (status $status): $(cat "$work/check")"

if ! systemd-analyze --version > /dev/null 2>&1; then
  echo "SKIP: systemd-analyze cannot run here; the units were not verified"
  exit 77
fi
# The package's tree as the root the units are checked in, with the shell the backup unit uses.
mkdir -p "$root/bin"
cp -L /bin/sh "$root/bin/sh"
units=("$root"/usr/lib/systemd/system/*)
if ! systemd-analyze --root="$root" --recursive-errors=no verify "${units[@]}" > "$work/verify" 2>&1 ||
  [ -s "$work/verify" ]; then
  cat "$work/verify"
  fail "systemd-analyze verify finds fault with the units"
fi
for unit in vorenta-server.service vorenta-server-backup.service; do
  systemd-analyze security --offline=true --root="$root" \
    "$root/usr/lib/systemd/system/$unit" > "$work/security" 2>&1 || true
  score=$(grep -E 'Overall exposure level' "$work/security" || true)
  echo "$score"
  grep -qE 'exposure level for [^:]+: [0-9.]+ (OK|SAFE|PERFECT)' <<< "$score" ||
    fail "$unit is rated worse than OK: $(tail -n 40 "$work/security")"
done
echo "vorenta-server package: files, units and sandbox as they should be"
