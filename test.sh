#!/usr/bin/env bash
# Builds Zelbrik with its tests (installing what is missing) and runs every test.
#   ./test.sh [CTEST-ARGS...]             in build/, with the web page's test
#                                         (its first run builds the libraries'
#                                         cache for the page, minutes)
#   ./test.sh --sanitize [CTEST-ARGS...]  the same with AddressSanitizer and
#                                         UBSan, in build-sanitize/, no page
set -euo pipefail
cd "$(dirname "$0")"
build=build
config=(-DCMAKE_BUILD_TYPE=Release -DZELBRIK_WEB=ON)
if [ "${1:-}" = "--sanitize" ]; then
    shift
    build=build-sanitize
    config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELBRIK_SANITIZE=ON)
fi
scripts/install-deps.sh --test
cmake -S . -B "$build" "${config[@]}" -DZELBRIK_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
