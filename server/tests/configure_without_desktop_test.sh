#!/usr/bin/env bash
# The sync server configures on a machine without the desktop's GUI development packages: with
# -DVORENTA_DESKTOP=OFF, CMake runs with a pkg-config that knows no GTK, WebKitGTK, libnotify or
# X11 module, so any question for one fails the configure. Usage: SOURCE_DIR CXX_COMPILER.
set -euo pipefail
source_dir=$1
compiler=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
real_pkg_config=$(command -v pkg-config)

cat > "$work/pkg-config" <<SCRIPT
#!/usr/bin/env bash
for arg in "\$@"; do
  case "\$arg" in
    *gtk*|*webkit*|*libnotify*|x11*) echo "no GUI package here: \$arg" >&2; exit 1 ;;
  esac
done
exec "$real_pkg_config" "\$@"
SCRIPT
chmod +x "$work/pkg-config"

if ! cmake -S "$source_dir" -B "$work/build" -DVORENTA_DESKTOP=OFF \
  -DCMAKE_CXX_COMPILER="$compiler" -DPKG_CONFIG_EXECUTABLE="$work/pkg-config" \
  > "$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: the server-only configure failed"
  exit 1
fi
for target in vorenta-server vorenta_server_tests vorenta_core_tests; do
  grep -q "^$target:" <(cmake --build "$work/build" --target help | sed -E 's/^\.\.\. ([^ ]+).*/\1:/') \
    || { echo "FAIL: the server-only build has no target $target"; exit 1; }
done
if cmake --build "$work/build" --target help | grep -q '^\.\.\. vorenta$'; then
  echo "FAIL: the server-only build still has the desktop program"
  exit 1
fi
echo "the server-only configure needs no GUI package"
