#!/usr/bin/env bash
# Fetches node's ws package (ws@8.23.3, no dependencies), checked against its published integrity, for the
# WebSocket tests' node client. Writes <out>/node_modules/ws; does nothing when it is there.
#   fetch-node-ws.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="ws@8.23.3"
integrity="sha512-ezVYJPCegmCKBHT601xMRCmEkPIfkpOPwDjbAtrqG2JTYl5BlJgC5EUDoHRCq81oSMoqA0Tr0S4pns1xtL+PSg=="

out=${1:?usage: fetch-node-ws.sh OUT_DIR [TARBALL]}
target="$out/node_modules/ws"
if [[ -f $target/package.json ]] && grep -q '"version": "8.23.3"' "$target/package.json"; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked_npm_pack fetch-node-ws "$package" "$integrity" "$work" "${2:-}"
tar -xzf "$work/package.tgz" -C "$work"
mkdir -p "$out/node_modules"
rm -rf "$target"
mv "$work/package" "$target"
echo "fetch-node-ws: $package -> $target"
