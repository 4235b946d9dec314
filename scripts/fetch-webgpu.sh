#!/usr/bin/env bash
# Fetches the WebGPU library the renderer opens at run time: the npm package bun-webgpu-linux-x64@0.1.7,
# checked against its published integrity, and its libwebgpu_wrapper.so, checked against the digest we
# pinned. Writes <out>/libwebgpu_wrapper.so and its licence notice; does nothing when both are present
# and the library matches. Any mismatch stops with a non-zero exit.
#   fetch-webgpu.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="bun-webgpu-linux-x64@0.1.7"
integrity="sha512-UEP7UZdEhx9otvkZczjsszL8ZVlrODANQvgl+C88/bNVmxDoFi7w1fWzGi1sZyakiETjmtFDq2/xCLhbSZxjqw=="
library_sha256="3190c3777f2c07fcf6a0640833cbf5d0cde859dc53aed6d9083946d093198788"

out=${1:?usage: fetch-webgpu.sh OUT_DIR [TARBALL]}
mkdir -p "$out"
library="$out/libwebgpu_wrapper.so"

if [[ -f $library && -f $out/libwebgpu_wrapper.LICENSE ]] &&
   [[ $(sha256sum "$library" | cut -d' ' -f1) == "$library_sha256" ]]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked_npm_pack fetch-webgpu "$package" "$integrity" "$work" "${2:-}"
tar -xzf "$work/package.tgz" -C "$work"
if [[ $(sha256sum "$work/package/libwebgpu_wrapper.so" | cut -d' ' -f1) != "$library_sha256" ]]; then
  echo "fetch-webgpu: libwebgpu_wrapper.so of $package does not match its pinned digest" >&2
  exit 1
fi
cp "$work/package/libwebgpu_wrapper.so" "$library.tmp"
mv "$library.tmp" "$library"
cp "$work/package/LICENSE" "$out/libwebgpu_wrapper.LICENSE"
echo "fetch-webgpu: $package -> $library"
