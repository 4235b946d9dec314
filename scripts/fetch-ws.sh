#!/usr/bin/env bash
# Fetches the WebSocket peer of the network tests: the npm package ws@8.23.3 (MIT; a WebSocket client and
# server for Node, no dependencies), checked against its published integrity and unpacked into <out>/ws. Does
# nothing when it is there already. Any mismatch stops with a non-zero exit.
#   fetch-ws.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="ws@8.23.3"
integrity="sha512-ezVYJPCegmCKBHT601xMRCmEkPIfkpOPwDjbAtrqG2JTYl5BlJgC5EUDoHRCq81oSMoqA0Tr0S4pns1xtL+PSg=="

out=${1:?usage: fetch-ws.sh OUT_DIR [TARBALL]}
fetch_unpacked_npm_package fetch-ws "$package" "$integrity" "$out/ws" "${2:-}"
