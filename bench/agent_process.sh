#!/usr/bin/env bash
# Whole-program figures, each beside its floor and its goal, in one run:
#  - a LOAD of each family by the agent process (start-up included) beside a raw replay of
#    the commands it sent, on the same pty: on a link paced like a real handset (3 ms before
#    each reply), where the phonebook's few contacts lie in many locations, and on the bare
#    emulator; then the same again after 300 LOADs of the handset;
#  - the start-up alone, after a run that ended cleanly;
#  - `list` of 10,000 PC rows of each family beside sqlite3 reading the same table;
#  - `zeduduza-agent --version` beside `sqlite3 --version`: what starting the program costs.
# A figure with a goal is printed with it and "met" or "NOT MET"; the exit status is 0 either way.
#   bench/agent_process.sh BUILD_DIR     (scripts/bench runs it)
set -euo pipefail
bin="$1/bin"
work=$(mktemp -d /tmp/zeduduza-bench.XXXXXX)
emulators=()
trap 'for e in "${emulators[@]}"; do kill "$e" 2>/dev/null; wait "$e" 2>/dev/null || true; done; rm -rf "$work"' EXIT
export ZEDUDUZA_DATA="$work/data"
fixtures="$(cd "$(dirname "$0")/.." && pwd)/tools/emulator/fixtures"
# One long-record handset with every family well filled: 1,000 contacts in the handset
# memory, the message memories full (ME 200, SIM 50), the organiser's 260 slots half used.
# The paced link's handset is the same but for its phonebook: 50 contacts spread over 1,000
# locations of the handset memory, and a SIM of 250 locations with 2 used.
python3 - "$fixtures/sample-long.json" "$work/handset.json" "$work/sparse.json" "$work/pc.jsonl" <<'PY'
import copy, json, sys
handset = json.load(open(sys.argv[1]))
def contact(k):
    return {"location": k, "index": k, "name": "Contact %d" % k, "numbers": [{"number": "0301%06d" % k, "type": 0}]}
sparse = copy.deepcopy(handset["phonebook"])
handset["phonebook"]["me"].update(slots=1000, contacts=[contact(k) for k in range(1, 1001)])
sparse["me"].update(slots=1000, contacts=[contact(k) for k in range(7, 1001, 20)])
sparse["sm"].update(slots=250, contacts=[dict(c, location=l) for c, l in zip(sparse["sm"]["contacts"], (17, 203))])
def fill(samples, count):
    return [dict(samples[k % len(samples)]) for k in range(count)]
me, sm = handset["messages"]["me"], handset["messages"]["sm"]
me.update(inbox=fill(me["inbox"], 120), drafts=fill(me["drafts"], 30), sent=fill(me["sent"], 50))
sm.update(inbox=fill(sm["inbox"], 40), sent=fill(sm["sent"], 10))
for kind, slots in (("schedule", 200), ("countdown", 30), ("todo", 20), ("memo", 10)):
    samples = handset["organiser"][kind]
    handset["organiser"][kind] = [dict(samples[k % len(samples)], slot=s) for k, s in enumerate(range(0, slots, 2))]
json.dump(handset, open(sys.argv[2], "w"))
json.dump(dict(handset, phonebook=sparse), open(sys.argv[3], "w"))
with open(sys.argv[4], "w") as f:
    for k in range(1, 10001):
        f.write(json.dumps({"m_strName": "Row %d" % k, "m_strNumber1": "0401%06d" % k, "m_strEmail1": "r%d@example.org" % k}) + "\n")
PY
"$bin/zeduduza-emulator" --fixture "$work/handset.json" --link "$work/tty" >"$work/emulator.log" 2>&1 &
emulators+=($!)
"$bin/zeduduza-emulator" --fixture "$work/sparse.json" --link "$work/paced" --delay 3 >"$work/paced.log" 2>&1 &
emulators+=($!)
for _ in $(seq 100); do [ -e "$work/tty" ] && [ -e "$work/paced" ] && break; sleep 0.05; done

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The whole agent's LOAD of each family, start-up included, beside a raw replay of the
# commands that run sent (its trace), on the same pty. Alternating pairs, so that a moment of
# load elsewhere falls on both; each process started with posix_spawn and timed to its reaping
# by a blocking waitpid (a wait that polls would round short runs up); the median of 15 pairs
# after one more. Then 300 LOADs of the handset, and every figure again.
python3 - "$bin" "$work" "${ZDZ_BENCH_PAIRS:-15}" <<'PY'
import os, statistics, sys, time
bin, work, pairs = sys.argv[1], sys.argv[2], max(15, int(sys.argv[3]))
agent_bin = os.path.join(bin, "zeduduza-agent")
def run(argv, out=os.devnull, env=None):
    t0 = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env or os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
                                       (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status = os.waitpid(pid, 0)
    return (time.perf_counter_ns() - t0) / 1e6, os.waitstatus_to_exitcode(status)
LOADS = (("phonebook", ["load", "--mem", "all"], "50 contacts in 1,000 locations (ME), 2 in 250 (SIM)", "paced"),
         ("messages", ["load", "--mem", "all"], "250 messages (ME 200 + SIM 50)", "paced"),
         ("organiser", ["load"], "every kind (260 long-record slots)", "paced"),
         ("phonebook", ["load", "--mem", "me"], "1,000 contacts (ME)", "tty"),
         ("messages", ["load", "--mem", "all"], "250 messages (ME 200 + SIM 50)", "tty"),
         ("organiser", ["load"], "every kind (260 long-record slots)", "tty"))
def measure(family, args, link):
    tty = os.path.join(work, link)
    agent = [agent_bin, "--port", tty, family] + args
    trace = os.path.join(work, "trace.%s.%s" % (link, family))
    if os.path.exists(trace): os.unlink(trace)
    if run(agent, env=dict(os.environ, ZEDUDUZA_TRACE=trace))[1] != 0: sys.exit(f"the agent's {family} load failed")
    commands = sum(1 for line in open(trace) if line.startswith("> "))
    replay = [os.path.join(bin, "raw_replay"), tty, trace]
    a, r = [], []
    for k in range(pairs + 1):
        ta, code = run(agent)
        if code != 0: sys.exit(f"the agent's {family} load failed")
        tr, _ = run(replay)
        if k == 0: continue  # warm-up
        a.append(ta); r.append(tr)
    return statistics.median(a), statistics.median(r), commands
def verdict(ok): return "met" if ok else "NOT MET"
def report(when):
    figures = {}
    for family, args, what, link in LOADS:
        ma, mr, commands = measure(family, args, link)
        figures[(family, link)] = ma / mr
        if link == "paced":
            print(f"{when}, 3 ms a reply: agent {family} LOAD of {what}: {ma:.1f} ms; raw replay of its {commands} "
                  f"commands: {mr:.1f} ms; ratio {ma / mr:.3f}, goal <= 1.10: {verdict(ma / mr <= 1.10)}", flush=True)
        else:
            beyond, goal = ma - mr, 5 + 0.003 * commands
            print(f"{when}, bare emulator: agent {family} LOAD of {what}: {ma:.1f} ms; raw replay of its {commands} "
                  f"commands: {mr:.1f} ms; beyond it {beyond:.1f} ms, goal <= {goal:.1f} ms (5 ms + 3 us a command): "
                  f"{verdict(beyond <= goal)}", flush=True)
    return figures
before = report("now")
for k in range(300):
    family, args, _, _ = LOADS[3 + k % 3]
    if run([agent_bin, "--port", os.path.join(work, "tty"), family] + args)[1] != 0: sys.exit(f"LOAD {k} of the {family} failed")
data = os.path.join(work, "data")
logs = sorted((os.path.getsize(os.path.join(data, f)), f) for f in os.listdir(data) if f.endswith("-wal"))
print(f"after 300 LOADs the longest log is {logs[-1][1]}: {logs[-1][0] / 1024:.0f} KB" if logs else "after 300 LOADs no log is left")
after = report("after 300 LOADs")
for (family, link), ratio in after.items():
    change = ratio / before[(family, link)]
    print(f"after 300 LOADs, {family} on the {'paced link' if link == 'paced' else 'bare emulator'}: agent/replay "
          f"{ratio:.3f} against {before[(family, link)]:.3f} before: {change:.3f} of it, goal <= 1.03: {verdict(change <= 1.03)}")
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
print(f"zeduduza-agent --version: {ma:.2f} ms; sqlite3 --version: {ms:.2f} ms; ratio {ma / ms:.2f}, "
      f"goal <= 1.5: {'met' if ma / ms <= 1.5 else 'NOT MET'}")
PY
