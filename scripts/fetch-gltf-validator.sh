#!/usr/bin/env bash
# Fetches the checker of the glTF test files: the npm package gltf-validator@2.0.0-dev.3.10 (Apache-2.0; the
# reference glTF validator built for node, no dependencies), checked against its published integrity and unpacked
# into <out>/gltf-validator. Does nothing when it is there already. Any mismatch stops with a non-zero exit.
#   fetch-gltf-validator.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="gltf-validator@2.0.0-dev.3.10"
integrity="sha512-odJ4k0tRkGXiDGn78yDBg+fBbAIvBnXxh3RwAta0emSxGtyagFE8B4xELB1oYe3S5RD8Ci3uZAsZaascH2LAEQ=="

out=${1:?usage: fetch-gltf-validator.sh OUT_DIR [TARBALL]}
fetch_unpacked_npm_package fetch-gltf-validator "$package" "$integrity" "$out/gltf-validator" "${2:-}"
