#!/usr/bin/env bash
# Fetches the oracle the UI layer tests lay out against: the npm package yoga-layout@3.2.1 (MIT; Yoga built
# for JavaScript), checked against its published integrity, unpacked into <out>/yoga-layout. Does nothing
# when it is there already. Any mismatch stops with a non-zero exit.
#   fetch-yoga-layout.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="yoga-layout@3.2.1"
integrity="sha512-0LPOt3AxKqMdFBZA3HBAt/t/8vIKq7VaQYbuA8WxCgung+p9TVyKRYdpvCb80HcdTN2NkbIKbhNwKUfm3tQywQ=="

out=${1:?usage: fetch-yoga-layout.sh OUT_DIR [TARBALL]}
fetch_unpacked_npm_package fetch-yoga-layout "$package" "$integrity" "$out/yoga-layout" "${2:-}"
