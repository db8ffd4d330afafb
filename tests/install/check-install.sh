#!/usr/bin/env bash
# Installs a build into a temporary prefix and uses it as an outside agent's author would:
# the installed programs run from the prefix, their manual pages render and the agent's bash
# completion completes, and the agent in this folder is built against the prefix twice
# (find_package and pkg-config), loads the phonebook from the installed emulator, and does a
# LOAD and a WRITE of each family.
#   check-install.sh BUILD_DIR VERSION LIBDIR FIXTURE CMAKE PKG_CONFIG CXX [FLAGS]
# FLAGS are added to the outside builds' compile and link lines (the sanitizers the build used).
set -euo pipefail
[ $# -ge 7 ] || { echo "usage: check-install.sh BUILD_DIR VERSION LIBDIR FIXTURE CMAKE PKG_CONFIG CXX [FLAGS]" >&2; exit 2; }
build=$1 version=$2 libdir=$3 fixture=$4 cmake=$5 pkgconfig=$6 cxx=$7 flags=${8:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zeduduza-install.XXXXXX")
emulator_pid=
cleanup() {
  if [ -n "$emulator_pid" ]; then kill "$emulator_pid" 2>/dev/null || true; wait "$emulator_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix="$work/prefix"

echo "== cmake --install $build --prefix $prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "install"; }

echo "== what is installed"
lib="$prefix/$libdir"
for f in "$lib/libZeduDuzaTarlo.so.$version" "$lib/libZeduDuzaTarlo.so.${version%%.*}" "$lib/libZeduDuzaTarlo.so" \
         "$prefix/include/zeduduza/app/BaseApp.h" "$prefix/include/zeduduza/framework/CString.h" \
         "$prefix/include/zeduduza/platform/VLComn.h" "$lib/cmake/ZeduDuza/ZeduDuzaConfig.cmake" \
         "$lib/cmake/ZeduDuza/ZeduDuzaConfigVersion.cmake" "$lib/pkgconfig/zeduduza.pc" \
         "$prefix/bin/zeduduza-agent" "$prefix/bin/zeduduza-emulator" \
         "$prefix/share/man/man1/zeduduza-agent.1" "$prefix/share/man/man1/zeduduza-emulator.1" \
         "$prefix/share/bash-completion/completions/zeduduza-agent"; do
  [ -e "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
# Nothing bare that another package's headers would collide with.
for d in "$prefix/include"/*; do
  [ "$(basename "$d")" = zeduduza ] || fail "include/ holds $(basename "$d") beside zeduduza/"
done

echo "== the installed agent runs from the prefix"
out=$(env -u LD_LIBRARY_PATH "$prefix/bin/zeduduza-agent" --version) || fail "installed zeduduza-agent --version"
[ "$out" = "zeduduza-agent $version" ] || fail "installed zeduduza-agent --version said '$out'"
# Only the prefix's libraries: no path into the build tree is left in it, and the library it
# links statically needs no path at all (one it loads is found relative to the program).
runpath=$(readelf -d "$prefix/bin/zeduduza-agent" | grep -E 'RUNPATH|RPATH' || true)
# shellcheck disable=SC2016  # $ORIGIN is matched as written, not expanded
case "$runpath" in
  *"$build"*) fail "the installed agent still looks into the build tree: $runpath" ;;
  '' | *'$ORIGIN/../'"$libdir"*) ;;
  *) fail "the installed agent has a library path outside the prefix: $runpath" ;;
esac
if readelf -d "$prefix/bin/zeduduza-agent" | grep -q 'NEEDED.*libzdz_'; then
  fail "the installed agent loads the components as libraries of their own"
fi

echo "== only the public headers, each compiling on its own from include/"
# The internals an outside agent never includes: the wire and the link, the column bindings,
# the tables' own helpers, the settings, the library's own scopes. None of them is installed...
internal=$(cd "$prefix/include" && find . -name '*.h' | sed 's|^\./||' |
           grep -E '^zeduduza/(link|res|settings)/|Wire\.h$|^zeduduza/db/(Binding|ItemUids)\.h$|^zeduduza/(phonebook/VCard|organiser/(ICal|OrgHandset)|record/TargetScope)\.h$' || true)
[ -z "$internal" ] || fail "internal headers installed:"$'\n'"$internal"
# ...nor does a public header need one: each builds with include/ alone on the path.
headers=$(cd "$prefix/include" && find zeduduza -name '*.h' | LC_ALL=C sort)
[ -n "$headers" ] || fail "no header installed under include/zeduduza"
for h in $headers; do
  # Quoted includes, the in-tree form, do not reach the others installed beside it.
  if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$prefix/include/$h"; then
    fail "$h includes a header as \"...\": the installed headers include each other as <zeduduza/...>"
  fi
  # shellcheck disable=SC2086  # the flags are words
  printf '#include <%s>\n' "$h" | "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror $flags -I"$prefix/include" -x c++ - \
    2>"$work/header.log" || { cat "$work/header.log" >&2; fail "$h does not compile on its own with -I<prefix>/include"; }
done

echo "== the installed manual pages"
# Each formatter there is (groff renders them for man; mandoc's lint is the stricter), every
# warning it has: a page that renders with any fails here.
renderers=()
command -v groff >/dev/null && renderers+=("groff -man -ww -z -Tutf8")
command -v mandoc >/dev/null && renderers+=("mandoc -T lint -W warning")
[ ${#renderers[@]} -gt 0 ] || echo "skipped: neither groff nor mandoc is installed to render the pages"
for page in "$prefix"/share/man/man1/zeduduza-agent.1 "$prefix"/share/man/man1/zeduduza-emulator.1; do
  for renderer in "${renderers[@]}"; do
    # shellcheck disable=SC2086  # the renderer's words
    warnings=$($renderer "$page" 2>&1) || fail "${renderer%% *} finds faults in ${page#"$prefix"/}:"$'\n'"$warnings"
    [ -z "$warnings" ] || fail "${renderer%% *} renders ${page#"$prefix"/} with warnings:"$'\n'"$warnings"
  done
done
# man finds them under the prefix by the programs' names.
if command -v man >/dev/null; then
  for name in zeduduza-agent zeduduza-emulator; do
    found=$(man -M "$prefix/share/man" -w "$name" 2>/dev/null) || fail "man does not find $name in $prefix/share/man"
    [ "$found" = "$prefix/share/man/man1/$name.1" ] || fail "man finds $name as $found"
  done
fi

echo "== the installed bash completion"
# Sourced inside a function, as bash-completion loads it on the first Tab.
completed=$(bash --norc --noprofile -c '
  load() { source "$1"; }
  load "$1" && complete -p zeduduza-agent >/dev/null || exit 1
  COMP_WORDS=(zeduduza-agent phonebook load --mem ""); COMP_CWORD=4
  _zeduduza_agent && echo "${COMPREPLY[*]}"' bash "$prefix/share/bash-completion/completions/zeduduza-agent") ||
  fail "the installed completion does not register for zeduduza-agent"
[ "$completed" = "me sm all" ] || fail "the installed completion offers '$completed' for phonebook load --mem"

echo "== outside agent, found with find_package(ZeduDuza)"
"$cmake" -S "$here" -B "$work/by-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/by-cmake.log" 2>&1 || { cat "$work/by-cmake.log" >&2; fail "configure with find_package"; }
"$cmake" --build "$work/by-cmake" >>"$work/by-cmake.log" 2>&1 || { cat "$work/by-cmake.log" >&2; fail "build with find_package"; }

# Nothing beyond include/ on an outside agent's path, whichever way it finds the library.
grep -q 'include/zeduduza' "$lib"/cmake/ZeduDuza/ZeduDuzaTargets*.cmake &&
  fail "the CMake package puts include/zeduduza on an outside agent's path"

echo "== outside agent, found with pkg-config"
export PKG_CONFIG_PATH="$lib/pkgconfig"
cflags=$("$pkgconfig" --cflags zeduduza)
case "$cflags" in *include/zeduduza*) fail "pkg-config puts include/zeduduza on an outside agent's path: $cflags" ;; esac
# shellcheck disable=SC2046,SC2086  # the flags are words
"$cxx" -std=c++20 $flags -o "$work/outside-agent-pc" "$here/OutsideAgent.cpp" \
  $("$pkgconfig" --cflags --libs zeduduza) -Wl,-rpath,"$("$pkgconfig" --variable=libdir zeduduza)" \
  2>"$work/by-pc.log" || { cat "$work/by-pc.log" >&2; fail "build with pkg-config"; }

echo "== the contacts the handset holds"
cat >"$work/names.cmake" <<'EOF'
file(READ "${FIXTURE}" json)
string(JSON count LENGTH "${json}" phonebook me contacts)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" phonebook me contacts ${i} name)
  message(NOTICE "${name}")
endforeach()
EOF
expected=$("$cmake" -DFIXTURE="$fixture" -P "$work/names.cmake" 2>&1 | LC_ALL=C sort)
count=$(printf '%s\n' "$expected" | grep -c .)
[ "$count" -gt 0 ] || fail "the fixture holds no handset-memory contacts"

echo "== installed emulator serving $(basename "$fixture")"
coproc EMULATOR { exec env -u LD_LIBRARY_PATH "$prefix/bin/zeduduza-emulator" --fixture "$fixture" --link "$work/tty" 2>"$work/emulator.err"; }
# shellcheck disable=SC2153  # set by coproc
emulator_pid=$EMULATOR_PID
# It prints the pty's path once the link is made.
IFS= read -r -t 30 -u "${EMULATOR[0]}" pty || { cat "$work/emulator.err" >&2; fail "the emulator did not start"; }
[ -e "$work/tty" ] || fail "the emulator printed $pty but made no link"

# Runs the outside agent on the emulator's handset: its output in $out, a failure told.
outside() {
  local status=0
  out=$(env -u LD_LIBRARY_PATH ZEDUDUZA_PORT="$work/tty" ZEDUDUZA_DATA="$work/data" "$@" 2>"$work/agent.err") || status=$?
  [ $status -eq 0 ] || { cat "$work/agent.err" >&2; fail "outside-agent ${*:2} exited $status"; }
  printf '%s\n' "$out"
}

for build_kind in find_package pkg-config; do
  agent="$work/by-cmake/outside-agent"
  [ "$build_kind" = pkg-config ] && agent="$work/outside-agent-pc"
  name="outside-agent ($build_kind)"
  echo "== $name phonebook /OP:LOAD /MEM:ME"
  rm -rf "$work/data"
  outside "$agent" phonebook /OP:LOAD /MEM:ME
  got=$(printf '%s\n' "$out" | sed -n 's/^entry //p' | LC_ALL=C sort)
  [ "$got" = "$expected" ] || fail "$name loaded other contacts; expected:"$'\n'"$expected"
  printf '%s\n' "$out" | grep -qx "loaded $count" || fail "$name did not report $count contacts"
done

# Each family's trusted LOAD and WRITE through the library's workflows: a WRITE puts one
# entry of its own into the PC table and onto the handset, and the LOAD after it reads it back.
agent="$work/by-cmake/outside-agent"
for run in "phonebook /MEM:ME|Outside Agent" "messages /MEM:ME|from an outside agent" "organiser|from an outside agent"; do
  IFS="|" read -r words entry <<<"$run"
  read -r family memory <<<"$words"
  echo "== outside-agent $family /OP:WRITE $memory"
  rm -rf "$work/data"
  # shellcheck disable=SC2086  # the memory switch is a word or none
  outside "$agent" "$family" /OP:WRITE $memory
  printf '%s\n' "$out" | grep -qx "wrote 1" || fail "outside-agent $family /OP:WRITE wrote other than 1 entry"
  # shellcheck disable=SC2086
  outside "$agent" "$family" /OP:LOAD $memory
  printf '%s\n' "$out" | grep -qx "entry $entry" || fail "outside-agent $family /OP:LOAD does not read back '$entry'"
done
# The installed agent's iCalendar module, loaded from beside it: the organiser the last LOAD
# left in the data directory, exported as a calendar.
echo "== the installed agent exports the organiser as iCalendar"
env -u LD_LIBRARY_PATH "$prefix/bin/zeduduza-agent" --data "$work/data" organiser export "$work/organiser.ics" 2>"$work/agent.err" ||
  { cat "$work/agent.err" >&2; fail "installed zeduduza-agent organiser export .ics"; }
grep -q '^BEGIN:VCALENDAR' "$work/organiser.ics" && grep -q 'from an outside agent' "$work/organiser.ics" ||
  fail "the installed agent's calendar lacks the item the outside agent wrote"
echo "== installed library works for outside agents both ways"
