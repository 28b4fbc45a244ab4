#!/usr/bin/env bash
# Cross-builds Picarta for 64-bit Windows and runs its tests under Wine.
#
#   scripts/build-windows.sh [--deps-only] [--no-tests] [--if-cached]
#
# The third-party libraries are Debian's own source packages, fetched with
# apt-get source through a private apt configuration (the machine's is left
# alone) and built once as static libraries into
#   ${PICARTA_WIN_CACHE:-~/.cache/picarta-win}/deps-<hash>/prefix
# where the hash covers the package versions, the cross compiler and this
# script's recipes, so a later run with the same versions reuses them.
# The project lands in build-win/ (PICARTA_WIN_BUILD), with
# build-win/picarta-windows.zip holding whatever programs exist.
# --if-cached does nothing (and succeeds) unless the libraries for today's
# versions are in the cache already: building them from nothing takes longer
# than a CI run on a small machine may.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${PICARTA_WIN_CACHE:-${HOME:-/root}/.cache/picarta-win}
BUILD=${PICARTA_WIN_BUILD:-$ROOT/build-win}
JOBS=${PICARTA_WIN_JOBS:-4}
TRIPLE=x86_64-w64-mingw32
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
SOURCE_PACKAGES=(wxwidgets3.2 libjpeg-turbo libpng1.6 tiff giflib freetype)

DEPS_ONLY=0
RUN_TESTS=1
IF_CACHED=0
for arg in "$@"; do
  case "$arg" in
    --deps-only) DEPS_ONLY=1 ;;
    --no-tests) RUN_TESTS=0 ;;
    --if-cached) IF_CACHED=1 ;;
    *) echo "usage: $0 [--deps-only] [--no-tests] [--if-cached]" >&2; exit 2 ;;
  esac
done

log() { echo "build-windows: $*" >&2; }
die() { log "$*"; exit 1; }
now() { date +%s; }
SCRIPT_START=$(now)

skip_uncached() {
  log "skipped: $1; scripts/build-windows.sh without --if-cached builds them" \
      "(about 20 minutes on 6 cores)"
  exit 0
}
# Nothing cached at all: not even the tools are installed for nothing.
if [ "$IF_CACHED" -eq 1 ] && ! compgen -G "$CACHE/deps-*/prefix/.complete" >/dev/null; then
  skip_uncached "no cross-built Windows libraries in $CACHE"
fi

# --- packages --------------------------------------------------------------
# The Linux build the results are compared with needs the main suite's; the
# cross tools are kept out of its list, since the main suite does not need them.
bash "$ROOT/scripts/install-deps.sh" g++-mingw-w64-x86-64 libz-mingw-w64-dev nasm dpkg-dev \
  googletest wine wine64 zip
SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
for tool in gcc g++; do
  wanted=/usr/bin/$TRIPLE-$tool-posix
  if [ "$(readlink -f /usr/bin/$TRIPLE-$tool)" != "$(readlink -f "$wanted")" ]; then
    "${SUDO[@]}" update-alternatives --quiet --set $TRIPLE-$tool "$wanted"
  fi
done

# One run at a time per cache while the libraries are checked or built: a
# second one waits rather than rebuild them into the same folder.
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
if ! flock -n 9; then
  log "waiting for another build-windows run to finish with $CACHE"
  flock 9
fi

# --- private apt for the source packages -----------------------------------
APT_DIR=$CACHE/apt
mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/state/lists/partial" \
         "$APT_DIR/cache/archives/partial"
: > "$APT_DIR/sources.list"
APT_OPTS=(-o "Dir::Etc::SourceList=$APT_DIR/sources.list"
          -o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d"
          -o "Dir::State=$APT_DIR/state"
          -o "Dir::Cache=$APT_DIR/cache"
          -o "Debug::NoLocking=true")
# Downloads into a folder the _apt user cannot write would only warn.
[ "$(id -u)" -eq 0 ] && APT_OPTS+=(-o "APT::Sandbox::User=root")

# Turns the machine's deb entries for its own release (the release itself,
# its updates and security suites; not backports) into deb-src entries
# (deb822 stanzas), whichever of the two source formats they are written in.
write_source_entries() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || die "cannot tell the release from /etc/os-release"
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || die "no apt sources on this machine"
  local f
  for f in "${files[@]}"; do
    case "$f" in
      *.sources) awk -v cn="$codename" -f - "$f" <<'AWK'
function keep_suites(list,   n, i, s, out) {
  n = split(list, s, /[ \t]+/); out = ""
  for (i = 1; i <= n; i++)
    if (s[i] == cn || s[i] == cn "-updates" || s[i] == cn "-security")
      out = out (out == "" ? "" : " ") s[i]
  return out
}
function flush(   suites) {
  if (types ~ /(^|[ \t])deb([ \t]|$)/ && tolower(enabled) != "no" &&
      components ~ /(^|[ \t])main([ \t]|$)/ && uris != "") {
    suites = keep_suites(suites_field)
    if (suites != "") {
      print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
      print "Components: main"
      if (signed != "") print "Signed-By: " signed
      if (trusted != "") print "Trusted: " trusted
      print ""
    }
  }
  types = uris = suites_field = components = signed = trusted = enabled = ""; last = ""
}
/^#/ { next }
/^[ \t]*$/ { flush(); next }
/^[ \t]/ { if (last == "signed-by") signed = signed "\n" $0; next }
{
  key = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
  sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value); last = key
  if (key == "types") types = value
  else if (key == "uris") uris = value
  else if (key == "suites") suites_field = value
  else if (key == "components") components = value
  else if (key == "signed-by") signed = value
  else if (key == "trusted") trusted = value
  else if (key == "enabled") enabled = value
}
END { flush() }
AWK
      ;;
      *) awk -v cn="$codename" -f - "$f" <<'AWK'
/^[ \t]*deb[ \t]/ {
  line = $0; sub(/#.*/, "", line); n = split(line, w, /[ \t]+/)
  i = 2; signed = ""; trusted = ""
  if (w[i] ~ /^\[/) {
    opts = ""
    for (; i <= n; i++) { opts = opts " " w[i]; if (w[i] ~ /\]$/) { i++; break } }
    gsub(/[\[\]]/, "", opts)
    m = split(opts, o, /[ \t]+/)
    for (j = 1; j <= m; j++) {
      if (o[j] ~ /^signed-by=/) signed = substr(o[j], 11)
      if (o[j] ~ /^trusted=/) trusted = substr(o[j], 9)
    }
  }
  uri = w[i]; suite = w[i + 1]; main = 0
  for (k = i + 2; k <= n; k++) if (w[k] == "main") main = 1
  if (main && (suite == cn || suite == cn "-updates" || suite == cn "-security")) {
    print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
    print "Components: main"
    if (signed != "") print "Signed-By: " signed
    if (trusted != "") print "Trusted: " trusted
    print ""
  }
}
AWK
      ;;
    esac
  done
}

write_source_entries > "$APT_DIR/sources.list.d/picarta-src.sources"
[ -s "$APT_DIR/sources.list.d/picarta-src.sources" ] ||
  die "no deb entry for this release's main component in the apt sources"

APT_READY=0
if apt-get "${APT_OPTS[@]}" update -qq >"$APT_DIR/update.log" 2>&1; then
  APT_READY=1
else
  log "apt-get update for the source packages failed (see $APT_DIR/update.log)"
fi

# Newest first, in Debian's version order.
source_versions() {
  local versions=() v sorted=() i j
  mapfile -t versions < <(apt-cache "${APT_OPTS[@]}" showsrc --only-source "$1" 2>/dev/null |
                          awk '/^Version:/ { print $2 }' | sort -u)
  for v in "${versions[@]}"; do
    i=${#sorted[@]}
    sorted+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[$((i - 1))]}" lt "$v"; do
      sorted[$i]=${sorted[$((i - 1))]}
      i=$((i - 1))
    done
    sorted[$i]=$v
  done
  for j in "${sorted[@]}"; do echo "$j"; done
}

# --- the libraries -----------------------------------------------------------
cmake_dep() {
  local name=$1; shift
  cmake -S "$DEPS/src/$name" -B "$DEPS/work/$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DPICARTA_WIN_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$DEPS/work/$name" -j"$JOBS"
  cmake --install "$DEPS/work/$name"
}

build_jpeg() {
  cmake_dep libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DREQUIRE_SIMD=ON
}

build_png() {
  cd "$DEPS/src/libpng1.6"
  ./configure --host=$TRIPLE --prefix="$PREFIX" --disable-shared --enable-static \
    CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"
  make -j"$JOBS"
  make install
}

build_tiff() {
  cmake_dep tiff -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dcxx=OFF -Djpeg=ON -Dzlib=ON -Dold-jpeg=ON -Djpeg12=OFF -Djbig=OFF -Dlerc=OFF \
    -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF
}

build_gif() {
  # giflib has a plain Makefile; the library is a handful of C files.
  local src=$DEPS/src/giflib work=$DEPS/work/giflib f
  mkdir -p "$work" "$PREFIX/include" "$PREFIX/lib"
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    [ -f "$src/$f.c" ] || continue
    $TRIPLE-gcc -O2 -Wall -c "$src/$f.c" -I"$src" -o "$work/$f.o"
  done
  rm -f "$PREFIX/lib/libgif.a"
  $TRIPLE-ar rcs "$PREFIX/lib/libgif.a" "$work"/*.o
  cp "$src/gif_lib.h" "$PREFIX/include/"
}

build_freetype() {
  # The metafile renderer needs TrueType outlines and the smooth rasteriser
  # only: no colour or shaped fonts. Its gzip module takes the system zlib,
  # as the other libraries do (its own copy would clash with it).
  cmake_dep freetype -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DZLIB_LIBRARY=/usr/$TRIPLE/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/$TRIPLE/include
}

build_gtest() {
  rm -rf "$DEPS/src/googletest"
  cp -r /usr/src/googletest "$DEPS/src/googletest"
  cmake_dep googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}

build_wx() {
  mkdir -p "$DEPS/work/wx"
  cd "$DEPS/work/wx"
  "$DEPS/src/wxwidgets3.2/configure" --host=$TRIPLE --build="$(gcc -dumpmachine)" \
    --prefix="$PREFIX" --with-msw --disable-shared --enable-unicode \
    --with-libjpeg=sys --with-libpng=sys --with-zlib=sys --without-libtiff \
    --without-expat --disable-xrc --without-opengl --disable-mediactrl \
    --disable-webview --disable-stc --without-libcurl --disable-precomp-headers \
    CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"
  make -j"$JOBS"
  make install
}

# Order matters: tiff and wx link against jpeg, png and zlib.
BUILD_STEPS=(jpeg png gif tiff freetype gtest wx)

declare -A CANDIDATES
# The recipes and the toolchain file are part of the key: changing either
# rebuilds the libraries.
KEY_TEXT="recipes=$(declare -f cmake_dep "${BUILD_STEPS[@]/#/build_}" | cat - "$TOOLCHAIN" |
                    sha256sum | cut -c1-16)"
KEY_TEXT+=$'\n'"compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
KEY_TEXT+=$'\n'"zlib=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
KEY_TEXT+=$'\n'"googletest=$(dpkg-query -W -f='${Version}' googletest)"
if [ "$APT_READY" -eq 1 ]; then
  for pkg in "${SOURCE_PACKAGES[@]}"; do
    CANDIDATES[$pkg]=$(source_versions "$pkg" | tr '\n' ' ')
    [ -n "${CANDIDATES[$pkg]// /}" ] || die "no source package $pkg in the apt sources"
    KEY_TEXT+=$'\n'"$pkg=${CANDIDATES[$pkg]%% *}"
  done
  DEPS=$CACHE/deps-$(printf '%s\n' "$KEY_TEXT" | sha256sum | cut -c1-16)
else
  # Offline: the newest complete build of an earlier run, if any.
  DEPS=$(ls -dt "$CACHE"/deps-*/ 2>/dev/null | while read -r d; do
           [ -f "$d/prefix/.complete" ] && { echo "${d%/}"; break; }; done || true)
  [ -n "$DEPS" ] || die "no cached Windows libraries and the source packages cannot be listed"
  log "reusing $DEPS"
fi
PREFIX=$DEPS/prefix
export PICARTA_WIN_PREFIX=$PREFIX

# --- fetching and building ------------------------------------------------------
fetch_source() {
  local pkg=$1 version dsc
  for version in ${CANDIDATES[$pkg]}; do
    rm -rf "$DEPS/download/$pkg" "$DEPS/src/$pkg"
    mkdir -p "$DEPS/download/$pkg"
    if (cd "$DEPS/download/$pkg" &&
        apt-get "${APT_OPTS[@]}" source -qq --download-only "$pkg=$version") \
        >>"$DEPS/logs/fetch.log" 2>&1; then
      dsc=$(ls "$DEPS/download/$pkg"/*.dsc)
      dpkg-source -q --no-check -x "$dsc" "$DEPS/src/$pkg" >>"$DEPS/logs/fetch.log" 2>&1
      echo "$pkg=$version" >> "$PREFIX/versions.txt"
      mkdir -p "$PREFIX/licenses"
      cp "$DEPS/src/$pkg/debian/copyright" "$PREFIX/licenses/$pkg.txt"
      return 0
    fi
    log "$pkg $version did not download; trying the previous revision"
  done
  die "$pkg: no version could be downloaded (see $DEPS/logs/fetch.log)"
}

run_step() {
  local name=$1 start
  start=$(now)
  log "building $name (log: $DEPS/logs/$name.log)"
  # In the background so that set -e holds inside the recipe.
  ( "build_$name" ) >"$DEPS/logs/$name.log" 2>&1 &
  if ! wait $!; then
    tail -n 30 "$DEPS/logs/$name.log" >&2
    die "$name failed"
  fi
  echo "$name $(( $(now) - start ))s" >> "$PREFIX/times.txt"
  log "$name done in $(( $(now) - start )) s"
}

if [ ! -f "$PREFIX/.complete" ] && [ "$IF_CACHED" -eq 1 ]; then
  exec 9>&-
  skip_uncached "the cached Windows libraries are not those of today's package versions"
fi
if [ ! -f "$PREFIX/.complete" ]; then
  DEPS_START=$(now)
  rm -rf "$DEPS"
  mkdir -p "$DEPS/logs" "$DEPS/src" "$DEPS/work" "$PREFIX"
  printf '%s\n' "$KEY_TEXT" > "$DEPS/key.txt"
  : > "$PREFIX/versions.txt"
  : > "$PREFIX/times.txt"
  for pkg in "${SOURCE_PACKAGES[@]}"; do fetch_source "$pkg"; done
  log "sources fetched in $(( $(now) - DEPS_START )) s"
  for step in "${BUILD_STEPS[@]}"; do run_step "$step"; done
  # The sources are Debian's and can be fetched again; only the libraries stay.
  [ -n "${PICARTA_WIN_KEEP_SOURCES:-}" ] || rm -rf "$DEPS/src" "$DEPS/work" "$DEPS/download"
  echo "total $(( $(now) - DEPS_START ))s" >> "$PREFIX/times.txt"
  touch "$PREFIX/.complete"
  log "libraries built in $(( $(now) - DEPS_START )) s into $PREFIX"
  # Builds for other versions are not used again: drop them.
  for old in "$CACHE"/deps-*; do
    if [ "$old" != "$DEPS" ] && [ -d "$old" ]; then rm -rf "$old"; fi
  done
else
  log "reusing the libraries in $PREFIX"
fi
# Only the libraries need guarding; programs started from here on (Wine's
# server, virtual displays) must not keep the lock.
exec 9>&-
[ "$DEPS_ONLY" -eq 1 ] && exit 0

# --- the project -------------------------------------------------------------
BUILD_START=$(now)
# Library paths found in a build of other libraries (an earlier version's
# folder, since removed) would stay in the cache: start that build afresh.
if [ -f "$BUILD/CMakeCache.txt" ] &&
   ! grep -q "^PICARTA_WIN_LIBRARIES:INTERNAL=$PREFIX\$" "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD/CMakeCache.txt" "$BUILD/CMakeFiles"
fi
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:/usr/$TRIPLE/lib/pkgconfig
export PKG_CONFIG_SYSROOT_DIR=
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DPICARTA_WIN_PREFIX="$PREFIX" -DPICARTA_WIN_LIBRARIES:INTERNAL="$PREFIX" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DwxWidgets_CONFIG_EXECUTABLE="$PREFIX/bin/wx-config" >"$BUILD.configure.log" 2>&1 ||
  { tail -n 30 "$BUILD.configure.log" >&2; die "configuring the Windows build failed"; }
mv "$BUILD.configure.log" "$BUILD/configure.log"
cmake --build "$BUILD" -j"$JOBS"
log "project cross-built in $(( $(now) - BUILD_START )) s"

# Metafile text is drawn in the Liberation fonts, read from fonts/ beside
# the program: beside the programs here, and beside the test executables.
FONTS_SOURCE=/usr/share/fonts/truetype/liberation2
FONT_LICENCE=/usr/share/doc/fonts-liberation2/copyright
[ -f "$FONTS_SOURCE/LiberationSans-Regular.ttf" ] ||
  die "no Liberation fonts in $FONTS_SOURCE (Debian's fonts-liberation2)"
for dir in "$BUILD/fonts" "$BUILD/tests/fonts"; do
  mkdir -p "$dir"
  cp "$FONTS_SOURCE"/Liberation*.ttf "$dir/"
done

# --- the Linux build to compare with -----------------------------------------
# The programs whose output the Windows build must reproduce byte for byte.
NATIVE=$BUILD/native-check
native_targets=()
[ -f "$BUILD/picture_checksums.exe" ] && native_targets+=(picture_checksums)
[ -f "$BUILD/picarta-build.exe" ] && native_targets+=(picarta-build)
# main.bin is the same ARM binary for every host; the Linux build makes it.
[ -f "$ROOT/viewer/CMakeLists.txt" ] && native_targets+=(viewer_main_bin)
if [ ${#native_targets[@]} -gt 0 ]; then
  if ! { cmake -S "$ROOT" -B "$NATIVE" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICARTA_TESTS=OFF &&
         cmake --build "$NATIVE" --target "${native_targets[@]}" -j"$JOBS"; } \
       >"$BUILD/native-check.log" 2>&1; then
    die "the Linux build of ${native_targets[*]} failed (see $BUILD/native-check.log)"
  fi
fi

# --- the package -------------------------------------------------------------
STAGE=$BUILD/picarta-windows
rm -rf "$STAGE" "$BUILD/picarta-windows.zip"
mkdir -p "$STAGE"
for exe in picarta.exe picarta-build.exe; do
  # Same optimisation as the native build; the debug information stays here.
  if [ -f "$BUILD/$exe" ]; then $TRIPLE-strip -o "$STAGE/$exe" "$BUILD/$exe"; fi
done
# The handheld viewer is the same ARM binary whatever the host.
for bin in "$BUILD/main.bin" "$NATIVE/main.bin"; do
  if [ -f "$bin" ]; then cp "$bin" "$STAGE/main.bin"; break; fi
done
cat > "$STAGE/README.txt" <<'README'
Picarta for 64-bit Windows
==========================

picarta.exe        the desktop program: choose pictures, set how each one is
                   fitted to the Game Boy Advance screen, write a .gba image.
picarta-build.exe  the command line: builds a cartridge image without a window.
main.bin           the viewer program that runs on the handheld; it must stay
                   beside the programs, which put it at the start of every image.
fonts/             the Liberation fonts the programs draw the text of Windows
                   metafiles (.wmf) with; they must stay beside the programs,
                   or metafile pictures come out without their text.

Nothing needs installing: the programs are self-contained and use only the
libraries every Windows 10 and 11 system has. Unpack the folder anywhere and
start picarta.exe.

Picarta is released under the MIT licence (licenses/picarta.txt).

The programs contain wxWidgets, libjpeg-turbo, libpng, libtiff, giflib,
FreeType and zlib; their licences are in the licenses folder. This software is
based in part on the work of the Independent JPEG Group. Portions of this
software are copyright (C) 2022 The FreeType Project (www.freetype.org). All
rights reserved. The Liberation fonts are under the SIL Open Font License, in
fonts/LICENSE.txt.
README
mkdir -p "$STAGE/licenses" "$STAGE/fonts"
cp "$ROOT/LICENSE" "$STAGE/licenses/picarta.txt"
cp "$PREFIX"/licenses/*.txt "$STAGE/licenses/"
cp "$FONTS_SOURCE"/Liberation*.ttf "$STAGE/fonts/"
cp "$FONT_LICENCE" "$STAGE/fonts/LICENSE.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$STAGE/licenses/zlib.txt"
(cd "$BUILD" && zip -q -r picarta-windows.zip picarta-windows)
log "package: $BUILD/picarta-windows.zip ($(ls "$STAGE" | tr '\n' ' '))"

# --- tests under Wine ----------------------------------------------------------
[ "$RUN_TESTS" -eq 1 ] || exit 0
export WINEPREFIX=${PICARTA_WINEPREFIX:-$CACHE/wineprefix}
export WINEDEBUG=-all
# No Mono or Gecko: the tests need neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINE_START=$(now)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log "creating the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
  log "Wine prefix ready in $(( $(now) - WINE_START )) s"
fi
# Each run brings up its own virtual display; Wine's desktop must not outlive
# the display it was started on, or the next program's windows go missing.
end_wine_session() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
end_wine_session
failed=0
total_passed=0
total_skipped=0
executables=0
for exe in "$BUILD"/tests/*_tests.exe; do
  [ -f "$exe" ] || continue
  start=$(now)
  module=$(basename "${exe%_tests.exe}")
  # From the test folder, as CTest runs them natively; on a virtual display,
  # which the window tests need.
  status=0
  (cd "$ROOT/tests/$module" 2>/dev/null || cd "$ROOT"
   xvfb-run -a wine "$exe") 2>&1 | tr -d '\r' > "${exe%.exe}.log" || status=${PIPESTATUS[0]}
  # gtest prints its summary last: a program that ends without it was cut
  # short (a Wine process ends with status 0 when its server goes away).
  if [ "$status" -eq 0 ] && ! grep -q '^\[  PASSED  \]' "${exe%.exe}.log"; then
    echo "ended before the summary of its tests" >> "${exe%.exe}.log"
    status=1
  fi
  if [ "$status" -eq 0 ]; then
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests*\.$/\1/p' "${exe%.exe}.log")
    skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests*, listed below:$/\1/p' "${exe%.exe}.log")
    total_passed=$((total_passed + ${passed:-0}))
    total_skipped=$((total_skipped + ${skipped:-0}))
    log "$(basename "$exe"): ${passed:-0} passed, ${skipped:-0} skipped in $(( $(now) - start )) s"
    # Every skipped test with the reason it gave.
    awk '/^\[ RUN/ { reason = ""; grab = 0 }
         /: Skipped$/ { grab = 1; next }
         /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
           sub(/^\[  SKIPPED \] /, ""); sub(/ \([0-9]+ ms\)$/, "")
           print "    skipped " $0 ": " reason; grab = 0; next }
         grab && !/^\[/ && NF { reason = reason (reason == "" ? "" : " ") $0 }' "${exe%.exe}.log"
  else
    failed=1
    cat "${exe%.exe}.log" >&2
    log "$(basename "$exe") FAILED"
  fi
  executables=$((executables + 1))
  end_wine_session
done
log "unit tests under Wine: $total_passed passed, $total_skipped skipped" \
    "in $executables executables$([ "$failed" -eq 0 ] || echo ", some FAILED")"

# The imaging arithmetic and the whole cartridge build must give the same
# bytes as the Linux build (a C library whose pow or float handling differed
# would show here).
compare_outputs() {
  local what=$1 linux=$2 windows=$3
  if cmp -s "$linux" "$windows"; then
    log "$what: identical to the Linux build ($(wc -c < "$linux") bytes)"
  else
    failed=1
    log "$what: differs from the Linux build ($linux, $windows)"
  fi
}
if [[ " ${native_targets[*]} " == *" picture_checksums "* ]]; then
  "$NATIVE/picture_checksums" > "$BUILD/checksums-linux.txt"
  wine "$BUILD/picture_checksums.exe" | tr -d '\r' > "$BUILD/checksums-windows.txt"
  compare_outputs "picture checksums" "$BUILD/checksums-linux.txt" "$BUILD/checksums-windows.txt"
fi
if [[ " ${native_targets[*]} " == *" picarta-build "* ]]; then
  # Pictures of every format and shape, each setting in more than one value.
  CHECK=$BUILD/cartridge-check
  rm -rf "$CHECK"
  mkdir -p "$CHECK"
  (
    cd "$CHECK"
    convert -seed 3 -size 640x480 plasma:fractal a.jpg
    convert -seed 5 -size 300x500 plasma:fractal b.png
    convert -size 123x77 gradient:yellow-green c.bmp
    convert -seed 9 -size 800x200 plasma:fractal -colors 64 d.gif
    convert -seed 11 -size 333x222 plasma:fractal -compress lzw e.tif
    convert -seed 13 -size 160x240 plasma:fractal f.tga
    convert -seed 17 -size 50x40 plasma:fractal g.pcx
    # Metafiles with text in each face, arcs and hatches: the fonts' pixels too.
    cp "$ROOT"/tests/imaging/wmf_scenes/*.wmf .
    # Stands in for the viewer: the build copies it byte for byte. A viewer
    # program opens with an ARM branch ("b 0x080000C0").
    { printf '\x2e\x00\x00\xea'; head -c 19996 /dev/urandom; } > viewer.bin
  ) >"$CHECK/make.log" 2>&1
  settings=(--viewer viewer.bin --resize fill --resample bilinear a.jpg
            --resample bicubic --gamma 7 b.png --resize fit --resample point c.bmp
            --quality 40 d.gif --resize exact --gamma 30 e.tif --no-rotate f.tga
            --quality 99 --resample bicubic g.pcx --gamma 99 --resize fit a.jpg
            --quality 1 --rotate-portrait b.png --quality 95 --resize fit text_faces.wmf
            --resize exact text_styles.wmf --resize fill arcs_pies_chords.wmf
            --resample point hatch_styles.wmf)
  if (cd "$CHECK" && "$NATIVE/picarta-build" -q -o linux.gba "${settings[@]}") \
       >"$CHECK/linux.log" 2>&1 &&
     (cd "$CHECK" && wine "$BUILD/picarta-build.exe" -q -o windows.gba "${settings[@]}") \
       >"$CHECK/windows.log" 2>&1; then
    compare_outputs "cartridge from $(ls "$CHECK" | grep -c -v -E '\.(gba|log|bin)$') pictures" \
      "$CHECK/linux.gba" "$CHECK/windows.gba"
  else
    failed=1
    log "picarta-build failed (see $CHECK/linux.log and $CHECK/windows.log)"
  fi
  # Names outside the Windows code page: the program must take its arguments
  # in UTF-16 (Wine hands them over from this UTF-8 locale), or it sees
  # question marks.
  UNI=$CHECK/unicode
  mkdir -p "$UNI"
  cp "$CHECK/a.jpg" "$UNI/φωτογραφία.jpg"
  cp "$CHECK/b.png" "$UNI/写真.png"
  names=(--viewer ../viewer.bin φωτογραφία.jpg --resize fit 写真.png)
  if (cd "$UNI" && "$NATIVE/picarta-build" -q -o linux.gba "${names[@]}") >"$UNI/linux.log" 2>&1 &&
     (cd "$UNI" && LC_ALL=C.UTF-8 wine "$BUILD/picarta-build.exe" -q -o "カートリッジ.gba" "${names[@]}") \
       >"$UNI/windows.log" 2>&1; then
    compare_outputs "cartridge from pictures with Greek and Japanese names" \
      "$UNI/linux.gba" "$UNI/カートリッジ.gba"
  else
    failed=1
    log "picarta-build failed on non-ASCII names (see $UNI/linux.log and $UNI/windows.log)"
  fi
fi

# The desktop program starts, shows its window and closes on the close
# command of its window menu, as a user would close it.
if [ -f "$BUILD/picarta.exe" ]; then
  $TRIPLE-gcc -O2 -Wall -Wextra "$ROOT/tests/windows/close_window.c" -o "$BUILD/close_window.exe"
  end_wine_session
  start=$(now)
  if timeout 300 xvfb-run -a bash -c 'wine "$1" & program=$!
                          wine "$2" "Picarta V1.1" 60; helper=$?
                          wait $program; status=$?
                          # A normal close is a successful end of the program.
                          echo "picarta.exe ended with status $status"
                          [ "$helper" -eq 0 ] && [ "$status" -eq 0 ]' _ \
       "$BUILD/picarta.exe" "$BUILD/close_window.exe" > "$BUILD/picarta-start.log" 2>&1; then
    log "picarta.exe: window \"Picarta V1.1\" shown and closed in $(( $(now) - start )) s" \
        "($(grep -a 'exit code' "$BUILD/picarta-start.log" | tr -d '\r'))"
  else
    failed=1
    cat "$BUILD/picarta-start.log" >&2
    log "picarta.exe did not show its window or did not close"
  fi
  end_wine_session
fi

# --- the main window as it looks -------------------------------------------------
# Screenshots of the main window as it opens, with three pictures added and
# the second previewed, and with its drop-down lists disabled, in
# build-win/screenshots/ (main-window.png is the README's Windows figure).
# The screenshot program checks their pixels: neither drop-down list is
# mostly black, a black frame around each picture area holds a whole
# screen's picture, and every column heading is shown whole.
check_window_look() {
  local shots=$BUILD/screenshots pictures=$WINEPREFIX/drive_c/Pictures start
  rm -rf "$shots" "$pictures"
  mkdir -p "$shots" "$pictures"
  # ImageMagick's built-in samples, as in scripts/screenshots.sh.
  convert logo: -resize 640x480! "$pictures/logo.jpg"
  convert wizard: "$pictures/wizard.png"
  convert rose: -resize 240x160! -quality 90 "$pictures/rose.jpg"
  end_wine_session
  start=$(now)
  if (cd "$shots" && timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
        wine "$BUILD/tools/picarta_screenshots.exe" --check . \
        'C:\Pictures\logo.jpg' 'C:\Pictures\wizard.png' 'C:\Pictures\rose.jpg') 2>&1 |
       tr -d '\r' > "$shots/checks.log" &&
     ! grep -q '^FAILED' "$shots/checks.log"; then
    log "window look: $(grep -c '^ok' "$shots/checks.log") checks passed on" \
        "$(ls "$shots"/main-window*.png | wc -l) screenshots in $shots in $(( $(now) - start )) s"
  else
    failed=1
    cat "$shots/checks.log" >&2
    log "window look: the screenshots or their checks failed (see $shots)"
  fi
  end_wine_session
}
if [ -f "$BUILD/tools/picarta_screenshots.exe" ]; then check_window_look; fi
log "tests under Wine took $(( $(now) - WINE_START )) s; whole run $(( $(now) - SCRIPT_START )) s"
[ "$failed" -eq 0 ] || die "tests failed under Wine"
log "all Windows tests passed"
