#!/usr/bin/env bash
# Builds Zelbrik (installing what is missing) and starts it in build/, where
# it keeps its options.zb and last-match.zbr.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
cd build
exec ./zelbrik "$@"
