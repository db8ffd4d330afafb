#!/usr/bin/env bash
# The agent's bash completion: what it offers for typical command lines, and that the
# families, tasks, options and option words it offers are those the agent's --help lists, so
# a change to the command line that the completion misses fails here.
#   completion_test.sh COMPLETION_FILE AGENT
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: completion_test.sh COMPLETION_FILE AGENT" >&2; exit 2; }
completion=$(realpath "$1") agent=$(realpath "$2") here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: $completion does not source" >&2; exit 1; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The words offered for a command line whose last word is the one being completed, sorted.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _zeduduza_agent
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort -u | paste -sd' '
}

# ---- what a person gets: "typed so far|offered"; a line ending in a space completes an empty word.
work=$(mktemp -d "${TMPDIR:-/tmp}/zeduduza-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/saved"
touch "$work/friends.vcf" "$work/items.jsonl"
cd "$work" || exit 1
while IFS='|' read -r typed want; do
  [ -z "$typed" ] && continue
  read -ra words <<<"$typed"
  [[ $typed == *" " ]] && words+=("")
  got=$(offered "${words[@]}")
  [ "$got" = "$want" ] || fail "'$typed' offers '$got', not '$want'"
done <<'EOF'
zeduduza-agent pho|phonebook
zeduduza-agent |backup messages organiser phonebook restore serve
zeduduza-agent se|serve
zeduduza-agent serve -|--baud --data --help --listen --open --port --timeout-ms
zeduduza-agent serve --listen |
zeduduza-agent --port /dev/ttyACM0 serve --listen 127.0.0.1:0 --|--baud --data --help --listen --open --port --timeout-ms
zeduduza-agent -|--baud --data --help --port --timeout-ms --version
zeduduza-agent phonebook l|list load
zeduduza-agent phonebook |delete deleteall export import list load sync write
zeduduza-agent organiser m|modify
zeduduza-agent phonebook load --mem |all me sm
zeduduza-agent phonebook write --mem |me sm
zeduduza-agent phonebook delete --mem |me pc sm
zeduduza-agent organiser delete --mem |me pc
zeduduza-agent --port /dev/ttyACM0 phonebook load --mem s|sm
zeduduza-agent phonebook --port=/dev/ttyACM0 load --mem |all me sm
zeduduza-agent --data saved phonebook |delete deleteall export import list load sync write
zeduduza-agent phonebook load --mem = |all me sm
zeduduza-agent phonebook load --mem=a|--mem=all
zeduduza-agent phonebook load -|--baud --data --full-scan --help --mem --port --timeout-ms
zeduduza-agent phonebook load |--baud --data --full-scan --help --mem --port --timeout-ms
zeduduza-agent messages send --|--baud --data --help --index --mem --port --text --timeout-ms --to
zeduduza-agent messages send --to |
zeduduza-agent messages load --box |drafts inbox outbox
zeduduza-agent messages deleteall --box |drafts outbox
zeduduza-agent organiser load --kind t|todo
zeduduza-agent phonebook list --table |mirror mirror2 pc
zeduduza-agent phonebook list --sort |index name
zeduduza-agent messages list --sort |index name time
zeduduza-agent phonebook export --format |jsonl vcf
zeduduza-agent messages import --format |jsonl
zeduduza-agent messages export --format |jsonl txt
zeduduza-agent organiser import --format |ics jsonl
zeduduza-agent phonebook import |friends.vcf items.jsonl saved
zeduduza-agent phonebook export --table pc f|friends.vcf
zeduduza-agent organiser modify --kind memo --index 3 i|items.jsonl
zeduduza-agent backup |saved
zeduduza-agent --port /dev/ttyACM0 restore s|saved
zeduduza-agent --data |saved
zeduduza-agent --baud 1|115200 19200
zeduduza-agent --timeout-ms |
zeduduza-agent --port f|friends.vcf
EOF

# ---- the same words as the agent's --help (in an empty folder: no file names offered).
mkdir "$work/empty" && cd "$work/empty" || exit 1
# shellcheck source=tests/doc/agent-help.sh
source "$here/agent-help.sh"
minus() {  # the words of $1 that are not in $2
  local w out=()
  for w in $1; do [[ " $2 " == *" $w "* ]] || out+=("$w"); done
  echo "${out[*]}"
}

"$agent" --help >/dev/null || { echo "FAIL: $agent --help" >&2; exit 1; }
[ "$(offered zeduduza-agent -)" = "$(help_entries Options)" ] ||
  fail "the agent's options are '$(help_entries Options)', the completion offers '$(offered zeduduza-agent -)'"
families=$(help_entries Subcommands)
[ "$families" = "$(offered zeduduza-agent '')" ] ||
  fail "the agent's families are '$families', the completion offers '$(offered zeduduza-agent '')'"
# Given after the family, these are the agent's own options: no family lists them.
global="--port --data --baud --timeout-ms --help"
# A task that its help shows an option of the family's but refuses it: not offered.
refused="organiser modify --all"
for family in $families; do
  tasks=$(help_entries Subcommands "$family")
  [ "$tasks" = "$(offered zeduduza-agent "$family" '')" ] ||
    fail "$family does '$tasks', the completion offers '$(offered zeduduza-agent "$family" '')'"
  for task in "" $tasks; do
    line=(zeduduza-agent "$family" ${task:+"$task"})
    want=$(minus "$(help_entries Options "$family" ${task:+"$task"})" "--help")
    [[ "$family $task" == "${refused% *}" ]] && want=$(minus "$want" "${refused##* }")
    got=$(minus "$(offered "${line[@]}" --)" "$global")
    [ "$got" = "$want" ] || fail "'${line[*]} --help' lists '$want', the completion offers '$got'"
    for option in --mem --box --kind --table --format --sort; do
      [[ " $want " == *" $option "* ]] || continue
      named=$(help_words "$option" "$family" ${task:+"$task"})
      [ -n "$named" ] || { fail "'${line[*]} --help' names no words for $option"; continue; }
      got=$(offered "${line[@]}" "$option" '')
      [ "$got" = "$named" ] || fail "'${line[*]} $option' takes '$named', the completion offers '$got'"
    done
  done
done

[ $failures -eq 0 ] || { echo "$failures completion check(s) failed" >&2; exit 1; }
echo "the completion offers the agent's families, tasks, options and words"
