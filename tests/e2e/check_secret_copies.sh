#!/usr/bin/env bash
# Looks for the secrets of a sign-in, a twin start with a game password and
# the end of the run in the launcher's memory: the launcher of this build runs
# on a virtual screen of its own against the demo account service, three
# times (signed out, then the image taken live; the window closed while
# signed in and playing; SIGTERM while signed in and playing, those two images
# taken as the launcher reaches _exit). gdb takes each memory image and every
# 16-byte piece of the site password, the game password, the mistyped
# password and the access tokens in it is counted (those the launcher left,
# which must be none, and the UTF-16 ones the web engine keeps of what the
# page sent). Prints the counts; exits 0 when the launcher left none.
# Needs a build from scripts/setup.sh (test hooks, demo account service) and gdb.
#
# usage: tests/e2e/check_secret_copies.sh [build/tests/e2e/test_e2e]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../../build/tests/e2e/test_e2e}
exec "$here/../../scripts/isolated_display.sh" "$program" --gtest_filter='*/SecretCopies.*'
