# shellcheck shell=bash
# What the agent's --help lists, read the way a person reads it; sourced by the tests here.
# Needs $agent, the agent's path.
: "${agent:?set agent to the agent program}"

# The first word of each entry of one section ("Options", "Subcommands") of a help text:
#   help_entries Options phonebook load
help_entries() {
  local section=$1
  shift
  "$agent" "$@" --help | awk -v s="$section:" '
    /^$/ { on = 0 }
    /^[A-Z][A-Za-z ]*:$/ { on = ($0 == s); next }
    on && /^  [^ ]/ { w = $1; sub(/^-h,/, "", w); print w }' | LC_ALL=C sort -u | paste -sd' '
}

# The words an option's help names, lower case and sorted: "ME, SM or ALL", "the kind of
# item: schedule, ... or memo", "mirror (default), mirror2 or pc".
#   help_words --mem phonebook load
help_words() {
  local option=$1
  shift
  "$agent" "$@" --help | awk -v o="$option" '
    want { sub(/^ +/, ""); print; exit }
    /^  [^ ]/ && ($1 == o) { if (length($0) > 30) { print substr($0, 31); exit } want = 1 }' |
    sed -E 's/\([^)]*\)//g; s/.*://; s/ (or|and) /,/g' | tr ',' '\n' | tr -d ' ' | tr '[:upper:]' '[:lower:]' |
    grep -E '^[a-z0-9]+$' | LC_ALL=C sort -u | paste -sd' '
}
