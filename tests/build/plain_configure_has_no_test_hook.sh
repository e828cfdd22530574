#!/usr/bin/env bash
# A build configured with every default is a release build: it has no
# real-window test hook, so VALMORIN_TEST_SCRIPT can make it run nothing.
# Configures a scratch folder with the defaults (and a development key, which
# a configure must ask for by name and which changes no compiled line of the
# window), looks at what it would compile, then compiles the one file that
# calls the hook and checks that its object calls nothing of the kind, while
# the same object of the tests' own build (configured with the hook) does, so
# the check itself can fail.
# Usage: plain_configure_has_no_test_hook.sh <source folder> <tests' build folder> <scratch folder> [compiler launcher]
set -euo pipefail
source_dir=$1 hooked_build=$2 scratch=$3 compiler_launcher=${4:-}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Only the compiler launcher is passed on besides (it changes no compiled line); the
# Makefile generator names the one object built below.
extra=(-DVALMORIN_DEV_KEY=ON)
if [ -n "$compiler_launcher" ]; then
  extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$compiler_launcher" -DCMAKE_C_COMPILER_LAUNCHER="$compiler_launcher")
fi
rm -rf "$scratch"
cmake -S "$source_dir" -B "$scratch" -G "Unix Makefiles" "${extra[@]}" >"$scratch.log" 2>&1 ||
  fail "the plain configure failed: $(tail -20 "$scratch.log")"

grep -qx 'VALMORIN_TEST_HOOKS:BOOL=OFF' "$scratch/CMakeCache.txt" || fail "the hook is not off by default"
commands=$scratch/compile_commands.json
[ -s "$commands" ] || fail "no compile commands in $scratch"
grep -q 'VALMORIN_TEST_HOOKS' "$commands" && fail "a file is compiled with the hook in a plain build"
grep -q 'test_hook\.cpp' "$commands" && fail "the hook's file is compiled in a plain build"
grep -q 'main_window_view\.cpp' "$commands" || fail "the window's file is not compiled (has it moved?)"

hook_call='valmorin::run_test_script_if_named'
object=src/shell/gtk/main_window_view.cpp.o
hooked_object=$hooked_build/CMakeFiles/valmorin_shell.dir/$object
[ -f "$hooked_object" ] || fail "no $hooked_object: build the tests' build first"
grep -qF "$hook_call" <<<"$(nm -C -u "$hooked_object")" ||
  fail "the tests' build does not call the hook from the window: this check no longer looks at the right place"

cmake --build "$scratch" --target "$object" >>"$scratch.log" 2>&1 ||
  fail "the window's file does not compile in a plain build: $(tail -20 "$scratch.log")"
plain_object=$scratch/CMakeFiles/valmorin_shell.dir/$object
[ -f "$plain_object" ] || fail "no $plain_object after compiling it"
grep -qF "$hook_call" <<<"$(nm -C -u "$plain_object")" && fail "a plain build calls the test hook"

rm -rf "$scratch" "$scratch.log"
echo "PASS: a plain configure builds no test hook"
