# The desktop package's files as software centres and menus read them: the tree `cmake --install`
# makes (the same rules the .deb is built from) must hold a valid desktop entry and a valid
# AppStream description whose id, launchable and icon are the entry's. Needs `make native`.
log="$RESULTS_DIR/packaging.log"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
passed=0
failed=0
: > "$SUITE_FAILURES"
check() {
  local name=$1
  shift
  if "$@" >> "$log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "$name" >> "$SUITE_FAILURES"
    echo "55-packaging: $name failed (see $log)"
  fi
}
: > "$log"
check "cmake --install of the desktop package" \
  cmake --install build/native --component desktop --prefix "$tree/usr"
check "desktop-file-validate" \
  desktop-file-validate "$tree/usr/share/applications/ru.vorenta.Vorenta.desktop"
check "appstreamcli validate" \
  appstreamcli validate --no-net "$tree/usr/share/metainfo/ru.vorenta.Vorenta.metainfo.xml"
# The tree check ties the description to the installed entry and icons.
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$tree"
echo "$passed $failed" > "$SUITE_RESULT"
[ "$failed" -eq 0 ]
