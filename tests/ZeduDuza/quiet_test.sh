#!/usr/bin/env bash
# The library and its components write nothing to standard output or standard error: what they
# have to say is returned, or handed to a function the program names. Comments are not read.
#   quiet_test.sh DIR...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: quiet_test.sh DIR..."; exit 2; }
# The standard streams by name, the calls that write to them without naming one, and writes
# to descriptors 1 and 2. Texts in quotes (SQL's printf) and comments are not read.
pattern='\b(stdout|stderr|STDOUT_FILENO|STDERR_FILENO)\b|std::(w?cout|w?cerr|w?clog)\b|(^|[^A-Za-z0-9_])(printf|vprintf|wprintf|vwprintf|puts|putchar|putwchar|perror)[[:space:]]*\(|(^|[^A-Za-z0-9_])write[[:space:]]*\([[:space:]]*[12][[:space:]]*,'
# The one exception: the trace goes to standard error when the person asks for it
# (ZEDUDUZA_TRACE=-).
allowed='conmgr/src/ConMgr.cpp:[0-9]+:[[:space:]]*(m_file = stderr;|if \(m_file && m_file != stderr\) std::fclose\(m_file\);)$'
bad=0
while IFS= read -r hit; do
  [[ $hit =~ $allowed ]] && continue
  echo "writes to a standard stream: $hit"
  bad=1
done < <(grep -rnH --include='*.h' --include='*.cpp' '' "$@" |
  sed -E "s/'([^'\\\\]|\\\\.)'/''/g; s/\"([^\"\\\\]|\\\\.)*\"/\"\"/g; s#//.*##" | grep -E "$pattern" || true)
exit $bad
