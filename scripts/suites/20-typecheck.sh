# The TypeScript compiler in strict mode over the whole interface.
if npx tsc --noEmit -p tsconfig.json; then
  echo "1 0" > "$SUITE_RESULT"
else
  echo "0 1" > "$SUITE_RESULT"
fi
