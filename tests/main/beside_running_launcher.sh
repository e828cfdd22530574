#!/usr/bin/env bash
# beside_running_launcher.sh <launcher> <test command...>
# Runs the test command while a launcher window of this user is open, as it is
# on a desktop where the demo or the player's own launcher runs. Meant to run
# on a virtual screen in a namespace of its own (scripts/isolated_display.sh),
# so the launcher started here is the only one the tests could meet. A test
# that hands its start to that launcher instead of running its own fails.
set -euo pipefail
launcher=${1:?usage: beside_running_launcher.sh <launcher> <test command...>}
shift
[ $# -gt 0 ] || { echo "beside_running_launcher: no test command" >&2; exit 2; }

work=$(mktemp -d)
trap 'kill "${launcher_pid:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

"$launcher" --release-info "$work/info.json"
identifier=$(sed -n 's/^  "identifier": "\(.*\)",$/\1/p' "$work/info.json")
[ -n "$identifier" ] || { echo "beside_running_launcher: no identifier in --release-info" >&2; exit 1; }
instance="@$identifier.single-instance.$(id -u)"

held() { awk -v name="$instance" '$NF == name { found = 1 } END { exit !found }' /proc/net/unix; }

# Its settings and page storage in a home of its own; its update service
# refuses at once (nothing listens on the discard port).
mkdir -p "$work/home"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$work/home" VALMORIN_UPDATE_URL=http://127.0.0.1:9 \
  "$launcher" >"$work/launcher.log" 2>&1 &
launcher_pid=$!
for _ in $(seq 300); do
  held && break
  kill -0 "$launcher_pid" 2>/dev/null || break
  sleep 0.1
done
if ! held || ! kill -0 "$launcher_pid" 2>/dev/null; then
  echo "beside_running_launcher: the launcher did not take its single-instance service ($instance):" >&2
  cat "$work/launcher.log" >&2
  exit 1
fi

# A plain start here is handed to the open launcher and ends with 0 (without a
# display of its own it would stop with 101): what every test start not kept
# apart from it would meet.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$launcher"
handed=$?
set -e
if [ "$handed" -ne 0 ]; then
  echo "beside_running_launcher: a second start was not handed to the open launcher (exit $handed)" >&2
  exit 1
fi

"$@"
