#!/usr/bin/env bash
# Sets up, builds and runs every test suite; fails when any test fails. Then
# builds a Release tree as well, where the optimiser raises warnings of its
# own, and runs its unit suites once (not the real-window ones).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${VALMORIN_BUILD_DIR:-build}
tests/rebuild/nothing_to_rebuild.sh "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
if [ -d tests/ui ] && [ -f package.json ]; then
  npm test
fi

# The Release tree: the launcher, the tools and the test programs, every
# warning an error. Without the test hook it has no real-window tests; the
# command-line modes beside an open launcher (a virtual screen) and the
# configure checks ran in the tree above.
release_dir=${VALMORIN_RELEASE_BUILD_DIR:-build-release-check}
cmake -S . -B "$release_dir" -DCMAKE_BUILD_TYPE=Release -DVALMORIN_DEV_KEY=ON -DVALMORIN_WERROR=ON \
  -DVALMORIN_TEST_HOOKS=OFF >/dev/null
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  cmake --build "$release_dir"
else
  cmake --build "$release_dir" -j"$(nproc)"
fi
ctest --test-dir "$release_dir" --output-on-failure -j"$(nproc)" \
  -E '^(CommandLineModes\.PassBesideAnOpenLauncher|build_.*)$'
