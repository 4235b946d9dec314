#!/usr/bin/env bash
# Fetches the peer of the scene-update bench: the npm package three@0.187.0 (MIT; a 3D library for JavaScript
# with a scene graph and keyframe animation), checked against its published integrity and unpacked into
# <out>/three. Does nothing when it is there already. Any mismatch stops with a non-zero exit.
#   fetch-three.sh OUT_DIR [TARBALL]   (TARBALL: use this file instead of asking the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

package="three@0.187.0"
integrity="sha512-Qiu7R+Cmh8CstZsY1uJOSWnVlfo7ZtNLV7mF8Jltk3LB3AtDu9cRZlcnRKkAk8Y4z6KKw35z7Y7Urd7jWY8etA=="

out=${1:?usage: fetch-three.sh OUT_DIR [TARBALL]}
fetch_unpacked_npm_package fetch-three "$package" "$integrity" "$out/three" "${2:-}"
