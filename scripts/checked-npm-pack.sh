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

# Unpacks one checked npm package into TARGET (a folder the package's files fill), recording its integrity in
# TARGET/.integrity; does nothing when TARGET holds that integrity already.
#   fetch_unpacked_npm_package NAME PACKAGE INTEGRITY TARGET [TARBALL]
fetch_unpacked_npm_package() {
  local name=$1 package=$2 integrity=$3 target=$4 tarball=${5:-}
  if [[ -f $target/.integrity && $(cat "$target/.integrity") == "$integrity" ]]; then
    return 0
  fi
  local work
  work=$(mktemp -d)
  checked_npm_pack "$name" "$package" "$integrity" "$work" "$tarball"
  tar -xzf "$work/package.tgz" -C "$work"
  rm -rf "$target"
  mkdir -p "$(dirname "$target")"
  mv "$work/package" "$target"
  rm -rf "$work"
  echo "$integrity" > "$target/.integrity"
  echo "$name: $package -> $target"
}
