#!/usr/bin/env bash
# Installs the peers and tools of bench/script/runtimes.py (the interpreter against other runtimes) and the
# profiler. Kept apart from install-deps.sh so that the build and test machines stay lean.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  lua5.4 luajit nodejs  # the peers
  nginx                 # serves the HTTP download benchmark (bench/http)
  time                  # /usr/bin/time: CPU time and peak memory of each run
  linux-perf            # profiles
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
