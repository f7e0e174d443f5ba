# Check-in tap to the first and second frame in Chromium on the heavy document, every card at 52 weeks.
set -euo pipefail
source scripts/lib/heavy-document.sh
node scripts/benchmarks/checkin.mjs "$heavy"
