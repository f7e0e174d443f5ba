# TypeScript and JavaScript formatting: every tracked file must already be as Prettier writes it
# (.prettierrc.json; `make format` rewrites them).
mapfile -t files < <(git ls-files '*.ts' '*.tsx' '*.js' '*.mjs' '*.mts' | grep -v '^core/')
if npx prettier --check --log-level warn "${files[@]}"; then
  echo "1 0" > "$SUITE_RESULT"
else
  echo "run 'make format' to fix the formatting of the files above"
  echo "0 1" > "$SUITE_RESULT"
fi
