#!/usr/bin/env bash
# The sync server's figures again with its data in PostgreSQL: a throwaway cluster that flushes
# every commit to disk, as a production one does.
set -euo pipefail
cd "$(dirname "$0")/../.."
PG_DURABLE=1 scripts/with-postgresql bash -c \
  'SERVER_BENCH_DATABASE="$VORENTA_TEST_POSTGRESQL" exec bash scripts/benchmarks/server.sh'
