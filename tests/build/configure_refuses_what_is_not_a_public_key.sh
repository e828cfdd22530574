#!/usr/bin/env bash
# VALMORIN_UPDATE_PUBLIC_KEY takes the 44 characters of Base64 that
# `valmorin-publish pubkey` prints. The signing key file given in its place
# ("$(cat signing.pem)") or any other value that is not such a key is refused
# with a sentence naming that command; the value is printed nowhere and is
# left in no file of the build folder (CMakeCache.txt included), and the
# configure makes no key.
# Usage: configure_refuses_what_is_not_a_public_key.sh <source folder> <scratch folder> <a public key>
set -euo pipefail
source_dir=$1 scratch=$2 public_key=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
folder=$scratch/build
log=$scratch/configure.log

# CMake wraps a message over lines: compare with the white space run together.
configure() {
  local status=0
  cmake -S "$source_dir" -B "$folder" -G "Unix Makefiles" "$@" >"$log" 2>&1 || status=$?
  flat=$(tr -s ' \n' '  ' <"$log")
  return "$status"
}

openssl genpkey -algorithm ed25519 -out "$scratch/signing.pem" 2>/dev/null
openssl pkey -in "$scratch/signing.pem" -pubout -out "$scratch/public.pem" 2>/dev/null
# The key's last symbol with a non-zero unused bit: no longer the text the
# launcher decodes.
untidy=${public_key:0:42}$(tr 'AEIMQUYcgkosw048' 'BFJNRVZdhlptx159' <<<"${public_key:42:1}")=

expect_refusal() {
  local what=$1 fault=$2 value=$3
  configure -DVALMORIN_UPDATE_PUBLIC_KEY="$value" && fail "a configure with $what passed"
  grep -qF "VALMORIN_UPDATE_PUBLIC_KEY $fault" <<<"$flat" || fail "a configure with $what did not say \"$fault\": $flat"
  grep -qF "The value is not shown, and it is removed from $folder/CMakeCache.txt. Give the public key, the 44 characters of standard Base64 that \`valmorin-publish pubkey <key file>\` prints" <<<"$flat" ||
    fail "a configure with $what did not name the command that prints the public key: $flat"
  # Not one line of the value, in the output or in any file of the folder.
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    ! grep -qF -- "$line" "$log" || fail "a configure with $what printed a line of it: $line"
    ! grep -rqF -- "$line" "$folder" || fail "a configure with $what left a line of it in $(grep -rlF -- "$line" "$folder")"
  done <<<"$value"
  ! grep -q "^VALMORIN_UPDATE_PUBLIC_KEY" "$folder/CMakeCache.txt" || fail "a configure with $what kept a key in the cache"
  [ ! -e "$folder/dev-keys" ] && [ ! -e "$folder/test-keys" ] || fail "a configure with $what made a key"
}

pem_fault='holds a PEM block ("-----BEGIN"), perhaps the signing key file itself, whose private key must stay secret.'
base64_fault='is not the standard Base64 text of a 32-byte Ed25519 public key.'
expect_refusal "the private key file" "$pem_fault" "$(cat "$scratch/signing.pem")"
expect_refusal "a PEM public key" "$pem_fault" "$(cat "$scratch/public.pem")"
expect_refusal "a key with a non-zero unused bit" "$base64_fault" "$untidy"
expect_refusal "a key with a symbol too many" "$base64_fault" "A$public_key"
expect_refusal "a key followed by a line break" "$base64_fault" "$public_key
"
expect_refusal "a key without its padding" "$base64_fault" "${public_key%=}"

# The refused value is gone: the next configure of the folder is given no key.
configure && fail "a configure after a refused key passed"
grep -qF "This build is given no update public key." <<<"$flat" || fail "the refused key stayed in the folder: $flat"

rm -rf "$scratch"
echo "PASS: a value that is not a public key is refused, shown nowhere and kept in no file"
