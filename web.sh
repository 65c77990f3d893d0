#!/usr/bin/env bash
# Builds Zelbrik for a web page into build-web/: index.html, zelbrik.js,
# zelbrik.wasm and zelbrik.data (the datafile). The libraries come from
# Debian's source packages, built once into a cache (scripts/web-deps.sh).
#
#   ./web.sh                 builds
#   ./web.sh --serve [PORT]  builds, then serves the page on the loopback
set -euo pipefail
cd "$(dirname "$0")"

serve=0
port=8070
case "${1:-}" in
--serve) serve=1; port=${2:-$port} ;;
"") ;;
*) echo "usage: ./web.sh [--serve [PORT]]" >&2; exit 2 ;;
esac

scripts/install-deps.sh --web
# This emscripten finds its own tools only under Debian's node modules.
export NODE_PATH=/usr/share/nodejs
deps=$(scripts/web-deps.sh)
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# The datafile is made by the desktop build's own generator.
cmake -S . -B build-web/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web/native --target datafile -j "$jobs" >/dev/null

emcmake cmake -S platform/web -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELBRIK_WEB_DEPS="$deps" -DZELBRIK_DATAFILE="$PWD/build-web/native/zelbrik.dat" >/dev/null
cmake --build build-web -j "$jobs"

if [ "$serve" = 1 ]; then
    echo "Zelbrik is at http://127.0.0.1:$port/"
    cd build-web
    exec python3 -m http.server --bind 127.0.0.1 "$port"
fi
