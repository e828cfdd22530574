#!/usr/bin/env bash
# scripts/demo.sh and scripts/setup.sh reconfigure their folder as a test
# build (test hook, loopback account service, development key). Given an
# operator's build folder (an update key, no hook) both refuse it before
# anything else and leave it as it was; the demo also refuses a folder without
# the hook. A `cmake` placed first on PATH runs every configure but refuses
# and records every build, so nothing here compiles: the demo, given its own
# kind of folder, must get as far as building exactly what it runs.
# Usage: demo_and_setup_leave_an_operator_build_alone.sh <source folder> <scratch folder> <a public key>
set -euo pipefail
source_dir=$1 scratch=$2 public_key=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/bin"
real_cmake=$(command -v cmake)
builds=$scratch/builds.log
cat >"$scratch/bin/cmake" <<SHIM
#!/bin/sh
if [ "\$1" = --build ]; then echo "\$*" >>"$builds"; exit 3; fi
exec "$real_cmake" "\$@"
SHIM
chmod +x "$scratch/bin/cmake"
: >"$builds"

configure() {
  local folder=$1
  shift
  "$real_cmake" -S "$source_dir" -B "$folder" "$@" >"$folder.log" 2>&1 || fail "the configure of $folder failed: $(tail -20 "$folder.log")"
}

# What a refusal must leave: the cache's bytes and the folder's list of names.
snapshot() { sha256sum "$1/CMakeCache.txt"; find "$1" | sort; }

# run <script> <folder>: its exit code, standard error in $errors.
run() {
  local status=0
  errors=$(PATH="$scratch/bin:$PATH" VALMORIN_BUILD_DIR=$2 CMAKE_BUILD_PARALLEL_LEVEL=2 "$source_dir/scripts/$1" 2>&1 >/dev/null) ||
    status=$?
  return "$status"
}

expect_refusal() {
  local script=$1 folder=$2 sentence=$3 before
  before=$(snapshot "$folder")
  run "$script" "$folder" && fail "$script accepted $folder"
  grep -qxF "$sentence" <<<"$errors" || fail "$script did not say \"$sentence\" of $folder: $errors"
  [ "$(snapshot "$folder")" = "$before" ] || fail "$script changed $folder before refusing it"
  [ ! -s "$builds" ] || fail "$script built before refusing $folder: $(cat "$builds")"
}

operator=$scratch/operator
configure "$operator" -DVALMORIN_UPDATE_PUBLIC_KEY="$public_key"
expect_refusal setup.sh "$operator" \
  "setup: $operator trusts an operator key and has no test hook: it is left as it is, as setup.sh would give it the test hook and the loopback account service; build it with cmake --build $operator, or name another folder with VALMORIN_BUILD_DIR"
demo_refusal="is not a demo and test build (it trusts an operator key, or has no test hook), so the demo leaves it as it is; run scripts/demo.sh without VALMORIN_BUILD_DIR (it builds in build/), or name a new folder"
expect_refusal demo.sh "$operator" "demo: $operator $demo_refusal"

# A development build without the hook (a release check): the demo refuses it;
# setup.sh may make it a test build, and then the demo takes it.
plain=$scratch/plain
configure "$plain" -DVALMORIN_DEV_KEY=ON
expect_refusal demo.sh "$plain" "demo: $plain $demo_refusal"
run setup.sh "$plain" && fail "setup.sh passed although its build was refused"
grep -qx -- "--build $plain" "$builds" || fail "setup.sh did not build all of $plain: $(cat "$builds") $errors"
grep -qx 'VALMORIN_TEST_HOOKS:BOOL=ON' "$plain/CMakeCache.txt" || fail "setup.sh did not give $plain the test hook"
: >"$builds"
run demo.sh "$plain" && fail "the demo passed although its build was refused"
grep -qx -- "--build $plain --target valmorin-launcher --target valmorin-publish --target valmorin-demo-account" \
  "$builds" || fail "the demo did not build just what it runs: $(cat "$builds") $errors"
[ "$(wc -l <"$builds")" -eq 1 ] || fail "the demo built more than once: $(cat "$builds")"

rm -rf "$scratch"
echo "PASS: the demo and setup.sh leave an operator's build folder as it was, and the demo builds only what it runs"
