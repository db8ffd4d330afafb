#!/usr/bin/env bash
# Runs the page's browser tests; what is missing to run them fails them, with the command
# that installs it (a fresh machine must not pass them by skipping).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "browser test: $1: run scripts/setup test (as root for the Debian packages)" >&2; exit 1; }
command -v node >/dev/null || fail "no node"
[ -x "${ZDZ_CHROMIUM:-/usr/bin/chromium}" ] || fail "no chromium at ${ZDZ_CHROMIUM:-/usr/bin/chromium}"
[ -f "$here/node_modules/playwright-core/package.json" ] || fail "tests/browser/node_modules is not installed"
# The installed driver is the one the lock file pins.
want=$(node -p "require('$here/package-lock.json').packages['node_modules/playwright-core'].version")
have=$(node -p "require('$here/node_modules/playwright-core/package.json').version")
[ "$want" = "$have" ] || fail "tests/browser/node_modules has playwright-core $have, the lock file pins $want"
exec node --test --test-reporter="$here/report.mjs" "$@"
