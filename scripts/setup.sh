#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks
# need (only what is missing, so a second run is quick), the page tests' npm
# packages, then configures and builds. Leading "--target NAME" arguments build
# only those targets (and what they need), without the page tests' packages;
# the other arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build_folder.sh

targets=()
while [ $# -ge 2 ] && [ "$1" = --target ]; do
  targets+=(--target "$2")
  shift 2
done

build_dir=${VALMORIN_BUILD_DIR:-build}
# Before anything else: an operator's build folder is never made a test build.
if is_operator_build "$build_dir"; then
  echo "setup: $build_dir trusts an operator key and has no test hook: it is left as it is, as setup.sh would give it the test hook and the loopback account service; build it with cmake --build $build_dir, or name another folder with VALMORIN_BUILD_DIR" >&2
  exit 1
fi

packages=(
  build-essential cmake pkg-config git openssl ca-certificates
  libssl-dev libcurl4-openssl-dev zlib1g-dev libisal-dev libbrotli-dev brotli
  nlohmann-json3-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libpng-dev  # the page's pictures: PNG decoded under the shell's own limits, no other format
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good  # the page's music: MPEG audio parser and decoder
  gstreamer1.0-libav  # the page's music: the AAC decoder, so an imported M4A track plays
  libgtest-dev libgmock-dev libcpp-httplib-dev
  xvfb xauth chromium
  iproute2  # scripts/isolated_network.sh: the loopback of a test's own network namespace
  xdotool imagemagick x11-utils  # tests/e2e: the real window's size and a screenshot
  xfwm4 dbus-daemon  # tests/e2e: a compositing window manager (minimise, maximise, the frame's shadow)
  libx11-dev  # tests/e2e: whether that manager composites yet
  fonts-liberation2 fonts-crosextra-caladea  # the page's faces on Linux: Arial and "Segoe UI", Georgia
  curl python3  # bench/: the reference downloads and the generated game
  gdb  # tests/e2e/check_secret_copies.sh: gcore takes the launcher's memory image
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ${#targets[@]} -eq 0 ] && [ -f package.json ] && [ ! -d node_modules/playwright-core ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi

# This is a demo and test build: its account service is the loopback demo
# service (tools/account_demo), whose certificate authority is made in the
# build folder on first use, and it has the real-window tests' hook. A release
# build is configured without these (plain cmake: the built-in base, the
# system's certificate store only, and no hook).
# It trusts a development key pair made in the build folder, unless the
# arguments give an update public key (an empty one is then refused, not
# replaced by a development key), and a warning stops it.
account_port=48443
case $build_dir in /*) build_path=$build_dir ;; *) build_path=$PWD/$build_dir ;; esac
dev_key=(-DVALMORIN_DEV_KEY=ON)
for argument in "$@"; do
  case $argument in -DVALMORIN_UPDATE_PUBLIC_KEY=* | -DVALMORIN_UPDATE_PUBLIC_KEY:*) dev_key=(-DVALMORIN_DEV_KEY=OFF) ;; esac
done
cmake -S . -B "$build_dir" \
  -DVALMORIN_ACCOUNT_SERVICE_BASE="https://127.0.0.1:$account_port/api" \
  -DVALMORIN_ACCOUNT_TRUST_ANCHOR="$build_path/account-trust/authority.pem" \
  -DVALMORIN_TEST_HOOKS=ON -DVALMORIN_WERROR=ON "${dev_key[@]}" \
  "$@" >/dev/null
# CMake's own CMAKE_BUILD_PARALLEL_LEVEL, when set, chooses the number of jobs.
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  cmake --build "$build_dir" "${targets[@]}"
else
  cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
fi
