#!/usr/bin/env bash
# Whole-program figures, each beside its floor, in one run:
#  - a LOAD of each family by the agent process (start-up included) beside a raw replay of
#    the commands it sent, on the same pty;
#  - the start-up alone, after a run that ended cleanly;
#  - `list` of 10,000 PC rows of each family beside sqlite3 reading the same table;
#  - `zeduduza-agent --version` beside `sqlite3 --version`: what starting the program costs.
#   bench/agent_process.sh BUILD_DIR     (scripts/bench runs it)
set -euo pipefail
bin="$1/bin"
work=$(mktemp -d /tmp/zeduduza-bench.XXXXXX)
trap 'kill $emulator 2>/dev/null; wait $emulator 2>/dev/null || true; rm -rf "$work"' EXIT
export ZEDUDUZA_DATA="$work/data"
fixtures="$(cd "$(dirname "$0")/.." && pwd)/tools/emulator/fixtures"
# One long-record handset with every family well filled: 1,000 contacts in the handset
# memory, the message memories full (ME 200, SIM 50), the organiser's 260 slots half used.
python3 - "$fixtures/sample-long.json" "$work/handset.json" "$work/pc.jsonl" <<'PY'
import json, sys
handset = json.load(open(sys.argv[1]))
contacts = [{"location": k, "index": k, "name": "Contact %d" % k,
             "numbers": [{"number": "0301%06d" % k, "type": 0}]} for k in range(1, 1001)]
handset["phonebook"]["me"].update(slots=1000, contacts=contacts)
def fill(samples, count):
    return [dict(samples[k % len(samples)]) for k in range(count)]
me, sm = handset["messages"]["me"], handset["messages"]["sm"]
me.update(inbox=fill(me["inbox"], 120), drafts=fill(me["drafts"], 30), sent=fill(me["sent"], 50))
sm.update(inbox=fill(sm["inbox"], 40), sent=fill(sm["sent"], 10))
for kind, slots in (("schedule", 200), ("countdown", 30), ("todo", 20), ("memo", 10)):
    samples = handset["organiser"][kind]
    handset["organiser"][kind] = [dict(samples[k % len(samples)], slot=s) for k, s in enumerate(range(0, slots, 2))]
json.dump(handset, open(sys.argv[2], "w"))
with open(sys.argv[3], "w") as f:
    for k in range(1, 10001):
        f.write(json.dumps({"m_strName": "Row %d" % k, "m_strNumber1": "0401%06d" % k, "m_strEmail1": "r%d@example.org" % k}) + "\n")
PY
"$bin/zeduduza-emulator" --fixture "$work/handset.json" --link "$work/tty" >"$work/emulator.log" 2>&1 &
emulator=$!
for _ in $(seq 100); do [ -e "$work/tty" ] && break; sleep 0.05; done

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The whole agent's LOAD of each family, start-up included, beside a raw replay of the
# commands that run sent (its trace), on the same pty. Many runs, the two taking turns (a
# moment of load elsewhere falls on both), each timed from spawn to exit; the replay's own
# figure for its command loop alone (no process start, no open) is shown beside it.
python3 - "$bin" "$work" <<'PY'
import os, statistics, subprocess, sys, time
bin, work = sys.argv[1], sys.argv[2]
tty = os.path.join(work, "tty")
def spawn(argv, env=None):
    t0 = time.perf_counter_ns()
    r = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return (time.perf_counter_ns() - t0) / 1e6, r
for family, args, what in (("phonebook", ["load", "--mem", "me"], "1,000 contacts (ME)"),
                           ("messages", ["load", "--mem", "all"], "250 messages (ME 200 + SIM 50)"),
                           ("organiser", ["load"], "every kind (260 long-record slots)")):
    agent = [os.path.join(bin, "zeduduza-agent"), "--port", tty, family] + args
    trace = os.path.join(work, "trace." + family)
    env = dict(os.environ, ZEDUDUZA_TRACE=trace)
    if spawn(agent, env)[1].returncode != 0: sys.exit(f"the agent's {family} load failed")
    replay = [os.path.join(bin, "raw_replay"), tty, trace]
    commands = sum(1 for line in open(trace) if line.startswith("> "))
    a, r, inner = [], [], []
    for k in range(23):
        ta, _ = spawn(agent)
        tr, out = spawn(replay)
        if k < 2: continue  # warm-up
        a.append(ta); r.append(tr); inner.append(float(out.stdout))
    ma, mr, mi = statistics.median(a), statistics.median(r), statistics.median(inner)
    print(f"agent {family} LOAD of {what}, start-up included: {ma:.1f} ms; raw replay of its {commands} commands: "
          f"{mr:.1f} ms ({mi:.1f} ms its command loop alone); ratio {ma / mr:.2f} ({ma / mi:.2f} of the loop alone)")
PY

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

# `list` of 10,000 PC rows of the messages and the organiser, each beside sqlite3 reading the
# same table (the phonebook's is above).
python3 - "$work/messages.jsonl" "$work/organiser.jsonl" <<'PY'
import json, sys
with open(sys.argv[1], "w") as f:
    for k in range(1, 10001):
        f.write(json.dumps({"m_eClass": k % 3, "m_strRecipient": ["+4930%06d" % k], "m_strCallback": "+4917%06d" % k,
                            "m_strText": "Message number %d, bis morgen!" % k,
                            "m_dtTime": "2007-03-%02dT08:%02d:00" % (k % 28 + 1, k % 60)}) + "\n")
with open(sys.argv[2], "w") as f:
    for k in range(1, 10001):
        f.write(json.dumps({"m_eClass": k % 6, "m_nKind": 0, "m_strText": "Item %d" % k,
                            "m_dtStart": "2007-03-%02dT08:30:00" % (k % 28 + 1), "m_dtEnd": "2007-03-%02dT09:30:00" % (k % 28 + 1)}) + "\n")
PY
for entry in messages:messages.db:Sms organiser:pim.db:Organiser; do
  IFS=: read -r family db table <<<"$entry"
  "$bin/zeduduza-agent" "$family" import "$work/$family.jsonl" >/dev/null 2>&1  # an inbox line keeps no destinations: told, no matter here
  list=$(for _ in 1 2 3 4 5; do
    t0=$(now); "$bin/zeduduza-agent" "$family" list --table pc >/dev/null; t1=$(now)
    echo "scale=1; ($t1 - $t0) / 1000000" | bc; done | median)
  sql=$(for _ in 1 2 3 4 5; do
    t0=$(now); sqlite3 "$ZEDUDUZA_DATA/$db" "SELECT * FROM $table" >/dev/null; t1=$(now)
    echo "scale=1; ($t1 - $t0) / 1000000" | bc; done | median)
  echo "$family list of 10,000 rows: ${list} ms; sqlite3 SELECT * of the same table: ${sql} ms; ratio $(echo "scale=2; $list / $sql" | bc)"
done

# Start-up alone: a few milliseconds each, so many runs, the two programs taking turns (a
# moment of load elsewhere falls on both), timed from spawn to exit with no shell between.
python3 - "$bin/zeduduza-agent" "$(command -v sqlite3)" <<'PY'
import os, statistics, sys, time
def run(program):
    t0 = time.perf_counter_ns()
    pid = os.posix_spawn(program, [program, "--version"], os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    os.waitpid(pid, 0)
    return (time.perf_counter_ns() - t0) / 1e6
agent, sqlite = sys.argv[1], sys.argv[2]
for _ in range(20): run(agent); run(sqlite)
a, s = [], []
for _ in range(400):
    a.append(run(agent)); s.append(run(sqlite))
ma, ms = statistics.median(a), statistics.median(s)
print(f"zeduduza-agent --version: {ma:.2f} ms; sqlite3 --version: {ms:.2f} ms; ratio {ma / ms:.2f}")
PY
