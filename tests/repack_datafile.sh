#!/usr/bin/env bash
# Generates and packs zelbrik.dat once more from scratch and checks that
# the result is byte for byte the one the build made.
#   repack_datafile.sh MAKE_ASSETS PACK_SCRIPT DAT_TOOL BUILT_DATAFILE
set -euo pipefail
make_assets=$1 pack=$2 dat_tool=$3 built=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/assets"
"$make_assets" "$tmp/assets"
bash "$pack" "$dat_tool" "$tmp/assets" "$tmp/zelbrik.dat"
if ! cmp "$tmp/zelbrik.dat" "$built"; then
    echo "a second build of the datafile differs from the first" >&2
    exit 1
fi
echo "the rebuilt datafile is identical ($(stat -c %s "$built") bytes)"
