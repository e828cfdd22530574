#!/usr/bin/env bash
# A build trusts the operator's update key, or a development key only when
# the configure asks for one by name: a configure given no key, or an empty
# one (a key file that was not found), is refused with a sentence that says
# what to give, and makes no key. A configure given a key passes and makes
# none either, so the check can tell the refusal from a broken configure.
# Usage: configure_refuses_a_missing_key.sh <source folder> <scratch folder> <a public key>
set -euo pipefail
source_dir=$1 scratch=$2 public_key=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# CMake wraps a message over lines: compare with the white space run together.
configure() {
  local folder=$1
  shift
  local status=0
  cmake -S "$source_dir" -B "$folder" -G "Unix Makefiles" "$@" >"$folder.log" 2>&1 || status=$?
  flat=$(tr -s ' \n' '  ' <"$folder.log")
  return "$status"
}

expect_refusal() {
  local what=$1 sentence=$2
  shift 2
  rm -rf "$scratch/$what"
  configure "$scratch/$what" "$@" && fail "a configure with $what passed"
  grep -qF "$sentence" <<<"$flat" || fail "a configure with $what did not say \"$sentence\": $flat"
  grep -qF -- "-DVALMORIN_DEV_KEY=ON" <<<"$flat" || fail "a configure with $what did not name -DVALMORIN_DEV_KEY=ON"
  [ ! -e "$scratch/$what/dev-keys" ] || fail "a configure with $what made a development key"
}

mkdir -p "$scratch"
expect_refusal "an empty key" \
  "VALMORIN_UPDATE_PUBLIC_KEY is empty. Give it the update service's public key, the 44 characters of standard Base64 that \`valmorin-publish pubkey <key file>\` prints" \
  -DVALMORIN_UPDATE_PUBLIC_KEY=
expect_refusal "no key" \
  "This build is given no update public key. Give -DVALMORIN_UPDATE_PUBLIC_KEY= followed by the 44 characters of standard Base64"
# Refused at each configure of that folder until a key or the development option is given.
configure "$scratch/an empty key" && fail "a second configure of the refused folder passed"
grep -qF "VALMORIN_UPDATE_PUBLIC_KEY is empty." <<<"$flat" || fail "a second configure did not refuse: $flat"

rm -rf "$scratch/a key"
configure "$scratch/a key" -DVALMORIN_UPDATE_PUBLIC_KEY="$public_key" ||
  fail "a configure given a key failed: $(tail -20 "$scratch/a key.log")"
grep -qF "Update public key: $public_key" <<<"$flat" || fail "a configure given a key does not trust it: $flat"
[ ! -e "$scratch/a key/dev-keys" ] || fail "a configure given a key made a development key"

rm -rf "$scratch"
echo "PASS: a configure without a key, or with an empty one, is refused and says what to give"
