#!/usr/bin/env bash
# Fetches the oracle of the tangent tests and bench: the npm package mikktspace@1.1.1 (MIT; a WebAssembly
# build of the reference tangent-space generator with a CommonJS entry for Node, no dependencies), checked
# against its published integrity and unpacked into <out>/mikktspace. Does nothing when it is there already.
# Any mismatch stops with a non-zero exit.
#   fetch-mikktspace.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="mikktspace@1.1.1"
integrity="sha512-w+n5O2YLFsv/aRi3QUF0jxR+mEsl2J08ZkRItJHE08MWqiDIy8amyZN9vetBfbLhlWGMb8G3mzSPwtKHvBF7hQ=="

out=${1:?usage: fetch-mikktspace.sh OUT_DIR [TARBALL]}
fetch_unpacked_npm_package fetch-mikktspace "$package" "$integrity" "$out/mikktspace" "${2:-}"
