# Two real games on the loopback, each on an X server of its own, one
# hosting and one joining: both go from the waiting screen into the same
# two-player match; the host's keys move the left paddle and the guest's
# the right one, alike on both screens; Escape then Y on the guest ends the
# match on both, the host saying why; each keeps the match as a replay that
# --check-replay confirms. The host's input delay (its zelbrik.cfg says 2)
# is the guest's too (whose own says 5). F3 shows the network's figures
# in a box over the host's picture, and F3 again hides them; the guest's
# picture has none. Escape on the waiting screen ends with status 0.
# Two games with different datafiles both refuse to play, with one line;
# the host waits on for another guest.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"
. "$here/two_games_lib.sh"

# A free UDP port on the loopback.
port=$(( 20000 + $$ % 20000 ))
while ss -Hlun "sport = :$port" | grep -q .; do port=$((port + 1)); done

GUEST_DIR="$HARNESS_TMP/guest"

# ------------------------------------------------------------ the match

start_x
start_guest_x
make_workdir
printf '[network]\ndelay = 2\n' > "$WORKDIR/zelbrik.cfg"
mkdir -p "$GUEST_DIR"
printf '[network]\ndelay = 5\n' > "$GUEST_DIR/zelbrik.cfg"
start_game "$ZELBRIK_BIN" --fullscreen --host "$port"
wait_until 30 "the host to listen on $port" sh -c "ss -Hlun 'sport = :$port' | grep -q ."
start_guest "$GUEST_DIR" "$ZELBRIK_BIN" --fullscreen --join "127.0.0.1:$port"

# The countdown takes two seconds; then both paddles stand where the
# match's seed put them, the same on both screens.
wait_until 60 "both screens to show the same match" screens_agree
note "paddles at $HOST_L and $HOST_R on both screens"
grep -q "^Zelbrik: input delay 2 ticks (set, round trip [0-9]* ms)$" "$GAME_ERR" ||
    fail "the host did not say its delay: $(cat "$GAME_ERR")"
grep -qx "Zelbrik: input delay 2 ticks (the host's)" "$HARNESS_TMP/guest.err" ||
    fail "the guest did not take the host's delay: $(cat "$HARNESS_TMP/guest.err")"
start_l=$HOST_L start_r=$HOST_R

# The figures' box: white lines of text on black, at the foot of the
# picture between the paddles.
figures_white() { count_colour "$1" 76 142 168 56 "$WHITE"; }
figures_shown() { [ "$(figures_white "$1")" -gt 400 ] && [ "$(count_colour "$1" 76 142 168 56 "$BLACK")" -gt 5000 ]; }
figures_hidden() { [ "$(figures_white "$1")" -lt 50 ]; }
look=$(new_shot figures)
screenshot "$look"
figures_hidden "$look" || fail "white in the figures' box before F3: $(figures_white "$look")"
press F3
shot_until 20 "the figures after F3" "$look" figures_shown
note "F3 showed the figures ($(figures_white "$look") white pixels)"
on_guest screenshot "$look"
figures_hidden "$look" || fail "the guest shows figures it was not asked for"
press F3
shot_until 20 "the figures to go after F3 again" "$look" figures_hidden

steer "" "$start_l" Up Down
LAST=
wait_until 30 "both screens to agree after the host's keys" screens_agree
[ "$HOST_L" != "$start_l" ] || fail "the host's key did not move the left paddle (at $HOST_L)"
expect_eq "the right paddle after the host's keys" "$start_r" "$HOST_R"
note "the host moved the left paddle from $start_l to $HOST_L"
moved_l=$HOST_L

steer on_guest "$start_r" w s
LAST=
wait_until 30 "both screens to agree after the guest's keys" screens_agree
[ "$HOST_R" != "$start_r" ] || fail "the guest's key did not move the right paddle (at $HOST_R)"
expect_eq "the left paddle after the guest's keys" "$moved_l" "$HOST_L"
note "the guest moved the right paddle from $start_r to $HOST_R"

# Escape, then Y on the guest: the guest goes back to its menu, and the
# host says that the other player left until a key is pressed, then shows
# its menu too.
on_guest xdotool keydown Escape; sleep 0.1; on_guest xdotool keyup Escape
prompt=$(new_shot guest-prompt)
guest_prompt() { on_guest screenshot "$prompt"; [ "$(count_colour "$prompt" 75 100 144 8 "$WHITE")" -gt 50 ]; }
wait_until 20 "the guest's quit prompt" guest_prompt
on_guest xdotool keydown y; sleep 0.1; on_guest xdotool keyup y
menu=$(new_shot menu)
guest_menu() { on_guest screenshot "$menu"; is_menu "$menu"; }
wait_until 60 "the guest's menu" guest_menu
wait_until 60 "the host to say why the match ended" grep -q "The other player left the match." "$GAME_ERR"
held=$(new_shot held)
sleep 1
screenshot "$held"
! is_menu "$held" || fail "the host's message went before a key was pressed"
press space
shot_until 60 "the host's menu" "$menu" is_menu
stop_game
stop_guest

for side in "$WORKDIR" "$GUEST_DIR"; do
    out=$("$ZELBRIK_BIN" --check-replay "$side/last-match.zbr") || fail "the replay in $side does not check: $out"
    case "$out" in
    "ok: two-player match, "*", left by the prompt, "*) note "$out" ;;
    *) fail "unexpected check of the match in $side: $out" ;;
    esac
done

# ------------------------------------------------------------ cancelling

# Escape on the waiting screen ends the run with status 0, as does
# Escape while a guest knocks at a port where no one hosts.
for how in "--host $port" "--join 127.0.0.1:$port"; do
    start_game "$ZELBRIK_BIN" --fullscreen $how
    wait_until 30 "the waiting screen ($how)" sh -c "grep -q 'Init: GFX' '$GAME_OUT'"
    waiting=$(new_shot waiting)
    # Its lines, white on the game's black: the X server's grey before the
    # window is up has no black in it, and a key pressed then is lost.
    shot_until 30 "the waiting screen's lines ($how)" "$waiting" sh -c \
        "[ \"\$(convert \"\$0\" -crop 320x40+0+80 +repage -format '%[fx:maxima.r] %[fx:minima.r]' info:)\" = '1 0' ]"
    press Escape
    wait_game 30
    expect_eq "the status after Escape on the waiting screen ($how)" 0 "$GAME_STATUS"
done

# ------------------------------------------------------------ a mismatch

# The host plays with a zelbrik.dat of its own, whole and valid but for one
# pixel of the splash picture: both sides say that the datafiles differ,
# in one line; the guest ends with status 1 once a key is pressed, and the
# host turns it away and waits on for another, the line on its screen.
make_workdir
perl -e '
    my ($from, $to, $want) = @ARGV;
    open(my $f, "<:raw", $from) or die "cannot read $from\n";
    local $/;
    my $d = <$f>;
    substr($d, 0, 8) eq "slh.ALL." or die "$from: not an uncompressed datafile\n";
    my $p = 12;
    for my $i (0 .. $want) {
        while (substr($d, $p, 4) eq "prop") { $p += 12 + unpack("N", substr($d, $p + 8, 4)); }
        my $size = unpack("N", substr($d, $p + 4, 4));
        $p += 12;
        if ($i == $want) { substr($d, $p + $size - 1, 1) = chr(ord(substr($d, $p + $size - 1, 1)) ^ 1); }
        $p += $size;
    }
    open(my $o, ">:raw", $to) or die "cannot write $to\n";
    print $o $d;
' "$ZELBRIK_DATAFILE" "$WORKDIR/zelbrik.dat" 24 || fail "cannot make the changed datafile"
start_game "$ZELBRIK_BIN" --fullscreen --host "$port"
wait_until 30 "the host to listen on $port" sh -c "ss -Hlun 'sport = :$port' | grep -q ."
start_guest_x
start_guest "$GUEST_DIR" "$ZELBRIK_BIN" --fullscreen --join "127.0.0.1:$port"
wait_until 60 "the host's line" grep -q . "$GAME_ERR"
wait_until 60 "the guest's line" grep -q . "$HARNESS_TMP/guest.err"
on_guest xdotool keydown space; sleep 0.1; on_guest xdotool keyup space
expect_file_text "the host's line" "$GAME_ERR" $'Zelbrik: The two zelbrik.dat files differ\n'
wait_until 60 "the guest to end" sh -c "! kill -0 $GUEST_PID 2>/dev/null"
guest_status=0
wait "$GUEST_PID" || guest_status=$?
GUEST_PID=
expect_eq "the guest's status with another datafile" 1 "$guest_status"
expect_file_text "the guest's line" "$HARNESS_TMP/guest.err" $'Zelbrik: The two zelbrik.dat files differ\n'
game_running || fail "the host stopped waiting after a guest it could not play"
press Escape
wait_game 30
expect_eq "the host's status after Escape" 0 "$GAME_STATUS"
