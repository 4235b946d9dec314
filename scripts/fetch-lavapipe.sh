#!/usr/bin/env bash
# Fetches Mesa's software Vulkan driver (lavapipe) from bookworm-backports into <out>, for the pixel tests.
#
#   scripts/fetch-lavapipe.sh <out>
#
# The system's apt configuration and installed packages are left alone: apt runs on a private state (sources
# list, package lists, cache) under <out>/apt and only downloads. mesa-vulkan-drivers is unpacked under
# <out>/root; a dependency of it is unpacked beside it only when the driver does not load against the
# system's libraries otherwise. Writes:
#   <out>/lvp_icd.json      the driver manifest, naming the unpacked libvulkan_lvp.so by absolute path
#   <out>/lavapipe.txt      KEY=value lines (MESA_VERSION, ICD, LIBRARY_PATH), written last: its presence
#                           means the output is complete, and a later run does nothing
# The archive is the one the system's own apt sources name for bookworm (the first entry that carries the suite
# bookworm, from /etc/apt/sources.list and /etc/apt/sources.list.d/, one-line or deb822 form); ZT_DEBIAN_MIRROR
# overrides it. Refuses a Mesa older than 25 (exit status 2); any other failure exits 1.
set -euo pipefail

readonly suite=bookworm-backports
readonly base_suite=${suite%-backports}
readonly keyring=/usr/share/keyrings/debian-archive-keyring.gpg
readonly min_mesa_major=25

say() { echo "fetch-lavapipe: $*"; }
die() { echo "fetch-lavapipe: $*" >&2; exit 1; }

(($# == 1)) || die "usage: fetch-lavapipe.sh <output folder>"
mkdir -p "$1"
out=$(cd "$1" && pwd)
manifest=$out/lavapipe.txt

# Complete when the manifest exists and the files it names are still there.
if [[ -f $manifest ]]; then
  declare -A written=()
  while IFS='=' read -r key value; do written[$key]=$value; done <"$manifest"
  if [[ -f ${written[ICD]:-} && -f ${written[DRIVER]:-} ]]; then
    say "lavapipe ${written[MESA_VERSION]:-} already in $out"
    exit 0
  fi
  rm -f "$manifest"
fi

for tool in apt-get apt-cache dpkg-deb dpkg ldd; do
  command -v "$tool" >/dev/null || die "$tool is needed"
done
[[ -f $keyring ]] || die "$keyring is missing (Debian package debian-archive-keyring)"

# Prints the URI of the first enabled "deb" source whose suites include $base_suite.
system_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    # deb [options] URI suite components...
    awk -v suite="$base_suite" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite) { print $i; exit }
      }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    # Paragraphs of "Field: value" lines, separated by blank lines.
    awk -v suite="$base_suite" '
      function finish() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && (" " suites " ") ~ (" " suite " ") && uris != "") {
          split(uris, u, " "); print u[1]; exit
        }
        types = uris = suites = enabled = ""
      }
      /^[ \t]*$/ { finish(); next }
      /^#/ { next }
      {
        field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ +/, "")
        if (field == "types") types = $0
        else if (field == "uris") uris = $0
        else if (field == "suites") suites = $0
        else if (field == "enabled") enabled = tolower($0)
      }
      END { finish() }' "$file"
  done
}

mirror=${ZT_DEBIAN_MIRROR:-$(system_mirror | head -n1)}
mirror=${mirror%/}
[[ -n $mirror ]] || die "no apt source for $base_suite in /etc/apt/sources.list*; set ZT_DEBIAN_MIRROR to a Debian archive"

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch 2>/dev/null ||
  echo "$(uname -m)-linux-gnu")

apt_dir=$out/apt
mkdir -p "$apt_dir"/state/lists/partial "$apt_dir"/cache/archives/partial "$apt_dir"/etc/sources.list.d \
  "$apt_dir"/etc/preferences.d
echo "deb [arch=$arch signed-by=$keyring] $mirror $suite main" >"$apt_dir"/etc/sources.list
# The installed packages' status is read (never written) to tell which dependencies the system already has.
apt_options=(
  -o "Dir::State=$apt_dir/state"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$apt_dir/etc/preferences"
  -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
  -o "APT::Architecture=$arch"
  -o "Acquire::Languages=none"
  -o "Acquire::Retries=1"
  -o "Acquire::http::Timeout=20"
)
# apt drops to its _apt user to download, which cannot write into a root-owned build tree.
if [[ $(id -u) -eq 0 ]]; then apt_options+=(-o "APT::Sandbox::User=root"); fi

say "updating the package list of $suite (private apt state in $apt_dir)"
apt-get "${apt_options[@]}" -qq --error-on=any update || die "could not read $suite from $mirror"

# The newest version the suite offers (not the installed one, which apt's own candidate may be).
offered() { apt-cache "${apt_options[@]}" madison "$1" | awk -F'|' 'NR == 1 { gsub(/ /, "", $2); print $2 }'; }
installed() { dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^install ok installed //p'; }

mesa_version=$(offered mesa-vulkan-drivers)
[[ -n $mesa_version ]] || die "$suite offers no mesa-vulkan-drivers"
upstream=${mesa_version#*:}
mesa_major=${upstream%%.*}
if ! [[ $mesa_major =~ ^[0-9]+$ ]] || ((mesa_major < min_mesa_major)); then
  echo "fetch-lavapipe: $suite offers Mesa $mesa_version; the pixel tests need Mesa $min_mesa_major or newer" >&2
  exit 2
fi

debs=$out/debs
root=$out/root
mkdir -p "$debs"
rm -rf "$root"

download() {
  (cd "$debs" && apt-get "${apt_options[@]}" -qq download "$@") || die "could not download $*"
}

# Downloads <package>=<version> unless its file is already here, and unpacks it under <out>/root.
# apt names a downloaded file <package>_<version>_<arch>.deb, the epoch's colon written as %3a.
deb_file() { compgen -G "$debs/${1}_${2/:/%3a}_*.deb" | head -n1 || true; }

fetch_and_unpack() {
  local package=$1 version=$2 file
  file=$(deb_file "$package" "$version")
  if [[ -z $file ]]; then
    download "$package=$version"
    say "downloaded $package $version"
    file=$(deb_file "$package" "$version")
    [[ -n $file ]] || die "the download of $package $version left no file in $debs"
  fi
  dpkg-deb -x "$file" "$root"
  say "unpacked $package $version ($(du -k "$file" | cut -f1) KiB)"
}

fetch_and_unpack mesa-vulkan-drivers "$mesa_version"

lib_dir=$root/usr/lib/$multiarch
driver=$lib_dir/libvulkan_lvp.so
[[ -f $driver ]] || die "mesa-vulkan-drivers $mesa_version has no $driver"

# Problems the dynamic linker would have loading the driver: missing libraries, versions or symbols.
load_problems() {
  LD_LIBRARY_PATH=$lib_dir ldd -r "$driver" 2>&1 | grep -E 'not found|undefined symbol' || true
}

problems=$(load_problems)
library_path=
if [[ -n $problems ]]; then
  say "the driver does not load against the system's libraries:"
  echo "$problems" | sed 's/^/  /'
  # Candidates: the driver package's direct dependencies that the system lacks or has older than the suite.
  # Of those, take the ones that ship a library the driver loads, directly or through another library.
  needed_sonames=$(LD_LIBRARY_PATH=$lib_dir ldd "$driver" 2>/dev/null | awk '{print $1}')
  deps=$(apt-cache "${apt_options[@]}" depends --no-recommends --no-suggests --no-enhances \
    "mesa-vulkan-drivers=$mesa_version" | sed -n 's/^ *|\?Depends: \([^<][^ ]*\).*/\1/p' | sort -u)
  for dep in $deps; do
    dep_offered=$(offered "$dep")
    [[ -n $dep_offered ]] || continue
    dep_installed=$(installed "$dep")
    if [[ -n $dep_installed ]] && dpkg --compare-versions "$dep_installed" ge "$dep_offered"; then continue; fi
    download "$dep=$dep_offered"
    file=$(deb_file "$dep" "$dep_offered")
    [[ -n $file ]] || die "the download of $dep $dep_offered left no file in $debs"
    # dpkg-deb -c lists a symbolic link (the soname is one) as "<path> -> <target>".
    shipped=$(dpkg-deb -c "$file" | awk '{ print ($(NF-1) == "->") ? $(NF-2) : $NF }' |
      sed -n 's|.*/\(lib[^/]*\.so[.0-9]*\)$|\1|p')
    if [[ -n $shipped ]] && grep -qxFf <(echo "$shipped") <(echo "$needed_sonames"); then
      fetch_and_unpack "$dep" "$dep_offered"
    else
      rm -f "$file"
    fi
  done
  problems=$(load_problems)
  [[ -z $problems ]] || die "the driver still does not load:"$'\n'"$problems"
  library_path=$lib_dir
fi

api_version=$(sed -n 's/.*"api_version": *"\([^"]*\)".*/\1/p' "$root/usr/share/vulkan/icd.d/lvp_icd.json")
icd=$out/lvp_icd.json
cat >"$icd" <<EOF
{
    "file_format_version": "1.0.0",
    "ICD": {
        "library_path": "$driver",
        "api_version": "${api_version:-1.3.0}"
    }
}
EOF

cat >"$manifest.new" <<EOF
MESA_VERSION=$mesa_version
ICD=$icd
DRIVER=$driver
LIBRARY_PATH=$library_path
EOF
mv "$manifest.new" "$manifest"
say "lavapipe from Mesa $mesa_version in $out (driver manifest $icd)"
