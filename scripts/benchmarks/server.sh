#!/usr/bin/env bash
# Sync server throughput and latency with wrk on loopback: GET and PUT /api/sync with a 200 KB
# document beside a do-nothing handler of the same server, at 1 and 64 connections; then
# sign-in throughput against what argon2id allows on this machine; then 200 and 1,000
# simulated devices on kept-alive connections with memory and descriptors over time, on the same
# backend as the rest. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/../.."
server=build/native/server/vorenta-server
calibrate=build/native/server/vorenta-server-calibrate
scratch=build/bench/server
seconds="${SERVER_BENCH_SECONDS:-5}"
rm -rf "$scratch"
mkdir -p "$scratch"

# SERVER_BENCH_DATABASE: another database for the server and the commit figure (a PostgreSQL URL).
database="${SERVER_BENCH_DATABASE:-sqlite:$scratch/bench.db}"
read -r hash_ms commit_ms < <("$calibrate" "$scratch/calibrate" 200000 "$database" |
  sed -E 's/.*=//' | paste -sd' ')

VORENTA_BENCH_ROUTES=1 VORENTA_LISTEN=127.0.0.1:0 VORENTA_DATABASE="$database" \
  "$server" > "$scratch/out.txt" 2> "$scratch/err.txt" &
pid=$!
# At the end the last server is gone already: under errexit a failing kill would fail the run.
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q listening "$scratch/out.txt" 2>/dev/null && break; sleep 0.05; done
base=$(sed -E 's/^listening on //' "$scratch/out.txt")

# A 200 KB document of the usual shape, and one account per wrk thread.
python3 - "$scratch/doc.json" <<'PY'
import json, sys
habits = [{"id": f"h{i}", "name": f"Привычка {i}", "icon": "💧", "color": "blue",
           "goal": {"type": "daily", "target": 1}} for i in range(20)]
entries, day = {}, 0
doc = {"version": 1, "habits": habits, "entries": entries, "settings": {"theme": "dark"}}
while len(json.dumps(doc, ensure_ascii=False).encode()) < 200_000:
    for h in habits:
        y, rest = divmod(day, 365)
        entries.setdefault(h["id"], {})[f"{2020 + y}-{rest // 28 % 12 + 1:02d}-{rest % 28 + 1:02d}"] = {"value": 1}
    day += 1
open(sys.argv[1], "w").write(json.dumps(doc, ensure_ascii=False))
PY
tokens=()
for i in 1 2 3 4; do
  tokens+=("$(curl -sf -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
    -d "{\"email\":\"bench$i@example.org\",\"password\":\"correct horse battery\"}" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["access"])')")
done
TOKENS=$(IFS=,; echo "${tokens[*]}")
export TOKENS DOC_FILE="$scratch/doc.json"
# Both GET routes then answer the same bytes: the stored copy, and the baseline's kept body.
python3 - "$DOC_FILE" "${tokens[0]}" "$base" <<'PY'
import sys, urllib.request
doc = open(sys.argv[1], "rb").read()
body = b'{"data":' + doc + b',"updatedAt":1}'
for path in ("/api/sync", "/bench/trivial"):
    req = urllib.request.Request(sys.argv[3] + path, body, method="PUT",
        headers={"Authorization": "Bearer " + sys.argv[2], "Content-Type": "application/json"})
    urllib.request.urlopen(req).read()
PY
# The stored copy's tag, for pulls of a device that holds it already (answered 304).
copy_tag=$(curl -sf -o /dev/null -D - "$base/api/sync" -H "Authorization: Bearer ${tokens[0]}" |
  tr -d '\r' | sed -nE 's/^[Ee][Tt][Aa][Gg]: //p')

# Runs wrk and prints: requests/s, p50 ms, p99 ms, max ms, stale pushes (409, which put.lua
# counts), every other answer that is not 2xx, and the 2xx answers per second.
measure() {
  local script=$1 target=$2 connections=$3 threads=$(( $3 < 4 ? $3 : 4 ))
  TARGET=$target IF_NONE_MATCH=${4:-} wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
    -s "server/bench/$script" "$base" > "$scratch/wrk.txt"
  python3 - "$scratch/wrk.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
def ms(value):
    # wrk prints latencies as 850.00us, 1.20ms, 2.01s or 1.02m; anything else is not a figure.
    found = re.match(r"([\d.]+)(us|ms|s|m)$", value)
    if not found:
        return float("nan")
    number, unit = found.groups()
    return float(number) * {"us": 0.001, "ms": 1, "s": 1000, "m": 60000}[unit]
rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
latency = re.search(r"Latency\s+(\S+)\s+(\S+)\s+(\S+)", text)
# Anchored to the start of the line: "99%" also ends a share like "87.99%" in the thread
# statistics, which once made this read the next word and print nan.
p50 = ms(re.search(r"^\s*50%\s+(\S+)", text, re.M).group(1))
p99 = ms(re.search(r"^\s*99%\s+(\S+)", text, re.M).group(1))
bad = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
stale = re.search(r"^Stale pushes \(409\): (\d+)", text, re.M)
stale = int(stale.group(1)) if stale else 0
refused = int(bad.group(1)) if bad else 0
requests = int(re.search(r"(\d+) requests in", text).group(1))
ok_rps = rps * (requests - refused) / requests if requests else 0
print(f"{rps:.0f} {p50:.2f} {p99:.2f} {ms(latency.group(3)):.2f} {stale} {refused - stale} "
      f"{ok_rps:.1f}")
PY
}

printf 'one argon2id hash (production cost): %.1f ms; one accepted 200 KB push (commit): %.2f ms; cores: %d\n' \
  "$hash_ms" "$commit_ms" "$(nproc)"
printf '%-22s %5s %10s %9s %9s %9s %9s %11s\n' handler conns 'req/s' 'p50 ms' 'p99 ms' 'max ms' \
  'stale 409' 'other non-2xx'
declare -A rps p99
for connections in 1 64; do
  for row in "trivial-get get.lua /bench/trivial" "sync-get get.lua /api/sync" \
             "sync-get-unchanged get.lua /api/sync $copy_tag" \
             "trivial-put put.lua /bench/trivial" "sync-put put.lua /api/sync"; do
    set -- $row
    read -r r p50 p max stale bad _ < <(measure "$2" "$3" "$connections" "${4:-}")
    rps[$1.$connections]=$r
    p99[$1.$connections]=$p
    printf '%-22s %5d %10s %9s %9s %9s %9s %11s\n' "$1" "$connections" "$r" "$p50" "$p" "$max" \
      "$stale" "$bad"
  done
done
for connections in 1 64; do
  python3 - "$connections" "${rps[sync-get.$connections]}" "${rps[trivial-get.$connections]}" \
    "${p99[sync-put.$connections]}" "${p99[trivial-put.$connections]}" "$commit_ms" \
    "${rps[sync-get-unchanged.$connections]}" <<'PY'
import sys
c, get, tget, put99, tput99, commit, unchanged = sys.argv[1], *map(float, sys.argv[2:])
# At one connection every push is accepted; at 64 some are refused as stale (409).
what = "accepted push p99" if c == "1" else "push p99"
print(f"c={c}: sync GET / trivial GET throughput = {get / tget:.2f}, "
      f"unchanged (304) {unchanged / tget:.2f} (goal >= 0.5); "
      f"{what} {put99:.2f} ms vs 2 x trivial PUT p99 + commit = {2 * tput99 + commit:.2f} ms")
PY
done

export LOGIN_EMAIL=bench1@example.org LOGIN_PASSWORD="correct horse battery"
login_connections=$(( $(nproc) * 2 ))
# Only the sign-ins answered 200 count: one account from one address soon meets the sign-in
# throttle, whose quick 429s would otherwise pass for sign-ins.
read -r _ _ _ _ _ bad r < <(measure login.lua /api/auth/login "$login_connections")
python3 - "$r" "$(nproc)" "$hash_ms" "$bad" <<'PY'
import sys
rate, cores, hash_ms, bad = float(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
ceiling = cores / (hash_ms / 1000)
print(f"sign-in: {rate:.1f}/s signed in (refused {bad}); cores / hash time = {ceiling:.1f}/s; "
      f"ratio {rate / ceiling:.2f} (goal >= 0.8)")
PY

# Load: simulated devices, each on its own kept-alive connection, against a fresh server whose
# hashing is cheap so a thousand accounts register quickly, on a database of its own per run (a
# new SQLite file, or a new schema in the PostgreSQL database) so registrations never collide.
# SERVER_SOAK_SECONDS sets each run's length: make bench runs a short soak by default; 600 is
# the 10-minute one.
kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
soak="${SERVER_SOAK_SECONDS:-30}"
on_postgresql() { [[ "$database" == postgres://* || "$database" == postgresql://* ]]; }
# psql says nothing but errors: no notices about cascades or schemas not there yet.
export PGOPTIONS='-c client_min_messages=warning'
# Prints the URL of an empty database for the load run named $1.
fresh_database() {
  if on_postgresql; then
    psql -q -v ON_ERROR_STOP=1 "$database" \
      -c "DROP SCHEMA IF EXISTS $1 CASCADE" -c "CREATE SCHEMA $1" > /dev/null
    local separator='?'
    [[ "$database" == *\?* ]] && separator='&'
    echo "$database${separator}options=-csearch_path%3D$1"
  else
    rm -f "$scratch/$1.db"*
    echo "sqlite:$scratch/$1.db"
  fi
}
echo "load on $(sed -E 's/:.*//' <<< "$database"): each device pulls, then pushes a 3 KB document every 3 s (a pull every 5th round); $soak s per run"
for devices in 200 1000; do
  rm -f "$scratch/load-out.txt"
  load_database=$(fresh_database "load_$devices")
  # Every simulated device registers from this one address.
  VORENTA_PASSWORD_MEMORY_KIB=8 VORENTA_PASSWORD_PASSES=1 VORENTA_LISTEN=127.0.0.1:0 \
    VORENTA_REGISTRATIONS_PER_ADDRESS=100000 \
    VORENTA_DATABASE="$load_database" "$server" > "$scratch/load-out.txt" 2> /dev/null &
  pid=$!
  for _ in $(seq 100); do grep -q listening "$scratch/load-out.txt" 2>/dev/null && break; sleep 0.05; done
  load_base=$(sed -E 's/^listening on //' "$scratch/load-out.txt")
  build/native/server/vorenta-server-load "$load_base" "$devices" "$soak" "$pid" 3000
  kill $pid; wait $pid 2>/dev/null || true
  if on_postgresql; then psql -q "$database" -c "DROP SCHEMA load_$devices CASCADE" > /dev/null; fi
done
