#!/usr/bin/env bash
# Update benchmark: a generated game is published and served on loopback, then
# the launcher's "--selftest" does a cold install, a no-op update and a full
# verify (no state file). Beside each, the same work by reference tools:
#   cold install: curl --parallel --parallel-max 12 of the bodies, then the
#                 bodies through gunzip and sha256sum (12 at a time)
#   no-op update: curl of the list and its signature, and a size-and-time
#                 listing of the tree
#   full verify:  sha256sum over the tree, and one openssl dgst -sha256 over
#                 the same files (one core at OpenSSL's speed), compared with
#                 the launcher's time less its process start
# Prints each time, its ratio to the reference and the launcher's peak RSS.
#
# usage: bench/update_bench.sh [build folder]
# Scale with BENCH_FILES (2000), BENCH_TOTAL_MIB (1024), BENCH_BIG_MIB (256),
# and the range of the files' sizes in bytes with BENCH_SMALLEST (1024) and
# BENCH_LARGEST (8388608); BENCH_DIR names the work folder (default: a new one
# under /tmp, removed after), where a game made with the same settings is kept
# and used again.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
launcher=$build/valmorin-launcher
publish=$build/tools/publish/valmorin-publish
key=$build/dev-keys/update-signing.pem
files=${BENCH_FILES:-2000}
total_mib=${BENCH_TOTAL_MIB:-1024}
big_mib=${BENCH_BIG_MIB:-256}
smallest=${BENCH_SMALLEST:-1024}
largest=${BENCH_LARGEST:-8388608}

for needed in "$launcher" "$publish" "$key"; do
  [[ -e $needed ]] || { echo "missing $needed (build first; the benchmark signs with the development key)" >&2; exit 1; }
done

work=${BENCH_DIR:-$(mktemp -d /tmp/valmorin-bench.XXXXXX)}
mkdir -p "$work"
server=
cleanup() {
  # The server ends by its signal: its status is not the benchmark's.
  if [[ -n $server ]]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; fi
  if [[ -z ${BENCH_DIR:-} ]]; then rm -rf "$work"; fi
}
trap cleanup EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

settings="$files $total_mib $big_mib $smallest $largest $key $(stat -c %Y "$key")"
rm -rf "$work/install" "$work/reference"
if [[ -f $work/settings && $(cat "$work/settings") == "$settings" ]]; then
  echo "using the game made before in $work"
else
  echo "generating $files files of $smallest to $largest bytes (about $total_mib MiB) and one of $big_mib MiB in $work"
  rm -rf "$work/game" "$work/release" "$work/settings"
  python3 "$here/make_game.py" "$work/game" "$files" "$total_mib" "$big_mib" "$smallest" "$largest"
  "$publish" release "$work/game" "$work/release" --key "$key" --version bench-1 >/dev/null
  echo "$settings" >"$work/settings"
fi

"$publish" serve "$work/release" >"$work/serve.txt" &
server=$!
for _ in $(seq 100); do [[ -s $work/serve.txt ]] && break; sleep 0.05; done
base=$(head -n 1 "$work/serve.txt")
[[ $base == http://* ]] || { echo "the server did not start" >&2; exit 1; }

# Runs the launcher's self-test on the install folder; sets seconds and rss_kib.
run_launcher() {
  local measured
  measured=$(VALMORIN_UPDATE_URL=$base python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True)
print(f"{time.monotonic() - start:.3f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")' \
    "$launcher" --selftest "$work/install" "$work/out.txt")
  read -r seconds rss_kib <<<"$measured"
  local outcome
  outcome=$(cat "$work/out.txt")
  [[ $outcome == "OK bench-1" ]] || { echo "self-test said: $outcome" >&2; exit 1; }
}

report() {  # name launcher-seconds reference-seconds rss-kib [reference detail]
  printf '%-13s launcher %7.2f s   reference %7.2f s   ratio %5.2f   peak RSS %6.1f MiB%s\n' \
    "$1" "$2" "$3" "$(calc "$2 / $3")" "$(calc "$4 / 1024")" "${5:+   ($5)}"
}

# The launcher's process start (loading its libraries): a self-test against a
# port where nothing listens fails at its first request. The best of three.
start_cost=
for _ in 1 2 3; do
  measured=$(VALMORIN_UPDATE_URL=http://127.0.0.1:1 python3 -c '
import subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True)
print(f"{time.monotonic() - start:.3f}")' "$launcher" --selftest "$work/start-install" "$work/start-out.txt")
  if [[ -z $start_cost ]] || awk -v a="$measured" -v b="$start_cost" 'BEGIN { exit !(a < b) }'; then
    start_cost=$measured
  fi
done
rm -rf "$work/start-install" "$work/start-out.txt"
printf '%-13s launcher %7.2f s\n' "process start" "$start_cost"

# Cold install.
run_launcher
cold=$seconds cold_rss=$rss_kib

mkdir -p "$work/reference"
python3 - "$work/release/manifest.json" "$base" "$work/reference" >"$work/curl.cfg" <<'PY'
import json, sys
manifest, base, out = sys.argv[1:]
seen = set()
for entry in json.load(open(manifest))["files"]:
    h = entry["h"]
    if h in seen:
        continue
    seen.add(h)
    print(f'url = "{base}/files/{h[:2]}/{h}.gz"\noutput = "{out}/{h}.gz"')
PY
start=$(now)
curl --silent --show-error --fail --no-progress-meter --parallel --parallel-max 12 --config "$work/curl.cfg"
fetch=$(elapsed "$start")
# Twelve batches, one gzip and one sha256sum each: starting a process per file
# would measure process creation rather than the work.
bodies=$(find "$work/reference" -name '*.gz' | wc -l)
batch=$(( (bodies + 11) / 12 ))
start=$(now)
find "$work/reference" -name '*.gz' -print0 |
  xargs -0 -P 12 -n "$batch" sh -c 'gzip -d "$@" && for f; do printf "%s\0" "${f%.gz}"; done | xargs -0 sha256sum' _ \
  >/dev/null
unpack=$(elapsed "$start")
report "cold install" "$cold" "$(calc "$fetch + $unpack")" "$cold_rss" \
  "$(printf 'curl %.2f s + gunzip|sha256sum %.2f s' "$fetch" "$unpack")"

# No-op update: everything recorded.
run_launcher
noop=$seconds noop_rss=$rss_kib
start=$(now)
curl --silent --show-error --fail "$base/manifest.json" "$base/manifest.sig" >/dev/null
find "$work/install" -type f -printf '%s %T@ %p\n' >/dev/null
report "no-op update" "$noop" "$(elapsed "$start")" "$noop_rss"

# Full verify: no state file, so every file is hashed.
rm "$work/install/.valmorin-state.json"
run_launcher
verify=$seconds verify_rss=$rss_kib
start=$(now)
find "$work/install" -type f ! -name .valmorin-state.json -print0 | xargs -0 sha256sum >/dev/null
report "full verify" "$verify" "$(elapsed "$start")" "$verify_rss"
start=$(now)
find "$work/install" -type f ! -name .valmorin-state.json ! -name .valmorin-update.lock -print0 |
  xargs -0 openssl dgst -sha256 >/dev/null
openssl_seconds=$(elapsed "$start")
verify_work=$(calc "$verify - $start_cost")
report "verify work" "$verify_work" "$openssl_seconds" "$verify_rss" \
  "$(printf 'less the process start; reference openssl dgst -sha256, one core: launcher at %.2fx its speed' \
    "$(calc "$openssl_seconds / $verify_work")")"
