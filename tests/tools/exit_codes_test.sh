#!/usr/bin/env bash
# The README's table of exit codes names the agent's own: every name with its number, no more
# and no fewer.
#   exit_codes_test.sh README ExitCodes.h
set -euo pipefail
readme=${1:?usage: exit_codes_test.sh README EXITCODES_H} header=${2:?usage: exit_codes_test.sh README EXITCODES_H}
told=$(sed -nE 's/^\| ([0-9]+) \| `(kExit[A-Za-z]+)` \|.*/\2=\1/p' "$readme" | sort)
named=$(sed -nE 's/^ *(kExit[A-Za-z]+) = ([0-9]+),.*/\1=\2/p' "$header" | sort)
[ -n "$named" ] || { echo "no exit codes found in $header"; exit 1; }
if [ "$told" != "$named" ]; then
  echo "the README's exit codes differ from $header:"
  diff <(printf '%s\n' "$told") <(printf '%s\n' "$named") || true
  exit 1
fi
