#!/usr/bin/env bash
# Looks for the secrets of a sign-in, a twin start with a game password and
# the sign-out in the launcher's memory once it has signed out: the launcher
# of this build runs on a virtual screen of its own against the demo account
# service, gdb's gcore takes its memory image and every copy of the site
# password, the game password and the access token in it is counted (those the
# launcher left, which must be none, and those the web engine keeps of what
# the page sent). Prints the counts; exits 0 when the launcher left none.
# Needs a build from scripts/setup.sh (test hooks, demo account service) and gdb.
#
# usage: tests/e2e/check_secret_copies.sh [build/tests/e2e/test_e2e]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../../build/tests/e2e/test_e2e}
exec "$here/../../scripts/isolated_display.sh" "$program" --gtest_filter='SecretCopies.*'
