# clang-tidy (checks in .clang-tidy) over every C++ source the native build compiles. A file's
# clean result is cached under a key of its text, its compile command, every project header,
# the check list and the tool's version, so a run after a small change checks only the files
# that change could touch; the rest run in parallel, one per core.
db=build/native/compile_commands.json
cache=build/tidy-cache
if [ ! -f "$db" ]; then
  echo "no $db: build the native tree first (make native or make test-native)"
  echo "0 1" > "$SUITE_RESULT"
  exit 1
fi
mkdir -p "$cache"
common=$( { clang-tidy --version; cat .clang-tidy; git ls-files -z '*.hpp' '*.h' | xargs -0 cat; } \
  | sha1sum | cut -c1-40)
# The sources the build compiles: project files in the compile database.
mapfile -t files < <(node -e '
  const root = process.cwd() + "/";
  const db = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const seen = new Set();
  for (const entry of db) {
    const file = entry.file.startsWith(root) ? entry.file.slice(root.length) : null;
    if (file && !file.startsWith("build/") && !seen.has(file)) { seen.add(file); console.log(file); }
  }' "$db" | sort)
key_of() {
  { echo "$common"; cat "$1"; grep -F "$PWD/$1" "$db"; } | sha1sum | cut -c1-40
}
export cache
pending=()
for file in "${files[@]}"; do
  [ -f "$cache/$(key_of "$file")" ] || pending+=("$file")
done
echo "clang-tidy: ${#files[@]} files, $((${#files[@]} - ${#pending[@]})) unchanged since a clean run"
failed=0
if [ "${#pending[@]}" -gt 0 ]; then
  log="$RESULTS_DIR/tidy"
  rm -rf "$log" && mkdir -p "$log"
  # clang 14 compiles C++20 coroutines but does not announce them (__cpp_impl_coroutine), so
  # libstdc++'s <coroutine> and Asio's awaitable support would stay hidden from it and every
  # file of the server's transport would fail to parse. Announce them as g++ does.
  coroutines="--extra-arg=-D__cpp_impl_coroutine=201902L --extra-arg=-DBOOST_ASIO_HAS_CO_AWAIT=1"
  coroutines="$coroutines --extra-arg=-DBOOST_ASIO_HAS_STD_COROUTINE=1"
  export coroutines
  printf '%s\0' "${pending[@]}" | xargs -0 -P "$(nproc)" -I{} sh -c \
    'out="$1/$(echo "$2" | tr / _).log"; clang-tidy -quiet -p build/native $coroutines "$2" > "$out" 2>&1 \
       || echo "$2" >> "$1/failed"' _ "$log" {}
  for file in "${pending[@]}"; do
    if grep -qxF "$file" "$log/failed" 2>/dev/null; then
      failed=$((failed + 1))
      cat "$log/$(echo "$file" | tr / _).log"
    else
      touch "$cache/$(key_of "$file")"
    fi
  done
fi
echo "$((${#files[@]} - failed)) $failed" > "$SUITE_RESULT"
[ "$failed" -eq 0 ]
