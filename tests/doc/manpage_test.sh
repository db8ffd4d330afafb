#!/usr/bin/env bash
# The manual pages against the programs: each page names the version the program says, and
# every family, task and option the agent's --help lists (every option of the emulator's), so
# an option added to a program and not to its page fails here.
#   manpage_test.sh DOC_DIR AGENT EMULATOR
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: manpage_test.sh DOC_DIR AGENT EMULATOR" >&2; exit 2; }
doc=$1 agent=$2 emulator=$3 here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/doc/agent-help.sh
source "$here/agent-help.sh"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A page's text as it reads, without the roff escapes for a minus sign and for fonts.
page_text() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\e/\\/g' "$1"; }
# Whether a page names WORD as a word of its own ("--all" is not in "--all-x").
names() { grep -qE -- "(^|[^[:alnum:]-])${2//./\\.}([^[:alnum:]-]|$)" <<<"$1"; }

for program in "$agent" "$emulator"; do
  name=$(basename "$program")
  page="$doc/$name.1"
  [ -f "$page" ] || { fail "no page $page"; continue; }
  version=$("$program" --version | awk '{ print $NF }')
  if [ -z "$version" ]; then fail "$name --version says no version"; continue; fi
  head=$(grep -m1 '^\.TH' "$page")
  [[ $head == ".TH $(tr '[:lower:]' '[:upper:]' <<<"$name") 1 "* ]] || fail "$page: its .TH names no section 1 page of $name: $head"
  [[ $head == *"\"ZeduDuza $version\""* ]] || fail "$page: .TH says '$head', the program is version $version"
done

text=$(page_text "$doc/zeduduza-agent.1")
families=$(help_entries Subcommands)
for family in $families; do
  names "$text" "$family" || fail "zeduduza-agent.1 does not name the family $family"
  for task in "" $(help_entries Subcommands "$family"); do
    [ -n "$task" ] && { names "$text" "$task" || fail "zeduduza-agent.1 does not name the task $family $task"; }
    for option in $(help_entries Options "$family" ${task:+"$task"}); do
      names "$text" "$option" || fail "zeduduza-agent.1 does not name $option ($family${task:+ $task} --help lists it)"
    done
  done
done
for option in $(help_entries Options); do
  names "$text" "$option" || fail "zeduduza-agent.1 does not name $option (--help lists it)"
done

text=$(page_text "$doc/zeduduza-emulator.1")
options=$("$emulator" --help | grep -oE '^ +--[a-z-]+' | tr -d ' ' | sort -u)
[ -n "$options" ] || fail "zeduduza-emulator --help lists no options"
for option in $options; do
  names "$text" "$option" || fail "zeduduza-emulator.1 does not name $option (--help lists it)"
done

[ $failures -eq 0 ] || { echo "$failures manual page check(s) failed" >&2; exit 1; }
echo "the manual pages name every family, task and option the programs' --help lists"
