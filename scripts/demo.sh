#!/usr/bin/env bash
# Sets up, builds and runs the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${VALMORIN_BUILD_DIR:-build}
exec "$build_dir/valmorin-launcher" "$@"
