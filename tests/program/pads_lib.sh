# The virtual pads (virtual_pads.cpp) for the tests that play the game
# with pads alone: commands to them, and the screens' helpers' keys as a
# pad's controls.

COMMANDS="$HARNESS_TMP/pad-commands"
: > "$COMMANDS"

# pad LINE: one command to the virtual pads (see virtual_pads.cpp); waits
# until the library has carried it out, or the game has ended.
pad()
{
    local n
    n=$(grep -c '' "$COMMANDS.done" 2>/dev/null || true)
    echo "$*" >> "$COMMANDS"
    pad_done() { ! game_running || [ "$(grep -c '' "$COMMANDS.done" 2>/dev/null || echo 0)" -gt "${n:-0}" ]; }
    wait_until 10 "the virtual pads to do '$*'" pad_done
}

# tap PAD CONTROL [MS]: presses the button, held MS milliseconds (default
# 80: the game looks at its pads as at its keys).
tap()
{
    local ms=${3:-80}
    pad press "$1" "$2"
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
    pad release "$1" "$2"
}

# The screens' helpers press keys; here each key stands for a control of
# pad PRESS_PAD (the first, until it goes): the d-pad moves, A chooses (and
# says yes), B says no.
PRESS_PAD=0
press()
{
    local control
    case $1 in
    Up) control=dpup ;;
    Down) control=dpdown ;;
    Left) control=dpleft ;;
    Right) control=dpright ;;
    Return | space | y) control=a ;;
    n | Escape) control=b ;;
    *) fail "no pad control stands for the key $1" ;;
    esac
    tap "$PRESS_PAD" "$control" "${2:-80}"
}

# start_pads_game N [GAME ARGS...]: the game started (start_game) with N
# virtual pads plugged in; what the game asks of them (rumbles, lights,
# player indexes) goes to $PADS_FELT.
start_pads_game()
{
    local n=$1
    shift
    PADS_FELT="$COMMANDS.felt"
    LD_PRELOAD="$VIRTUAL_PADS" ZELBRIK_TEST_PADS=$n ZELBRIK_TEST_PAD_COMMANDS="$COMMANDS" start_game "$@"
}
