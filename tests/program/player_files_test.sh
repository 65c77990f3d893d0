# The player's files are never destroyed: each thing that can stand where
# the game reads or writes, met by the real game (the installed one where
# the case is about its places). Each case: how the game ended, the first
# line of its standard error, and what is left in the place afterwards.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/tour_lib.sh"

root="$HARNESS_TMP/root"
DESTDIR="$root" cmake --install "${ZELBRIK_BUILD_DIR:?ZELBRIK_BUILD_DIR is not set}" \
    --prefix /usr > "$HARNESS_TMP/install.log" 2>&1 \
    || fail "cmake --install failed: $(cat "$HARNESS_TMP/install.log")"
installed="$root/usr/games/zelbrik"
start_x
START="^Init: GFX$"

# Runs until the display is up, then ends it with TERM as a player's
# desktop would (status 143).
until_started() { wait_until 30 "the display" grep -q "$START" "$GAME_OUT"; stop_game; }
# Ends at once by itself: a refused command line or home.
by_itself() { wait_game 30; }
# A match played for a moment, then TERM.
# The game's first frame has put its line in COUNTS before the intro shows.
export ZELBRIK_COUNTS="$HARNESS_TMP/counts"
mid_match()
{
    local base
    skip_intro
    base=$(ticks_in "$ZELBRIK_COUNTS")
    tour_match 1
    wait_ticks "$ZELBRIK_COUNTS" $((base + 30)) 30 "the match to run"
    kill -TERM "$(game_process)"
    wait_game 10
}
# F11 from fullscreen to the window, kept in the settings, then TERM.
after_f11()
{
    wait_until 30 "the display" grep -q "$START" "$GAME_OUT"
    skip_intro
    press F11
    wait_until 10 "the settings to say the window" grep -qx "fullscreen = no" "$WORKDIR/mine/real.cfg"
    stop_game
}

kind() { stat -c %F "$1"; }
checks_as() { "$ZELBRIK_BIN" --check-replay "$1" | grep -q ", $2, lives "; }

# One case per line: NAME|SETUP (in $WORKDIR)|GAME AND ARGUMENTS|HOW IT RUNS|
# STATUS|FIRST LINE OF STANDARD ERROR (a grep pattern; "" for none)|CHECK
# (in $WORKDIR, after).
while IFS='|' read -r name setup args runs status first check; do
    [ -n "$name" ] || continue
    note "$name"
    make_workdir
    (cd "$WORKDIR" && eval "$setup") || fail "$name: setup"
    eval "start_game env $args"
    $runs
    expect_eq "$name: status" "$status" "$GAME_STATUS"
    if [ -z "$first" ]; then
        expect_file_text "$name: standard error" "$GAME_ERR" ""
    else
        grep -q "$first" <(head -n 1 "$GAME_ERR") || fail "$name: standard error: $(head -c 2000 "$GAME_ERR")"
    fi
    LC_ALL=C grep -q '[^[:print:]]' "$GAME_ERR" && fail "$name: raw bytes on standard error"
    (cd "$WORKDIR" && eval "$check") || fail "$name: afterwards: $(ls -lAR "$WORKDIR")"
done <<'EOF'
a symlinked zelbrik.cfg: saved through to its target|mkdir mine && printf '[display]\nfullscreen = yes\n' > mine/real.cfg && ln -s mine/real.cfg zelbrik.cfg|"$ZELBRIK_BIN" --fullscreen|after_f11|143||[ -L zelbrik.cfg ] && grep -qx 'scale = auto' mine/real.cfg
--record onto a device|:|"$ZELBRIK_BIN" --fullscreen --record /dev/full|by_itself|2|^zelbrik: --record /dev/full: it is a device, not a file$|[ "$(kind /dev/full)" = "character special file" ] && [ -z "$(ls -A)" ]
--record onto a directory|mkdir rec|"$ZELBRIK_BIN" --fullscreen --record rec|by_itself|2|^zelbrik: --record rec: it is a directory, not a file$|[ -z "$(ls -A rec)" ]
--record into a place that cannot be|:|"$ZELBRIK_BIN" --fullscreen --record /proc/nonexistent/x.zbr|by_itself|2|^zelbrik: --record /proc/nonexistent/x.zbr: No such file or directory$|[ -z "$(ls -A)" ]
zelbrik.cfg a directory|mkdir zelbrik.cfg|"$ZELBRIK_BIN" --fullscreen|until_started|143|^Zelbrik: cannot read zelbrik.cfg: it is a directory, not a file; using the default settings$|[ -d zelbrik.cfg ]
zelbrik.cfg and options.zb FIFOs|mkfifo zelbrik.cfg options.zb|"$ZELBRIK_BIN" --fullscreen|until_started|143|^Zelbrik: cannot read zelbrik.cfg: it is a FIFO, not a file; using the default settings$|[ -p zelbrik.cfg ] && [ -p options.zb ] && grep -qx "Zelbrik: options.zb cannot be read: it is a FIFO, not a file; using the default volumes and leaving the file as it is" "$GAME_ERR"
options.zb damaged|printf 'xyz' > options.zb|"$ZELBRIK_BIN" --fullscreen|until_started|143|^Zelbrik: options.zb is damaged (3 bytes, not 8); using the default volumes and leaving the file as it is$|[ "$(cat options.zb)" = xyz ]
TERM mid-match: the ticks played kept|:|"$ZELBRIK_BIN" --fullscreen --record rec.zbr|mid_match|143||checks_as rec.zbr interrupted && checks_as last-match.zbr interrupted
a 50 MB zelbrik.cfg of random bytes|head -c 50000000 /dev/urandom > bytes && tr "[" x < bytes > zelbrik.cfg && rm bytes && md5sum zelbrik.cfg > ../sum|"$ZELBRIK_BIN" --fullscreen|until_started|143|^Zelbrik: zelbrik.cfg is larger than 64 KB|[ "$(wc -l < "$GAME_ERR")" -le 7 ] && grep -q 'more lines like these are not used$' "$GAME_ERR" && md5sum -c --quiet ../sum
HOME missing: the installed game makes nothing|:|-u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=/nonexistent/x "$installed" --fullscreen|by_itself|1|^Zelbrik Error: The home directory '/nonexistent/x' is not there to keep the player's files in!$|[ ! -e /nonexistent ] && [ "$(wc -l < "$GAME_ERR")" -eq 1 ]
EOF

# ---------------------------------------------------------------- the installed game's places
# The first start writes the settings under ~/.config with every setting;
# a file at the old place is moved there once, with a line; matches go
# into replays/ beside options.zb.

users="$HARNESS_TMP/users"
mkdir -p "$users/home/.local/share/zelbrik"
printf '[display]\nscale = 2\n' > "$users/home/.local/share/zelbrik/zelbrik.cfg"
make_workdir
start_game env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$users/home" "$installed" --fullscreen
until_started
cfg="$users/home/.config/zelbrik/zelbrik.cfg"
grep -qx "Zelbrik: moved '$users/home/.local/share/zelbrik/zelbrik.cfg' to '$cfg', where it is kept from now on" "$GAME_OUT" \
    || fail "no line about the move: $(cat "$GAME_OUT")"
grep -qx 'scale = 2' "$cfg" || fail "the moved file lost its setting"
[ ! -e "$users/home/.local/share/zelbrik/zelbrik.cfg" ] || fail "the old file is still there"
rm -r "$users/home/.config"
start_game env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$users/home" "$installed" --fullscreen
ZELBRIK_BIN=$installed mid_match
grep -q '^; ' "$cfg" && grep -qx 'dead_zone = 25' "$cfg" || fail "the first start's settings: $(cat "$cfg")"
[ "$(ls "$users/home/.local/share/zelbrik/replays" | grep -c '^match-.*\.zbr$')" = 1 ] \
    || fail "no match in replays/: $(ls -A "$users/home/.local/share/zelbrik")"
