#!/usr/bin/env bash
# Runs a command inside a network namespace of its own, where only loopback
# exists: nothing it starts reaches another machine, and the launchers it
# starts have a single-instance service apart from any launcher already
# running for this user (the service is an abstract Unix socket, and those
# belong to one network namespace). The tests that start the launcher run
# through it, so they pass beside an open launcher or demo.
# When no namespace can be made (neither root nor user namespaces), the
# command runs as it is, with a warning; with --or-skip it exits 77 (skipped).
set -euo pipefail
or_skip=0
if [ "${1:-}" = --or-skip ]; then
  or_skip=1
  shift
fi
: "${1:?usage: isolated_network.sh [--or-skip] <command> [arguments...]}"
for unshare_flags in -n -rn; do
  if unshare "$unshare_flags" true 2>/dev/null; then
    # A new namespace's loopback starts down.
    exec unshare "$unshare_flags" -- sh -c 'ip link set lo up && exec "$@"' isolated_network "$@"
  fi
done
if [ "$or_skip" = 1 ]; then
  echo "SKIPPED: no network namespace could be made (needs root or user namespaces)"
  exit 77
fi
echo "isolated_network: no network namespace could be made (needs root or user namespaces); running $1 beside any other launcher" >&2
exec "$@"
