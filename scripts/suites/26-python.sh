# Python formatting and lint: the desktop tests, the benchmarks and the profiling scripts must be
# as black writes them (pyproject.toml; `make format` rewrites them) and pass flake8 (.flake8).
mapfile -t files < <(git ls-files '*.py')
passed=0
failed=0
if black --check --quiet "${files[@]}"; then
  passed=$((passed + 1))
else
  black --check "${files[@]}" 2>&1 | grep '^would reformat'
  echo "run 'make format' to fix the formatting of the files above"
  failed=$((failed + 1))
fi
if flake8 "${files[@]}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi
echo "$passed $failed" > "$SUITE_RESULT"
[ "$failed" -eq 0 ]
