# The Debian package: cpack builds zelbrik_1.0_amd64.deb from the build
# tree; its control fields are right, it holds the install tree with root
# ownership and plain modes and a stripped game, built with Debian's
# hardening flags, and lintian finds nothing to complain about.
here=$(dirname "$0")
. "$here/harness.sh"

build=${ZELBRIK_BUILD_DIR:?ZELBRIK_BUILD_DIR is not set}
package_deb zelbrik
deb=$DEB

# ---------------------------------------------------------------- control
field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "Package" zelbrik "$(field Package)"
expect_eq "Version" 1.0 "$(field Version)"
expect_eq "Architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
expect_eq "Section" games "$(field Section)"
expect_eq "Priority" optional "$(field Priority)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
expect_eq "the description's first line" "arcade bat-and-ball game with rockets" "$(field Description | head -n 1)"
[ "$(field Description | wc -l)" -ge 4 ] || fail "the description has no long text"
# Dependencies come from the libraries the game is linked with, and the
# one it opens when the pads start.
depends=$(field Depends)
for lib in liballegro4.4 libasound2 libc6 libsdl2-2.0-0 libminiupnpc17 libnatpmp1; do
    grep -q "\\b$lib\\b" <<< "$depends" || fail "Depends lacks $lib: $depends"
done

# ---------------------------------------------------------------- contents
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<< "$listing" | sort)
installed="$HARNESS_TMP/installed"
DESTDIR="$installed" cmake --install "$build" --prefix /usr > /dev/null || fail "cmake --install failed"
expect_eq "the package's files, as cmake installs them" \
    "$(cd "$installed" && find . -type f -printf '%P\n' | sort)" "$files"
owners=$(awk '{ print $2 }' <<< "$listing" | sort -u)
expect_eq "owners" "root/root" "$owners"
expect_eq "mode of the game" "-rwxr-xr-x" "$(awk '$6 == "./usr/games/zelbrik" { print $1 }' <<< "$listing")"
expect_eq "modes of the other files" "-rw-r--r--" \
    "$(awk '$1 !~ /^d/ && $6 != "./usr/games/zelbrik" { print $1 }' <<< "$listing" | sort -u)"
unpacked="$HARNESS_TMP/unpacked"
dpkg-deb -x "$deb" "$unpacked"
readelf -S "$unpacked/usr/games/zelbrik" | grep -q '\.symtab' && fail "the packaged game is not stripped"
expect_eq "the game's own version" "Zelbrik version $(field Version)" "$("$unpacked/usr/games/zelbrik" --version)"

# ---------------------------------------------------------------- lintian
command -v lintian > /dev/null || fail "lintian is not installed (scripts/install-deps.sh --test installs it)"
# lintian shows errors and warnings; any of them fails.
# Its informational tags say whether the game was built hardened.
lintian --display-info --tag-display-limit 0 "$deb" > "$HARNESS_TMP/lintian.txt" 2>&1 || true
! grep -q '^[EW]: ' "$HARNESS_TMP/lintian.txt" || fail "lintian: $(cat "$HARNESS_TMP/lintian.txt")"
# A sanitizer build keeps its own flags; the package is made from the
# Release build.
[ -n "${ZELBRIK_SANITIZE:-}" ] || ! grep -q 'hardening-no-' "$HARNESS_TMP/lintian.txt" \
    || fail "the game is not built hardened: $(grep 'hardening-no-' "$HARNESS_TMP/lintian.txt")"
