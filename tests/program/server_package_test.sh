# zelbrik-server's Debian package, made by the same cpack run as the
# game's: its control fields, its files as `cmake --install --component
# server` puts them, the settings kept as a conffile, a unit systemd
# accepts, a server that runs from the package with its settings, and
# nothing lintian complains about.
here=$(dirname "$0")
. "$here/harness.sh"

build=${ZELBRIK_BUILD_DIR:?ZELBRIK_BUILD_DIR is not set}
package_deb zelbrik-server
deb=$DEB

field() { dpkg-deb -f "$deb" "$1"; }
expect_eq "Package" zelbrik-server "$(field Package)"
expect_eq "Version" 1.0 "$(field Version)"
expect_eq "the description's first line" "rendezvous and relay server for Zelbrik's network matches" \
    "$(field Description | head -n 1)"
depends=$(field Depends)
for lib in libenet7 libc6; do
    grep -q "\\b$lib\\b" <<< "$depends" || fail "Depends lacks $lib: $depends"
done
for lib in liballegro4.4 libasound2 libsdl2 libx11; do
    grep -q "\\b$lib" <<< "$depends" && fail "the server depends on $lib: $depends"
done

listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<< "$listing" | sort)
installed="$HARNESS_TMP/installed"
DESTDIR="$installed" cmake --install "$build" --prefix /usr --component server > /dev/null \
    || fail "cmake --install --component server failed"
expect_eq "the package's files, as cmake installs them" \
    "$(cd "$installed" && find . -type f -printf '%P\n' | sort)" "$files"
for f in usr/games/zelbrik-server usr/share/man/man6/zelbrik-server.6.gz \
        lib/systemd/system/zelbrik-server.service etc/zelbrik/server.conf; do
    grep -qx "$f" <<< "$files" || fail "the package lacks $f"
done
expect_eq "owners" "root/root" "$(awk '{ print $2 }' <<< "$listing" | sort -u)"
unpacked="$HARNESS_TMP/unpacked"
dpkg-deb -x "$deb" "$unpacked"
dpkg-deb -e "$deb" "$unpacked/DEBIAN"
expect_eq "conffiles" /etc/zelbrik/server.conf "$(cat "$unpacked/DEBIAN/conffiles")"
readelf -S "$unpacked/usr/games/zelbrik-server" | grep -q '\.symtab' && fail "the packaged server is not stripped"
expect_eq "the server's version" "zelbrik-server version 1.0" "$("$unpacked/usr/games/zelbrik-server" --version)"
"$unpacked/usr/games/zelbrik-server" --config "$unpacked/etc/zelbrik/server.conf" --check-config \
    > "$HARNESS_TMP/check.txt" 2>&1 || fail "the packaged settings are refused: $(cat "$HARNESS_TMP/check.txt")"
# A bad setting is named with its line.
printf 'index = 40\n' > "$HARNESS_TMP/bad.conf"
"$unpacked/usr/games/zelbrik-server" --config "$HARNESS_TMP/bad.conf" --check-config > "$HARNESS_TMP/bad.txt" 2>&1 \
    && fail "index 40 was taken"
grep -q "bad.conf:1: index" "$HARNESS_TMP/bad.txt" || fail "the bad setting is not named: $(cat "$HARNESS_TMP/bad.txt")"

# The unit, with its program where the package puts it.
if command -v systemd-analyze > /dev/null; then
    unit="$HARNESS_TMP/unit/zelbrik-server.service"
    mkdir -p "$(dirname "$unit")"
    sed "s|/usr/games/zelbrik-server|$unpacked/usr/games/zelbrik-server|; s|/etc/zelbrik|$unpacked/etc/zelbrik|" \
        "$unpacked/lib/systemd/system/zelbrik-server.service" > "$unit"
    SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$unit" > "$HARNESS_TMP/verify.txt" 2>&1 \
        || fail "systemd-analyze: $(cat "$HARNESS_TMP/verify.txt")"
    grep -q "zelbrik-server" "$HARNESS_TMP/verify.txt" && fail "systemd-analyze: $(cat "$HARNESS_TMP/verify.txt")"
else
    note "systemd-analyze is not installed: the unit was not verified"
fi

if command -v lintian > /dev/null; then
    lintian --tag-display-limit 0 "$deb" > "$HARNESS_TMP/lintian.txt" 2>&1 || true
    ! grep -q '^[EW]: ' "$HARNESS_TMP/lintian.txt" || fail "lintian: $(cat "$HARNESS_TMP/lintian.txt")"
else
    note "lintian is not installed: the package was not linted"
fi
