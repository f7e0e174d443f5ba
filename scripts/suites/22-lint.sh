# The TypeScript linter over the whole tree (eslint.config.js), then the import-direction rule
# against fixtures that break it: each must be refused, or the rule guards nothing.
passed=0
failed=0
if npx eslint --max-warnings 0 .; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi
for fixture in tools/eslint/fixtures/*.ts; do
  # Each fixture names the place it pretends to live at.
  as=$(sed -nE '1s#^// lint as: (.*)$#\1#p' "$fixture")
  output=$(npx eslint --stdin --stdin-filename "$as" < "$fixture" 2>&1)
  if [ $? -ne 0 ] && grep -q 'vorenta/import-direction' <<< "$output"; then
    passed=$((passed + 1))
  else
    echo "not refused: $fixture (as $as)"
    echo "$output"
    failed=$((failed + 1))
  fi
done
echo "$passed $failed" > "$SUITE_RESULT"
[ "$failed" -eq 0 ]
