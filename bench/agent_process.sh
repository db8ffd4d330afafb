#!/usr/bin/env bash
# Whole-program figures, each beside its floor, in one run:
#  - a phonebook LOAD of 1,000 contacts by the agent process (start-up included) beside a raw
#    replay of the commands it sent, on the same pty;
#  - the start-up alone, after a run that ended cleanly;
#  - `phonebook list` of 10,000 PC rows beside sqlite3 reading the same table.
#   bench/agent_process.sh BUILD_DIR     (scripts/bench runs it)
set -euo pipefail
bin="$1/bin"
work=$(mktemp -d /tmp/zeduduza-bench.XXXXXX)
trap 'kill $emulator 2>/dev/null; wait $emulator 2>/dev/null || true; rm -rf "$work"' EXIT
export ZEDUDUZA_DATA="$work/data"
python3 - "$work/handset.json" "$work/pc.jsonl" <<'PY'
import json, sys
contacts = [{"location": k, "index": k, "name": "Contact %d" % k,
             "numbers": [{"number": "0301%06d" % k, "type": 0}]} for k in range(1, 1001)]
json.dump({"model": "TX-100", "serial": "350000000000099",
           "phonebook": {"me": {"slots": 1000, "contacts": contacts}, "sm": {"slots": 1}}}, open(sys.argv[1], "w"))
with open(sys.argv[2], "w") as f:
    for k in range(1, 10001):
        f.write(json.dumps({"m_strName": "Row %d" % k, "m_strNumber1": "0401%06d" % k, "m_strEmail1": "r%d@example.org" % k}) + "\n")
PY
"$bin/zeduduza-emulator" --fixture "$work/handset.json" --link "$work/tty" >"$work/emulator.log" 2>&1 &
emulator=$!
for _ in $(seq 100); do [ -e "$work/tty" ] && break; sleep 0.05; done

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ZEDUDUZA_TRACE="$work/trace" "$bin/zeduduza-agent" --port "$work/tty" phonebook load --mem me >/dev/null 2>&1
agent=$(for _ in 1 2 3 4 5; do
  t0=$(now); "$bin/zeduduza-agent" --port "$work/tty" phonebook load --mem me >/dev/null 2>&1; t1=$(now)
  echo "scale=1; ($t1 - $t0) / 1000000" | bc; done | median)
raw=$(for _ in 1 2 3 4 5; do "$bin/raw_replay" "$work/tty" "$work/trace"; done | median)
echo "agent LOAD of 1,000 contacts, start-up included: ${agent} ms; raw replay of its $(grep -c '^> ' "$work/trace") commands: ${raw} ms; ratio $(echo "scale=2; $agent / $raw" | bc)"

start=$(for _ in $(seq 11); do
  t0=$(now); "$bin/zeduduza-agent" --port "$work/tty" phonebook >/dev/null 2>&1; t1=$(now)
  echo "scale=1; ($t1 - $t0) / 1000000" | bc; done | median)
echo "agent start-up alone (identification, PC-sync mode; the last run ended cleanly): ${start} ms"

"$bin/zeduduza-agent" phonebook import "$work/pc.jsonl" >/dev/null
list=$(for _ in 1 2 3 4 5; do
  t0=$(now); "$bin/zeduduza-agent" phonebook list --table pc >/dev/null; t1=$(now)
  echo "scale=1; ($t1 - $t0) / 1000000" | bc; done | median)
sql=$(for _ in 1 2 3 4 5; do
  t0=$(now); sqlite3 "$ZEDUDUZA_DATA/pim.db" 'SELECT * FROM Phonebook' >/dev/null; t1=$(now)
  echo "scale=1; ($t1 - $t0) / 1000000" | bc; done | median)
echo "phonebook list of 10,000 rows: ${list} ms; sqlite3 SELECT * of the same table: ${sql} ms; ratio $(echo "scale=2; $list / $sql" | bc)"
