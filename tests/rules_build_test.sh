#!/usr/bin/env bash
# The rules build with no library of the platform present: their sources
# (sources.cmake's list) are compiled and linked into rules_only_check with
# the C++ standard library alone. No include path leads to Allegro, SDL,
# ENet, ALSA or X11, and the first include directory holds headers of
# those names that stop the compiler, so that a rules file including one,
# or zelbrik.h, fails the build. The program then checks the golden
# replays, which must give the lines recorded for them.
#   rules_build_test.sh CXX SOURCE_DIR VERSION_DIR WORK_DIR
set -euo pipefail
cxx=$1 src=$2 version_dir=$3 work=$4

rm -rf "$work"
mkdir -p "$work/poison"
for header in allegro.h SDL.h SDL2/SDL.h enet/enet.h alsa/asoundlib.h X11/Xlib.h; do
    mkdir -p "$(dirname "$work/poison/$header")"
    echo "#error \"the rules include <$header>\"" > "$work/poison/$header"
done

# The list between "set(ZELBRIK_RULES_SOURCES" and its closing parenthesis.
mapfile -t sources < <(sed -n '/^set(ZELBRIK_RULES_SOURCES/,/)/p' "$src/sources.cmake" |
    grep -o 'src/[A-Za-z0-9_]*\.cpp')
if [ "${#sources[@]}" -eq 0 ]; then
    echo "FAIL: no rules sources found in sources.cmake"
    exit 1
fi
echo "rules sources: ${sources[*]}"

cd "$src"
"$cxx" -std=c++17 -O2 -Wall -Wextra -I "$work/poison" -I src -I "$version_dir" \
    -o "$work/rules_only_check" tests/rules_only_check.cpp "${sources[@]}"

# Linked with the C++ and C run-time libraries only.
needed=$(readelf -d "$work/rules_only_check" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
    case $lib in
        libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.*) ;;
        *) echo "FAIL: rules_only_check needs $lib"; exit 1 ;;
    esac
done

cd tests/replays
got=$("$work/rules_only_check" $(cut -d' ' -f1 expected.txt)) || true
if [ "$got" != "$(cat expected.txt)" ]; then
    echo "FAIL: the rules alone do not give the golden replays' lines"
    diff <(echo "$got") expected.txt || true
    exit 1
fi
echo "$got"
