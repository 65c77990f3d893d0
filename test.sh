#!/usr/bin/env bash
# Builds Zelbrik with its tests (installing what is missing) and runs every test.
#   ./test.sh [CTEST-ARGS...]             in build/
#   ./test.sh --sanitize [CTEST-ARGS...]  the same with AddressSanitizer and
#                                         UBSan, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
build=build
config=(-DCMAKE_BUILD_TYPE=Release)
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
