#!/usr/bin/env bash
# The tests that take another user's identity, run as from a clone in a home
# folder that only its owner enters (mode 700, as Debian makes every home
# folder): their outcome must be the one they have here. In a mount namespace
# of its own, the folder that holds the source tree is hidden behind an empty
# one of mode 700, into which the source tree (and the build tree, when it
# lies in the same folder) is put back at the same path; nothing changes
# outside that namespace.
#
# usage: another_users_tests_behind_an_owner_only_folder.sh <source dir> <build dir> <runner>
#          <test program> <gtest filter> [<test program> <gtest filter>]...
# The runner (scripts/isolated_network.sh) is put before each test program.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  shift
  source_dir=$1 build_dir=$2
  shift 2
  hidden=$(dirname "$source_dir")
  # A temporary folder that stays open to other users (the clone may lie in
  # the usual one): the tests copy the programs there for the other user.
  for temp in "${TMPDIR:-/tmp}" /tmp /var/tmp /dev/shm; do
    temp=$(realpath "$temp")
    case $temp/ in
      "$hidden"/*) ;;
      *) [ -d "$temp" ] && break ;;
    esac
  done
  export TMPDIR=$temp
  view=$(mktemp -d)
  mount --rbind "$hidden" "$view"
  mount -t tmpfs -o mode=0700 valmorin-owner-only "$hidden"
  trees=("$source_dir")
  case $build_dir in
    "$source_dir"/*) ;;
    "$hidden"/*) trees+=("$build_dir") ;;
  esac
  for tree in "${trees[@]}"; do
    relative=${tree#"$hidden"/}
    # Only the hidden folder itself is closed to other users.
    mkdir -p -m 0755 "$hidden/$relative"
    mount --rbind "$view/$relative" "$hidden/$relative"
  done
  umount -l "$view"
  rmdir "$view"
  exec "$@"
fi

[ $# -ge 5 ] || { echo "usage: $0 <source dir> <build dir> <runner> (<test program> <gtest filter>)..." >&2; exit 2; }
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
runner=$3
shift 3
if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: the tests that take another user's identity run as root only"
  exit 77
fi
if [ "$(dirname "$source_dir")" = / ]; then
  echo "SKIPPED: the source tree lies at the top of the file system, in no folder that could be closed"
  exit 77
fi
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "SKIPPED: no mount namespace could be made"
  exit 77
fi

# "OK <test>", "SKIPPED <test>" or "FAILED <test>" for each test, sorted.
outcomes() {
  sed -n -E 's/^\[ +(OK|SKIPPED|FAILED) +\] ([A-Za-z0-9_.\/]+).*/\1 \2/p' | sort -u
}

status=0
while [ $# -ge 2 ]; do
  program=$1 filter=$2
  shift 2
  readable=$("$runner" "$program" --gtest_filter="$filter" 2>&1) || true
  owner_only=$(unshare -m --propagation private -- "$0" --inside "$source_dir" "$build_dir" \
    "$runner" "$program" --gtest_filter="$filter" 2>&1) || true
  expected=$(outcomes <<<"$readable")
  got=$(outcomes <<<"$owner_only")
  if [ -z "$expected" ] || grep -q '^FAILED' <<<"$expected"; then
    echo "$program --gtest_filter=$filter: a test fails, or none runs, even from where the clone lies:"
    echo "$readable"
    status=1
  elif ! grep -q '^OK' <<<"$expected"; then
    echo "$program --gtest_filter=$filter: every test skips here, so nothing is shown:"
    echo "$readable"
    status=1
  elif [ "$got" != "$expected" ]; then
    echo "$program --gtest_filter=$filter: from behind a folder of mode 700 they end otherwise."
    echo "--- here:"
    echo "$expected"
    echo "--- behind a folder of mode 700:"
    echo "$owner_only"
    status=1
  else
    echo "$program --gtest_filter=$filter: as here:"
    echo "$got"
  fi
done
exit "$status"
