#!/usr/bin/env bash
# The library's includes run one way: app/ over the families, each family over db/, link/ and
# record/, db/ over link/ and record/; no family includes another, nothing includes app/ but
# app/ itself. The components (framework/, rowset/, ...) and platform/ are below them all.
#   layers_test.sh LIBRARY_DIR
set -euo pipefail
lib=${1:?usage: layers_test.sh LIBRARY_DIR}
# Folder -> the library folders it may include besides itself.
declare -A may=(
  [app]="phonebook messages organiser db link record res platform"
  [phonebook]="db link record res platform"
  [messages]="db link record res platform"
  [organiser]="db link record res platform"
  [db]="link record platform"
  [link]="record platform"
  [record]="platform"
  [res]=""
  [platform]=""
)
bad=0
while IFS= read -r line; do
  file=${line%%:*}
  from=$(basename "$(dirname "$file")")
  to=$(sed -E 's/.*#include ["<](zeduduza\/)?([a-z]+)\/.*/\2/' <<<"${line#*:}")
  [ -d "$lib/$to" ] || continue  # a component's folder
  [ "$from" = "$to" ] && continue
  [ -n "${may[$from]+set}" ] || { echo "unknown folder $from ($file)"; bad=1; continue; }
  case " ${may[$from]} " in
    *" $to "*) ;;
    *) echo "against the direction: ${file#"$lib"/} includes $to/"; bad=1 ;;
  esac
done < <(grep -rHE '^#include ("|<zeduduza/)[a-z]+/' "$lib" --include='*.h' --include='*.cpp')
# The application's header names the families' records and sessions without including them.
if grep -E '^#include ("|<zeduduza/)(phonebook|messages|organiser)/' "$lib/app/BaseApp.h"; then
  echo "app/BaseApp.h includes a family header"; bad=1
fi
exit $bad
