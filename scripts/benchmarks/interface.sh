# The interface in Chromium with the heavy document: first render and change-to-paint times.
source scripts/lib/heavy-document.sh
node scripts/benchmarks/interface.mjs "$heavy" build/ui-e2e dist
