#!/usr/bin/env bash
# Runs a command on a virtual screen of its own (Xvfb) inside a network
# namespace of its own (scripts/isolated_network.sh), where only loopback
# exists: the launcher's page asks for the game server's status at start, and
# a test must never reach the built-in (outside) address. The namespace also
# gives the launchers started there a single-instance service apart from any
# other launcher on this machine.
# Exits 77 (skipped) when Xvfb is missing or no namespace can be made.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb; scripts/setup.sh installs it)"
  exit 77
fi
export NO_AT_BRIDGE=1
# -noreset: without it the server resets when its last client leaves (a test
# that kills the only launcher), and a start in that moment cannot open the
# display.
exec "$(dirname "$0")/isolated_network.sh" --or-skip \
  xvfb-run -a -s "-screen 0 ${VALMORIN_SCREEN:-1600x1000x24} -noreset" "$@"
