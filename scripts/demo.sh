#!/usr/bin/env bash
# Builds what the demo runs (the launcher, the publishing tool and the demo
# account service; scripts/setup.sh asks for a development key by name),
# publishes the demo game and news in demo/ with that key, serves them on
# loopback and runs the launcher against them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_folder.sh
build_dir=${VALMORIN_BUILD_DIR:-build}

# Before anything else, and without touching it: the demo reconfigures its
# folder as a test build (test hook, loopback account service, development
# key), which an operator's build or a release build must never become.
if [ -n "$(build_setting "$build_dir" VALMORIN_UPDATE_PUBLIC_KEY)" ] ||
  { [ -f "$build_dir/CMakeCache.txt" ] && ! build_setting_on "$build_dir" VALMORIN_TEST_HOOKS; }; then
  echo "demo: $build_dir is not a demo and test build (it trusts an operator key, or has no test hook), so the demo leaves it as it is; run scripts/demo.sh without VALMORIN_BUILD_DIR (it builds in build/), or name a new folder" >&2
  exit 1
fi

scripts/setup.sh --target valmorin-launcher --target valmorin-publish --target valmorin-demo-account
key="$build_dir/dev-keys/update-signing.pem"
if [ ! -f "$key" ]; then
  echo "demo: $build_dir has no development key ($key); the demo needs a build configured with -DVALMORIN_DEV_KEY=ON and no VALMORIN_UPDATE_PUBLIC_KEY, as scripts/setup.sh does without arguments" >&2
  exit 1
fi
publish="$build_dir/tools/publish/valmorin-publish"
launcher="$build_dir/valmorin-launcher"
work=$(mktemp -d)
trap 'kill ${server_pid:-} ${game_server_pid:-} ${account_pid:-} ${bus_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT

"$publish" release demo/game "$work/site" --key "$key" --version "demo-1" --seed config.ini >/dev/null
"$publish" sign-news demo/news.json "$work/site" --key "$key" >/dev/null
# Each log is there before its writer starts, so a look at it never races its creation.
: >"$work/serve.log"
"$publish" serve "$work/site" --port 0 >"$work/serve.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/serve.log" | head -n1 || true)
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "${base:-}" ] || { echo "demo: the update service did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
export VALMORIN_UPDATE_URL="$base"
echo "Demo update service: $base"

# The launcher's settings and the demo install live under the build, never in
# the player's own folders.
demo_home="$(cd "$build_dir" && pwd)/demo-home"
mkdir -p "$demo_home/config" "$demo_home/data"
export XDG_CONFIG_HOME="$demo_home/config" XDG_DATA_HOME="$demo_home/data"
echo "Demo folders: $demo_home (the game installs into $XDG_DATA_HOME/Valmorin unless you pick another folder)"

# The build's game server address is 127.0.0.1: answer on its two ports so the
# page shows the server online.
python3 -c '
import socket, threading
def serve(port):
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port)); s.listen(16)
    while True: s.accept()[0].close()
for port in (1135, 5555): threading.Thread(target=serve, args=(port,), daemon=True).start()
threading.Event().wait()
' 2>"$work/game-server.log" &
game_server_pid=$!

# The site account: the build's account service is the demo one on loopback,
# with a certificate authority of its own kept in the build folder.
anchor=$(sed -n 's/^VALMORIN_ACCOUNT_TRUST_ANCHOR:FILEPATH=//p' "$build_dir/CMakeCache.txt")
account_base=$(sed -n 's/^VALMORIN_ACCOUNT_SERVICE_BASE:STRING=//p' "$build_dir/CMakeCache.txt")
if [ -n "$anchor" ]; then
  account_port=$(echo "$account_base" | sed -n 's|^https://127\.0\.0\.1:\([0-9]*\)/.*|\1|p')
  : >"$work/account.log"
  "$build_dir/tools/account_demo/valmorin-demo-account" --trust-folder "$(dirname "$anchor")" \
    --port "${account_port:-48443}" >"$work/account.log" 2>&1 &
  account_pid=$!
  for _ in $(seq 50); do
    grep -q 'Demo account service' "$work/account.log" && break
    kill -0 "$account_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q 'Demo account service' "$work/account.log"; then
    cat "$work/account.log"
    echo "\"Mon compte\": sign in with demo@valmorin.test and the password valmorin-demo, then"
    echo "press \"Connecter\" on Arkan (the principal) and on Ombre (its twin); the window"
    echo "minimises as the client starts: bring it back to see \"Sessions en cours\"."
  else
    echo "demo: the account service did not start:" >&2
    cat "$work/account.log" >&2
  fi
else
  echo "demo: this build talks to a real account service; \"Mon compte\" is not part of the demo"
fi

"$launcher" --newstest "$work/news.txt"
echo "--newstest: $(cat "$work/news.txt")"

# The window, until it is closed: its "Installer le jeu" installs the demo game.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
    # Outside a desktop session (a virtual screen, a remote shell) GTK and the
    # page engine look for a session bus and warn at every start when there is
    # none: give the launcher a bus of its own, whose own log stays quiet, and
    # no accessibility bridge.
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null)
    bus_pid=$(sed -n 2p <<<"$bus")
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus") NO_AT_BRIDGE=1 "$launcher"
  else
    "$launcher"
  fi
else
  echo "No display: the launcher's window needs a desktop session."
  if command -v xvfb-run >/dev/null; then
    echo "To run it on a virtual screen: xvfb-run -a scripts/demo.sh"
  fi
fi
