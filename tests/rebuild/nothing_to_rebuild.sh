#!/usr/bin/env bash
# A second configure and build of an unchanged tree must do nothing: a file
# generated at configure time and written anew with the same content
# recompiles whatever includes it. Configures the built folder again (its
# cached settings are kept) and builds it, and fails when that build compiled,
# linked or generated anything. A dry run (make -n) cannot tell: make learns
# the headers of the files it compiled last only at the start of the next real
# build. Run by scripts/test.sh after the first build, before the tests, so
# nothing else uses the folder meanwhile.
set -euo pipefail
build_dir=${1:?usage: nothing_to_rebuild.sh <built folder>}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

cmake -S "$source_dir" -B "$build_dir" >/dev/null
jobs=()
[ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && jobs=(-j"$(nproc)")
log=$(cmake --build "$build_dir" "${jobs[@]}" 2>&1)
# Every step of make or ninja starts with its progress ("[ 42%]", "[3/7]");
# a target that was up to date only says "Built target".
work=$(printf '%s\n' "$log" | grep -E '^\[ *[0-9]+(%|/[0-9]+)\] ' | grep -v '\] Built target ' || true)

if [ -n "$work" ]; then
  echo "nothing_to_rebuild: a second configure and build of the unchanged tree still did:" >&2
  printf '%s\n' "$work" >&2
  exit 1
fi
echo "nothing_to_rebuild: a second configure and build did nothing"
