# C++ formatting: every tracked source must already be as clang-format writes it.
files=$(git ls-files '*.cpp' '*.hpp' '*.h' | grep -v '^third_party/')
if clang-format --dry-run --Werror $files; then
  echo "1 0" > "$SUITE_RESULT"
else
  echo "run 'make format' to fix the formatting above"
  echo "0 1" > "$SUITE_RESULT"
fi
