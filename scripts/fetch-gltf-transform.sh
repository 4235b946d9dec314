#!/usr/bin/env bash
# Fetches the glTF oracle of the node-tree test and the import bench: the npm package @gltf-transform/core@4.5.1
# (MIT; a glTF 2.0 reader and writer for JavaScript) and the one package it needs at run time,
# property-graph@4.1.0 (MIT, no dependencies), each checked against its published integrity and unpacked into
# <out>/gltf-transform/node_modules, so that node resolves the one from the other. Does nothing when they are
# there already. Any mismatch stops with a non-zero exit.
#   fetch-gltf-transform.sh OUT_DIR [CORE_TARBALL PROPERTY_GRAPH_TARBALL]   (tarballs: used instead of the registry)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checked-npm-pack.sh"

out=${1:?usage: fetch-gltf-transform.sh OUT_DIR [CORE_TARBALL PROPERTY_GRAPH_TARBALL]}
modules="$out/gltf-transform/node_modules"
fetch_unpacked_npm_package fetch-gltf-transform "@gltf-transform/core@4.5.1" \
  "sha512-OWgBYssKHKoXMIrMb2N20jXqWRnMP9HdtcTFQBEAJtz4P+OOxx5fozl5eAeK7nktIs5uDE/lu4NbkE5VCZaR9g==" \
  "$modules/@gltf-transform/core" "${2:-}"
fetch_unpacked_npm_package fetch-gltf-transform "property-graph@4.1.0" \
  "sha512-AvPcP7XECNWy4LGmFQ77k7un4lSKM4eS29PTvW4ck95uYeLxXPWJM7hLuBqK91FaHqCcgJvIUCuNJjjxKE7VKQ==" \
  "$modules/property-graph" "${3:-}"
