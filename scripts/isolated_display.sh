#!/usr/bin/env bash
# Runs a command on a virtual screen of its own (Xvfb) inside a network
# namespace of its own (scripts/isolated_network.sh), where only loopback
# exists: the launcher's page asks for the game server's status at start, and
# a test must never reach the built-in (outside) address. The namespace also
# gives the launchers started there a single-instance service apart from any
# other launcher on this machine.
# Many may run at once (ctest -j): the namespaces keep the servers' sockets
# apart, but the display's lock file and the server's compiled keymap in /tmp
# are named by its number, so each screen first claims a number no other
# holds, with a lock file of the same form the X servers take (this script's
# process id): other servers started by xvfb-run or by hand pass it by too.
# The screen and the command end with this script, even when it is killed.
# Exits with the command's status; 77 (skipped) when Xvfb is missing or no
# namespace can be made.
set -euo pipefail
if [ "${1:-}" != --in-namespace ]; then
  for tool in Xvfb xauth mcookie setpriv; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool is not installed (Debian packages xvfb, xauth, util-linux; scripts/setup.sh installs them)"
      exit 77
    fi
  done
  exec "$(dirname "$0")/isolated_network.sh" --or-skip "$0" --in-namespace "$@"
fi
shift
: "${1:?usage: isolated_display.sh <command> [arguments...]}"
export NO_AT_BRIDGE=1

work=$(mktemp -d "${TMPDIR:-/tmp}/isolated-display.XXXXXX")
server=
lock=
# Tells why the screen could not be had, and ends.
fail() {
  echo "isolated_display: $1" >&2
  [ -s "$work/server.log" ] && sed 's/^/  Xvfb: /' "$work/server.log" >&2
  exit 1
}
clean_up() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
  if [ -n "$lock" ]; then rm -f "$lock"; fi
}
trap clean_up EXIT

export XAUTHORITY=$work/authority
touch "$XAUTHORITY"
display=99
while :; do
  if (set -o noclobber; printf '%10d\n' $$ >"/tmp/.X$display-lock") 2>/dev/null; then
    lock=/tmp/.X$display-lock
    break
  fi
  display=$((display + 1))
  [ "$display" -lt 1099 ] || fail "no free display number for Xvfb"
done
xauth -q add ":$display" . "$(mcookie)"
mkfifo "$work/ready"
# -noreset: without it the server resets when its last client leaves (a test
# that kills the only launcher), and a start in that moment cannot open the
# display. The server writes its number on the pipe once it takes clients, and
# closes the pipe unwritten if it ends first; it takes no lock of its own then.
setpriv --pdeathsig KILL -- Xvfb ":$display" -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset \
  -screen 0 "${VALMORIN_SCREEN:-1600x1000x24}" 3>"$work/ready" >"$work/server.log" 2>&1 &
server=$!
ready=
# A loaded machine may take long to start it; a hung start still ends here.
read -r -t 300 ready <"$work/ready" || true
[ "$ready" = "$display" ] || fail "Xvfb did not start on :$display"

export DISPLAY=:$display
status=0
setpriv --pdeathsig KILL -- "$@" || status=$?
exit "$status"
