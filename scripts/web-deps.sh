#!/usr/bin/env bash
# Builds the libraries the browser build links to, SDL2, Allegro 4 and DUMB
# (with its Allegro glue), for WebAssembly with Debian's emscripten, from
# Debian's own source packages. They go into a cache directory outside the
# source tree, one per set of versions and per version of this script, so
# that later runs find them built; the first run takes a few minutes.
#
#   scripts/web-deps.sh          builds what is missing, prints the directory
#
# The directory holds include/ and lib/ (libSDL2.a, liballeg.a, libdumb.a,
# libaldmb.a). ZELBRIK_WEB_CACHE chooses where the cache lives.
set -euo pipefail

SDL_VERSION=2.26.5+dfsg-1
ALLEGRO_VERSION=2:4.4.3.1-3
DUMB_VERSION=1:0.9.3-6

here=$(cd "$(dirname "$0")" && pwd)
cache=${ZELBRIK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelbrik-web}
# What the project changes in a library is a patch in web-patches/, named
# after the library; the patches are part of the cache's key.
patches=$here/web-patches
key=$( { echo "$SDL_VERSION $ALLEGRO_VERSION $DUMB_VERSION"; cat "$0" "$patches"/*.patch; } \
       | sha256sum | cut -c1-16)
prefix=$cache/deps-$key
# This emscripten finds its own tools only under Debian's node modules.
export NODE_PATH=/usr/share/nodejs
jobs=${WEB_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}

if [ -f "$prefix/done" ]; then
    echo "$prefix"
    exit 0
fi

say() { echo "web-deps: $*" >&2; }
work=$cache/work-$key
rm -rf "$work"
mkdir -p "$work/src"

# ---------------------------------------------------------------- sources
# apt-get source with deb-src entries made from the system's own deb
# entries, in an apt configuration of our own: /etc stays as it is.
apt_dir=$work/apt
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && sed -n '/^Types:/{s/^Types:.*/Types: deb-src/};p' "$f" > "$apt_dir/parts/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$apt_dir/parts/from-list.list"
fi
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/parts"
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -qq)
# As root apt would hand the download to its own user, who cannot write here.
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)
say "reading the source package lists"
apt-get "${apt_opts[@]}" update

# Only the upstream tarball is used: the Debian patches change the
# packaging, not what is built here (and a mirror may lack them), so a
# missing diff is no failure.
fetch() {  # package version tarball-glob
    (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "$1=$2" >/dev/null 2>&1 || true)
    local tarball
    tarball=$(ls "$work/src"/$3 2>/dev/null | head -1)
    if [ -z "$tarball" ]; then
        say "could not fetch the source of $1 $2"
        exit 1
    fi
    mkdir -p "$work/src/$1"
    tar -xf "$tarball" -C "$work/src/$1" --strip-components=1
    local p
    for p in "$patches/$1"-*.patch; do
        [ -e "$p" ] && patch -s -d "$work/src/$1" -p1 < "$p"
    done
    return 0
}
say "fetching the sources"
fetch libsdl2 "$SDL_VERSION" 'libsdl2_*.orig.tar.*'
fetch allegro4.4 "$ALLEGRO_VERSION" 'allegro4.4_*.orig.tar.*'
fetch libdumb "$DUMB_VERSION" 'libdumb_*.orig.tar.*'

mkdir -p "$prefix.new/include" "$prefix.new/lib"
out=$prefix.new

# ---------------------------------------------------------------- SDL2
# emscripten's own SDL port would be downloaded; Debian's is read-only.
say "building SDL2"
emcmake cmake -S "$work/src/libsdl2" -B "$work/sdl" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out" -DSDL_STATIC=ON -DSDL_SHARED=OFF -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF >"$work/sdl.log" 2>&1 || { tail -30 "$work/sdl.log" >&2; exit 1; }
ninja -C "$work/sdl" -j "$jobs" install >>"$work/sdl.log" 2>&1 || { tail -30 "$work/sdl.log" >&2; exit 1; }

# ---------------------------------------------------------------- Allegro
# The library alone, without modules or drivers for the desktop: the
# game's web system driver supplies the timer, keys and sound.
say "building Allegro"
emcmake cmake -S "$work/src/allegro4.4" -B "$work/allegro" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSHARED=OFF -DWANT_MODULES=OFF -DWANT_X11=OFF -DWANT_OSS=OFF -DWANT_ALSA=OFF \
    -DWANT_JACK=OFF -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF \
    -DWANT_JPGALLEG=OFF -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF \
    -DWANT_DOCS=OFF -DRT_LIBRARY=rt >"$work/allegro.log" 2>&1 || { tail -30 "$work/allegro.log" >&2; exit 1; }
ninja -C "$work/allegro" -j "$jobs" allegro >>"$work/allegro.log" 2>&1 || { tail -30 "$work/allegro.log" >&2; exit 1; }
cp "$work/allegro/lib/liballeg.a" "$out/lib/"
cp -r "$work/src/allegro4.4/include/." "$out/include/"
cp -r "$work/allegro/include/." "$out/include/"
# The library's internal headers, for the web system driver.
# (allegro/internal/aintern.h is among the public tree already.)

# ---------------------------------------------------------------- DUMB
say "building DUMB"
dumb=$work/src/libdumb
mkdir -p "$work/dumb/core" "$work/dumb/allegro"
compile_all() {  # object-dir source-files...
    local dir=$1
    shift
    printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
        'emcc -O2 -w -I"$0/include" -I"$1/include" -c "{}" -o "$2/$(basename "{}" .c).o"' \
        "$dumb" "$out" "$dir"
}
compile_all "$work/dumb/core" "$dumb"/src/core/*.c "$dumb"/src/helpers/*.c "$dumb"/src/it/*.c
emar rcs "$out/lib/libdumb.a" "$work/dumb/core"/*.o
compile_all "$work/dumb/allegro" "$dumb"/src/allegro/*.c
emar rcs "$out/lib/libaldmb.a" "$work/dumb/allegro"/*.o
cp "$dumb/include/dumb.h" "$dumb/include/aldumb.h" "$out/include/"

touch "$out/done"
rm -rf "$prefix"
mv "$out" "$prefix"
rm -rf "$work"
say "built into $prefix"
echo "$prefix"
