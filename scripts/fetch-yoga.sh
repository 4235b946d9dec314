#!/usr/bin/env bash
# Fetches the sources of the Yoga flex layout engine that UI layers lay out with: the npm package
# react-native@0.77.0 (MIT), checked against its published integrity; keeps only ReactCommon/yoga/yoga
# and the package's LICENSE, both checked against the digests we pinned (the tree's digest is the sha256
# of `sha256sum` over its files in byte order of their paths). Writes <out>/yoga/... and <out>/LICENSE;
# does nothing when both are present and match. Any mismatch stops with a non-zero exit.
#   fetch-yoga.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="react-native@0.77.0"
integrity="sha512-oCgHLGHFIp6F5UbyHSedyUXrZg6/GPe727freGFvlT7BjPJ3K6yvvdlsp7OEXSAHz6Fe7BI2n5cpUyqmP9Zn+Q=="
license_sha256="da6d3703ed11cbe42bd212c725957c98da23cbff1998c05fa4b3d976d1a58e93"
tree_sha256="fa793ebd063668469603bc6594f3615dc45b195d1a42d99ab673c02d7d5cb0ee"

out=${1:?usage: fetch-yoga.sh OUT_DIR [TARBALL]}

tree_digest() {
  (cd "$1" && find yoga -type f | LC_ALL=C sort | xargs sha256sum | sha256sum | cut -d' ' -f1)
}

if [[ -d $out/yoga && -f $out/LICENSE ]] &&
   [[ $(sha256sum "$out/LICENSE" | cut -d' ' -f1) == "$license_sha256" ]] &&
   [[ $(tree_digest "$out") == "$tree_sha256" ]]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked_npm_pack fetch-yoga "$package" "$integrity" "$work" "${2:-}"
tar -xzf "$work/package.tgz" -C "$work" package/LICENSE package/ReactCommon/yoga/yoga
if [[ $(sha256sum "$work/package/LICENSE" | cut -d' ' -f1) != "$license_sha256" ]] ||
   [[ $(tree_digest "$work/package/ReactCommon/yoga") != "$tree_sha256" ]]; then
  echo "fetch-yoga: the Yoga sources of $package do not match their pinned digests" >&2
  exit 1
fi
mkdir -p "$out"
rm -rf "$out/yoga" "$out/yoga.tmp"
cp -r "$work/package/ReactCommon/yoga/yoga" "$out/yoga.tmp"
mv "$out/yoga.tmp" "$out/yoga"
cp "$work/package/LICENSE" "$out/LICENSE"
echo "fetch-yoga: $package -> $out/yoga"
