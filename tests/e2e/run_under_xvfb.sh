#!/usr/bin/env bash
# Runs the real-window tests on a virtual screen of their own.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb; scripts/setup.sh installs it): the real-window tests did not run"
  exit 77
fi
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 ${VALMORIN_E2E_SCREEN:-1600x1000x24}" "$@"
