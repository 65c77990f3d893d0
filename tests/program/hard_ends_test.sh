# The hard ends the world around the game can bring: a crash signal, a
# signal while the X server is slow to answer at start-up or frozen in a
# match, an X server that accepts the connection and never answers, and
# one that refuses it. Each ends the game within its time limit, with its
# status and one line at most.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/tour_lib.sh"

# A core is looked for where this machine lets the test have one in its
# work directory.
ulimit -c unlimited 2>/dev/null || true
core=" core"
[ "$(ulimit -c)" = unlimited ] && [ "$(cut -c1 /proc/sys/kernel/core_pattern)" != "|" ] || core=
END_FILE="$HARNESS_TMP/end"
export END_FILE

# start_watched_game [ENV...]: the game (fullscreen) under a wrapper that
# writes how it ended into END_FILE: "exit N", or "signal N" with " core"
# when it dumped one.
start_watched_game()
{
    rm -f "$END_FILE"
    start_game env "$@" perl -e '
        my $pid = fork // die "fork: $!";
        if (!$pid) { exec @ARGV or exit 127 }
        waitpid($pid, 0);
        my $s = $?;
        open my $f, ">", $ENV{END_FILE} or die;
        if ($s & 127) { printf $f "signal %d%s\n", $s & 127, ($s & 128) ? " core" : "" }
        else { printf $f "exit %d\n", $s >> 8 }
        exit 0;' "$ZELBRIK_BIN" --fullscreen
}

# signal_and_time SIG LIMIT_MS WHERE: signals the game and waits for it to
# end, at most LIMIT_MS; prints how it ended.
signal_and_time()
{
    local sig=$1 limit=$2 where=$3 t0 took
    t0=$(now_ms)
    kill -s "$sig" "$(game_process)" || fail "could not signal the game $where"
    wait_game 10
    took=$(( $(now_ms) - t0 ))
    note "SIG$sig $where: ended after $took ms"
    [ "$took" -le "$limit" ] || fail "SIG$sig $where took $took ms to end the game (limit $limit)"
    [ -f "$END_FILE" ] || fail "no record of how the game ended $where"
}

# x_connected PID: the process holds a socket, its connection to the X
# server (the game opens none before it).
x_connected() { [ -n "$(find "/proc/$1/fd" -lname 'socket:*' -print -quit 2>/dev/null)" ]; }

start_x

# ---------------------------------------------------------------- crashes
# One line, then the signal's own course: killed by it, with a core. Under
# the sanitizers that course is the sanitizer's report, which is a test's
# failure there; these signals are then left out.
crash_signals=(SEGV BUS FPE ILL ABRT)
[ -z "${ZELBRIK_SANITIZE:-}" ] || crash_signals=()
for sig in "${crash_signals[@]}"; do
    make_workdir
    start_watched_game
    wait_until 20 "the graphics mode" grep -q '^Init: GFX$' "$GAME_OUT"
    signal_and_time "$sig" 10000 "at start-up"
    ended=$(cat "$END_FILE")
    [ -n "$core" ] || ended=${ended% core}
    expect_eq "how SIG$sig ended the game" "signal $(kill -l "$sig")$core" "$ended"
    expect_file_text "error output of SIG$sig" "$GAME_ERR" "Zelbrik Error: Crashed (SIG$sig)!"$'\n'
done

# ---------------------------------------------------------------- a slow X server
# The X server stands still while the game connects: the signal comes while
# the library is starting, and ends the game with its own status.
at_exit "kill -CONT $XVFB_PID"
for sig in TERM INT HUP; do
    make_workdir
    kill -STOP "$XVFB_PID"
    start_watched_game
    wait_until 20 "the first line" grep -q '^Init: Main$' "$GAME_OUT"
    # The connection made, the game waits on the X server's answer.
    wait_until 20 "the game to connect to the X server" x_connected "$(game_process)"
    signal_and_time "$sig" 3000 "while the X server is slow at start-up"
    kill -CONT "$XVFB_PID"
    expect_eq "how SIG$sig ended the start-up" "exit $((128 + $(kill -l "$sig")))" "$(cat "$END_FILE")"
    expect_file_text "error output of SIG$sig at start-up" "$GAME_ERR" ""
done

# ---------------------------------------------------------------- a frozen X server
# In a match the X server freezes; one TERM still ends the game at once.
make_workdir
COUNTS="$HARNESS_TMP/counts"
start_watched_game ZELBRIK_COUNTS="$COUNTS"
skip_intro
menu_go 0
shot_until 30 "the match" "$(new_shot match)" in_match
wait_ticks "$COUNTS" 30 30 "the match to run"
kill -STOP "$XVFB_PID"
signal_and_time TERM 3000 "with the X server frozen in a match"
kill -CONT "$XVFB_PID"
expect_eq "how SIGTERM ended the frozen match" "exit 143" "$(cat "$END_FILE")"

# ---------------------------------------------------------------- an X server that never answers
# A listener on an X display's port that takes connections and says nothing.
port_file="$HARNESS_TMP/port"
perl -MIO::Socket::INET -e '
    for my $n (50 .. 99) {
        my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 6000 + $n,
                                      Listen => 5) or next;
        open my $f, ">", $ARGV[0] or die; print $f "$n\n"; close $f;
        my @held;
        while (my $c = $s->accept) { push @held, $c }
    }' "$port_file" &
SILENT_PID=$!
at_exit "kill $SILENT_PID"
wait_until 10 "the silent listener" grep -q '[0-9]' "$port_file"
silent=127.0.0.1:$(cat "$port_file")
make_workdir
t0=$(now_ms)
start_game env DISPLAY="$silent" "$ZELBRIK_BIN" --fullscreen
wait_game 30
took=$(( $(now_ms) - t0 ))
note "a display that never answers: the game gave up after $took ms"
expect_eq "exit status with a silent display" 1 "$GAME_STATUS"
expect_file_text "console with a silent display" "$GAME_OUT" $'Init: Main\n'
expect_file_text "error output with a silent display" "$GAME_ERR" \
    "Zelbrik Error: The X display '$silent' did not answer!"$'\n'
[ "$took" -ge 9000 ] || fail "the game gave a silent display only $took ms"

# ---------------------------------------------------------------- a refused connection
# DISPLAY is set, to a display that is not there: the line names it rather
# than ask whether DISPLAY is set.
n=150
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
make_workdir
start_game env DISPLAY=":$n" "$ZELBRIK_BIN" --fullscreen
wait_game 30
expect_eq "exit status with a refused display" 1 "$GAME_STATUS"
[ "$(wc -l < "$GAME_ERR")" -eq 1 ] && grep -q "^Zelbrik Error: .*could not open ':$n'" "$GAME_ERR" \
    && ! grep -q 'is DISPLAY set' "$GAME_ERR" \
    || fail "a refused display: expected one line naming ':$n', got: $(cat "$GAME_ERR")"
