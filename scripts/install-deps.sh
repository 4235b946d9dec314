#!/usr/bin/env bash
# Installs every Debian package that the build, the tools and the tests need.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache git
  # tests, benchmarks and their oracles
  libgtest-dev libgmock-dev libbenchmark-dev python3 imagemagick qoi libqoi-dev
  python3-pil  # decodes the GIF writer's files
  python3-freetype python3-fonttools  # the font tests' fixture and metrics oracle
  python3-numpy  # the matrix builtins' and the 3D vectors' single-precision oracles
  python3-png  # writes the 16-bit PNGs of the glTF texture tests
  libglm-dev  # node matrix splitting of glTF import; the camera matrix builders' oracle (headers only)
  libtinygltf-dev  # glTF 2.0 and GLB parsing (2.7.0, shared library)
  python3-shapely  # the rotated-rectangle overlap oracle
  python3-networkx  # the grid search's shortest-path oracle
  python3-scipy sox  # the audio engine's filter oracle and the mixer benchmark's peer
  libjpeg-turbo-progs
  tzdata locales  # the date tests' zones, and the locale sources they compile with localedef
  nodejs  # the ECMAScript oracle, the particle oracle (liquidfun-wasm), the tangent oracle (mikktspace) and the
          # glTF reader oracle (@gltf-transform/core); its npm fetches the WebGPU library and liquidfun-wasm at
          # configure time
  openssl  # checks the fetched package against its published integrity
  liblua5.4-dev lua5.4  # the interpreter benchmark's peer
  love  # the shapes benchmark's peer, run under Xvfb
  python3-websockets  # the WebSocket tests' peer (10.4), client and server
  chromium  # a real browser as a WebSocket client, driven headless over its DevTools port (129 MB of packages)
  # core runtime
  libfmt-dev libutf8proc-dev
  libpcre3-dev  # the JavaScript library's regular expressions
  libbox2d-dev  # rigid-body physics of rooms (2.4.1)
  # fonts: FreeType, and the face the font fixtures are cut from
  libfreetype-dev fonts-dejavu-core
  # image codecs and compression
  libpng-dev libjpeg62-turbo-dev libgif-dev libbz2-dev zlib1g-dev
  libzip-dev zip unzip  # zip archives; the zip tests check written archives with unzip -t and zipinfo
  # application shell and module loading
  libcxxopts-dev flatbuffers-compiler libflatbuffers-dev
  libdw-dev  # native stack frames with file and line, for stack traces
  # archive lists (the loader) and project files (ztpack) are read with rapidjson
  rapidjson-dev
  # texture-page cache: source hashes (MD5); pngcheck checks the written page files
  nettle-dev pngcheck
  # platform window and events; the window tests' X server
  libsdl2-dev xvfb xauth
  # Ogg Vorbis decoding (the integer decoder); oggenc and oggdec make and check the test sounds
  libvorbisidec-dev libogg-dev vorbis-tools
  # the input, login and file dialogs run zenity; its test answers it with xdotool under Xvfb
  zenity xdotool
  # url_open hands URLs to the desktop's launcher, xdg-open
  xdg-utils
  # libFuzzer, for the ZT_FUZZ build only (scripts/fuzz-smoke.sh); clang 16: clang 14 instantiates the
  # constrained members an explicit instantiation leaves out, and clang 19 refuses Debian's rapidjson headers
  clang-16 libclang-rt-16-dev
  # the Vulkan loader the graphics device opens, and the stock drivers; the pixel tests use the newer
  # software driver that scripts/fetch-lavapipe.sh unpacks into the build tree
  libvulkan1 mesa-vulkan-drivers
  vulkan-tools  # vulkaninfo, which the lavapipe driver test asks which device it gets
  # video decoding, opened at the first video_open; the ffmpeg CLI is the decoder tests' oracle
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libcurl4-openssl-dev  # HTTP and HTTPS requests (libcurl 7.88 over OpenSSL); openssl makes the tests' CA
  stress-ng  # loads the machine while the program tests run, to show them independent of timing
  # networking: asynchronous name resolution; the sandboxed net tests' DNS stub and their namespaces' links
  libc-ares-dev python3-dnslib iproute2
  libssl-dev  # OpenSSL 3: TLS of wss:// clients; its openssl command makes the tests' CA
  libimgui-dev libstb-dev  # Dear ImGui 1.86 (static library) for the debug overlay, with the stb it builds on
)

# One query for every package: the check runs on each ./run.sh, so it must cost little.
declare -A installed=()
while IFS=' ' read -r name status; do
  [[ $status == "ii" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done

# Another install may hold the package manager's locks: apt waits for them (DPkg::Lock::Timeout), and a run
# that still fails on a lock (the package lists' lock on older apt, or a holder that outlasts the timeout) is
# retried until the deadline instead of failing the build.
lock_wait_seconds=${ZT_APT_LOCK_WAIT:-1800}

apt_with_lock_wait() {
  local deadline=$((SECONDS + lock_wait_seconds)) log status
  log=$(mktemp)
  while true; do
    status=0
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait_seconds" "$@" 2>"$log" || status=$?
    if ((status == 0)); then
      cat "$log" >&2
      rm -f "$log"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to acquire|Unable to lock' "$log" || ((SECONDS >= deadline)); then
      cat "$log" >&2
      rm -f "$log"
      return "$status"
    fi
    echo "install-deps: waiting for another package install to finish" >&2
    sleep 5
  done
}

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  apt_with_lock_wait update -qq
  apt_with_lock_wait install -y -qq --no-install-recommends "${missing[@]}"
fi
