#!/usr/bin/env bash
# Sets up and builds, publishes the demo game and news in demo/ with the
# development key, serves them on loopback and runs the launcher against them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${VALMORIN_BUILD_DIR:-build}
key="$build_dir/dev-keys/update-signing.pem"
if [ ! -f "$key" ]; then
  echo "demo: this build trusts an operator key; the demo needs a build without VALMORIN_UPDATE_PUBLIC_KEY" >&2
  exit 1
fi
publish="$build_dir/tools/publish/valmorin-publish"
launcher="$build_dir/valmorin-launcher"
work=$(mktemp -d)
trap 'kill "${server_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

"$publish" release demo/game "$work/site" --key "$key" --version "demo-1" --seed config.ini >/dev/null
"$publish" sign-news demo/news.json "$work/site" --key "$key" >/dev/null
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

"$launcher" --release-info "$work/release-info.json"
echo "--release-info:"; cat "$work/release-info.json"; echo
"$launcher" --newstest "$work/news.txt"
echo "--newstest: $(cat "$work/news.txt")"
"$launcher" --selftest "$work/install" "$work/selftest.txt"
echo "--selftest (install): $(cat "$work/selftest.txt")"
"$launcher" --selftest "$work/install" "$work/selftest.txt"
echo "--selftest (again, nothing to fetch): $(cat "$work/selftest.txt")"

# The window, until it is closed (it needs a desktop; xvfb-run gives a virtual one).
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$launcher"
else
  echo "No display: the launcher's window needs a desktop session."
fi
