# Sourced by the fetch scripts: one npm package's tarball, checked against its published integrity.
#   checked_npm_pack NAME PACKAGE INTEGRITY WORK [TARBALL]
# Leaves WORK/package.tgz: TARBALL when given (no registry asked), else what `npm pack PACKAGE` gives (npm takes
# its registry from the system's configuration). A mismatch prints "NAME: PACKAGE does not match its published
# integrity (…)" and exits 1.
checked_npm_pack() {
  local name=$1 package=$2 integrity=$3 work=$4 tarball=${5:-}
  if [[ -n $tarball ]]; then
    cp "$tarball" "$work/package.tgz"
  else
    (cd "$work" && npm pack "$package" --silent >/dev/null)
    mv "$work"/*.tgz "$work/package.tgz"
  fi
  local actual
  actual="sha512-$(openssl dgst -sha512 -binary "$work/package.tgz" | base64 -w0)"
  if [[ $actual != "$integrity" ]]; then
    echo "$name: $package does not match its published integrity ($actual)" >&2
    exit 1
  fi
}
