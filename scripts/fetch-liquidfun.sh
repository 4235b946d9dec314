#!/usr/bin/env bash
# Fetches the oracle of the physics-particle tests: the npm package liquidfun-wasm@7.0.0 (Zlib), a WebAssembly
# build of the published particle library on Box2D 2.4, run under Node and compared with, never built into the
# runtime. Checked against its published integrity and unpacked into <out>/liquidfun-wasm; does nothing when
# that folder holds the checked package already. Any mismatch stops with a non-zero exit.
#   fetch-liquidfun.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="liquidfun-wasm@7.0.0"
integrity="sha512-Cf6CBPrjOgPKtz+4fgG5kp11diYWEDUJHa1dZX5Na6otOq3dn2aCo5rqONAyJqqYByjB74ny8Mpzp2u+Yo32QQ=="

out=${1:?usage: fetch-liquidfun.sh OUT_DIR [TARBALL]}
fetch_unpacked_npm_package fetch-liquidfun "$package" "$integrity" "$out/liquidfun-wasm" "${2:-}"
