# The real game given damaged datafiles, with sound on (so that the music
# module would go through DUMB): each committed damaged file, the real
# datafile claiming one object more, and a FIFO, a directory and a device
# named zelbrik.dat are refused at once with one line and status 1, with no
# core and no file written (start-up reads options.zb before the datafile,
# and would create it when missing, so each run has one); a module whose
# song never ends loads at once.
here=$(dirname "$0")
. "$here/harness.sh"

cases_dir="$here/../fuzz/cases"
progress=$'Init: Main\nInit: Keyboard\nInit: Clock\nInit: Sound\nLoad: Data\n'

start_x
setup_audio_capture
# A crash would leave a core file in the working directory.
ulimit -c unlimited 2>/dev/null || true

# Volumes 100 and 30.
options="$HARNESS_TMP/options.zb"
printf '\144\0\0\0\036\0\0\0' > "$options"

# new_workdir: an empty working directory but for its options.zb.
new_workdir()
{
    make_workdir
    cp "$options" "$WORKDIR/options.zb"
}

# refused WHAT WHY: the game started last refuses its zelbrik.dat for WHY,
# and its directory holds what it held before, unchanged.
refused()
{
    local what=$1 why=$2
    wait_game 60
    expect_eq "$what: exit status" "1" "$GAME_STATUS"
    expect_file_text "$what: standard output" "$GAME_OUT" "$progress"
    expect_file_text "$what: standard error" "$GAME_ERR" "Zelbrik Error: Bad 'zelbrik.dat': $why!"$'\n'
    expect_eq "$what: files in the working directory" $'options.zb\nzelbrik.dat' "$(ls -A "$WORKDIR")"
    cmp -s "$options" "$WORKDIR/options.zb" || fail "$what: options.zb changed"
}

# ---------------------------------------------------------------- damaged files
# The full program carries a good datafile of its own; a damaged one in the
# current directory is refused, not passed over.
count=0
while IFS=$'\t' read -r file why; do
    case "$file" in '#'* | '') continue ;; esac
    new_workdir
    cp "$cases_dir/$file" "$WORKDIR/zelbrik.dat"
    start_game "$ZELBRIK_BIN"
    refused "$file" "$why"
    count=$((count + 1))
done < "$cases_dir/refused.txt"
[ "$count" -gt 0 ] || fail "no damaged files were listed"

# The real datafile with an object count of 40.
new_workdir
cp "$ZELBRIK_DATAFILE" "$WORKDIR/zelbrik.dat"
printf '\0\0\0\050' | dd of="$WORKDIR/zelbrik.dat" bs=1 seek=8 conv=notrunc status=none
start_game "$ZELBRIK_BIN"
refused "the real datafile counting 40 objects" "object 39 is cut short"

# ---------------------------------------------------------------- not files
# Opening a FIFO would wait for a writer; /dev/zero never ends.
new_workdir
mkfifo "$WORKDIR/zelbrik.dat"
start_game "$ZELBRIK_BIN"
refused "a FIFO" "it is not a regular file"

new_workdir
mkdir "$WORKDIR/zelbrik.dat"
start_game "$ZELBRIK_BIN"
refused "a directory" "it is not a regular file"

new_workdir
ln -s /dev/zero "$WORKDIR/zelbrik.dat"
start_game "$ZELBRIK_BIN"
refused "a device" "it is not a regular file"

# ---------------------------------------------------------------- an endless song
# DUMB's full reader would play this module through at load for good; the
# game reads it at once and shows its (tiny) splash.
new_workdir
cp "$here/../fuzz/seeds/endless_song.dat" "$WORKDIR/zelbrik.dat"
start_game "$ZELBRIK_BIN"
graphics_set() { grep -q '^Init: GFX$' "$GAME_OUT"; }
wait_until 30 "the game with the endless song to set its graphics mode" graphics_set
game_running || fail "the game with the endless song ended: $(cat "$GAME_ERR")"
stop_game
