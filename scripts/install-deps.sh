#!/usr/bin/env bash
# Installs every Debian package that the build, the tools and the tests need.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  # tests, benchmarks and their oracles
  libgtest-dev libgmock-dev libbenchmark-dev python3 imagemagick qoi libqoi-dev
  libjpeg-turbo-progs
  liblua5.4-dev lua5.4  # the interpreter benchmark's peer
  # core runtime
  libfmt-dev libutf8proc-dev
  # image codecs and compression
  libpng-dev libjpeg62-turbo-dev libgif-dev libbz2-dev zlib1g-dev
  # application shell and module loading
  libcxxopts-dev flatbuffers-compiler libflatbuffers-dev
  # archive lists
  rapidjson-dev
  clang libclang-rt-14-dev  # libFuzzer, for the ZT_FUZZ build only
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
