#!/usr/bin/env bash
# Sets up, builds and runs every test suite; fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${VALMORIN_BUILD_DIR:-build}
tests/rebuild/nothing_to_rebuild.sh "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
if [ -d tests/ui ] && [ -f package.json ]; then
  npm test
fi
