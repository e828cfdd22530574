#!/usr/bin/env bash
# Put before each real-window test that CTest runs: the test gets a virtual
# screen and a network namespace of its own (scripts/isolated_display.sh), so
# tests run side by side never meet. Listing the tests opens no window, and
# needs neither.
set -euo pipefail
if [ "${2:-}" = --gtest_list_tests ]; then
  exec "$@"
fi
exec "$(dirname "$0")/../../scripts/isolated_display.sh" "$@"
