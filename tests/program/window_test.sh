# The game's window on a desktop with a window manager (openbox): its name,
# class, icon, process and fixed size as xprop reads them; the close
# request as a window manager sends it (WM_DELETE_WINDOW, and openbox's own
# Alt+F4) opening the prompts and, sent again, quitting; a match that
# stands still while another window has the focus; and Alt+Tab in
# fullscreen letting the other window come forward, the settings file left
# as it was.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/tour_lib.sh"

command -v openbox > /dev/null || fail "openbox is not installed (scripts/install-deps.sh --test installs it)"

start_x 1280x800
openbox --sm-disable > "$HARNESS_TMP/openbox.log" 2>&1 &
WM_PID=$!
at_exit "kill $WM_PID"
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 20 "the window manager" wm_up

GAME_OPTIONS=--window
SCREEN_SCALE=3

# find_window: GAME_WINDOW, the game's window, and the screen's corner in it.
find_window()
{
    window_up() { GAME_WINDOW=$(xdotool search --classname '^zelbrik$' 2>/dev/null | head -n 1); [ -n "$GAME_WINDOW" ]; }
    wait_until 30 "the game's window" window_up
    # Managed (framed by openbox), and placed: the frame goes round the
    # place the game asked for; the place is read until it holds.
    managed() { xprop -id "$GAME_WINDOW" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
    wait_until 30 "the window manager to frame the game's window" managed
    corner() { xwininfo -id "$GAME_WINDOW" | awk '/Absolute upper-left [XY]/ { printf "%s ", $NF }'; }
    local was=
    placed() { local now; now=$(corner); [ "$now" = "$was" ] && return 0; was=$now; sleep 0.3; return 1; }
    wait_until 30 "the game's window to stay in place" placed
    read -r SCREEN_X0 SCREEN_Y0 <<< "$was"
}

close_window() { "${SEND_CLOSE:?SEND_CLOSE is not set}" "$GAME_WINDOW" || fail "could not send the close request"; }
prop() { xprop -id "$GAME_WINDOW" -notype "$@"; }
shows() { local s; s=$(new_shot look); screenshot "$s"; "$1" "$s"; }
shows_quit_prompt() { shows is_quit_prompt; }
shows_menu() { shows is_menu; }
shows_match_prompt() { shows is_match_prompt; }
game_ended() { ! game_running; }

# expect_quit_at_once WHAT: the game ends by itself as after a quit.
expect_quit_at_once()
{
    wait_until 10 "the game to end after $1" game_ended
    wait_game 5
    expect_eq "exit status after $1" 0 "$GAME_STATUS"
    expect_file_text "console after $1" "$GAME_OUT" "$STARTUP_LINES$CREDITS"
    expect_file_text "error output after $1" "$GAME_ERR" ""
}

# icon_words PNG...: the pixels of the icons as _NET_WM_ICON holds them,
# "W, H, ARGB, ..." in decimal.
icon_words()
{
    local png size
    for png in "$@"; do
        size=$(identify -format '%w' "$png") || fail "cannot read $png"
        convert "$png" -depth 8 rgba:- | perl -e 'binmode STDIN; local $/; my $d = <STDIN>;
            my @w = ($ARGV[0], $ARGV[0]);
            for (my $i = 0; $i < length $d; $i += 4) {
                my ($r, $g, $b, $a) = unpack("C4", substr($d, $i, 4));
                push @w, $a ? ($a << 24 | $r << 16 | $g << 8 | $b) : 0;
            }
            print join(", ", @w);' "$size"
        echo
    done | paste -sd, | sed 's/,/, /g; s/  / /g'
}

# ---------------------------------------------------------------- identity
make_workdir
start_game
find_window
expect_eq "WM_CLASS" 'WM_CLASS = "zelbrik", "Zelbrik"' "$(prop WM_CLASS)"
expect_eq "WM_NAME" 'WM_NAME = "Zelbrik"' "$(prop WM_NAME)"
expect_eq "_NET_WM_NAME" '_NET_WM_NAME = "Zelbrik"' "$(prop _NET_WM_NAME)"
expect_eq "_NET_WM_PID" "_NET_WM_PID = $(game_process)" "$(prop _NET_WM_PID)"
expect_eq "WM_CLIENT_MACHINE" "WM_CLIENT_MACHINE = \"$(uname -n)\"" "$(prop WM_CLIENT_MACHINE)"
want=$(icon_words "$ICON_DIR"/{16x16,32x32,48x48}/zelbrik.png)
got=$(prop -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON)
[ "$got" = "_NET_WM_ICON = $want" ] || fail "_NET_WM_ICON is not the installed icons' pixels: ${got:0:200}..."
# One size, and no maximising: the size hints and the Motif hints say so,
# and the window manager offers no maximise action.
hints=$(prop WM_NORMAL_HINTS)
grep -q 'minimum size: 960 by 600' <<< "$hints" && grep -q 'maximum size: 960 by 600' <<< "$hints" \
    || fail "the size hints do not fix the size: $hints"
motif=$(prop -f _MOTIF_WM_HINTS 32c ' $0 $1' _MOTIF_WM_HINTS)
read -r _ flags functions <<< "$motif"
(( (flags & 1) && !(functions & 1) && !(functions & 16) )) || fail "the Motif hints allow maximising: $motif"
actions=$(prop _NET_WM_ALLOWED_ACTIONS)
grep -q CLOSE <<< "$actions" || fail "no allowed actions from the window manager: $actions"
! grep -q MAXIMIZE <<< "$actions" || fail "the window manager offers to maximise: $actions"

# ---------------------------------------------------------------- closing outside a match
# In the splash a close request cuts the splash and the intro short for
# the menu's prompt. N goes back to the menu; there a close opens the
# prompt again, and a second close quits at once.
close_window
shot_until 20 "the quit prompt after closing in the splash" "$(new_shot prompt)" is_quit_prompt
press_until_acted n shows_menu
close_window
shot_until 10 "the quit prompt after closing in the menu" "$(new_shot prompt)" is_quit_prompt
close_window
expect_quit_at_once "two close requests in the menu"

# ---------------------------------------------------------------- a match
make_workdir
start_game
find_window
skip_intro
menu_go 0
match=$(new_shot match)
shot_until 30 "the match" "$match" in_match
sleep 3  # past the countdown: the balls fly

# Another window takes the focus: the match stands still with "Paused" in
# white in the middle, and goes on when the game has the focus again.
xmessage -geometry +0+0 other > /dev/null 2>&1 &
OTHER_PID=$!
at_exit "kill $OTHER_PID"
focus_gone() { [ "$(xdotool getwindowfocus 2>/dev/null)" != "$GAME_WINDOW" ]; }
wait_until 20 "the other window to take the focus" focus_gone
paused=$(new_shot paused)
paused_shown() { screenshot "$paused"; [ "$(count_colour "$paused" 136 100 48 8 "$WHITE")" -gt 30 ]; }
wait_until 10 "\"Paused\" on the screen" paused_shown
sleep 1.5
later=$(new_shot paused-later)
screenshot "$later"
pixels_equal "$paused" "$later" || fail "the match went on without the focus ($(diff_pixels "$paused" "$later") pixels changed)"
xdotool windowactivate "$GAME_WINDOW" || fail "could not give the game the focus back"
wait_for_screen_change "$later" 10 "$(new_shot going-on)"

# A close request opens the match's prompt, N plays on; openbox's Alt+F4
# opens it again, and a close request while it shows quits at once.
close_window
shot_until 10 "the match's prompt after closing" "$(new_shot prompt)" is_match_prompt
press n
prompt_gone() { ! shows is_match_prompt; }
wait_until 10 "the match to go on after N" prompt_gone
xdotool key alt+F4 || fail "xdotool could not press Alt+F4"
shot_until 10 "the match's prompt after Alt+F4" "$(new_shot prompt)" is_match_prompt
close_window
expect_quit_at_once "a close request at the match's prompt"

# ---------------------------------------------------------------- Alt+Tab in fullscreen
# Fullscreen holds the keyboard, so the window manager never sees Alt+Tab:
# the game goes back to its window and minimises it, and the other window
# has the focus. Activated again, the game is a window on the desktop, and
# the settings file still says fullscreen, as the player chose it.
make_workdir
settings=$'; mine\n[display]\nfullscreen = yes\n'
printf '%s' "$settings" > "$WORKDIR/zelbrik.cfg"
start_game "$ZELBRIK_BIN"
fullscreen_shown() { xwininfo -root -children 2>/dev/null | grep -q ' 1280x800+0+0 '; }
wait_until 30 "the fullscreen display" fullscreen_shown
wait_until 30 "the first line of the game's graphics" grep -q '^Init: GFX$' "$GAME_OUT"
window_up() { GAME_WINDOW=$(xdotool search --classname '^zelbrik$' 2>/dev/null | head -n 1); [ -n "$GAME_WINDOW" ]; }
wait_until 30 "the game's window" window_up
sleep 1
iconic() { prop WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
# Pressed again only if it went unseen: once the game is a window, openbox
# takes Alt+Tab itself and would bring the game back.
PRESS_MS=100 MENU_ACTS=5 press_until_acted alt+Tab iconic
other=$(xdotool search --classname '^xmessage$' | head -n 1)
other_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$other" ]; }
wait_until 10 "the other window to have the focus" other_focused
! fullscreen_shown || fail "the fullscreen display stayed after Alt+Tab"
xdotool windowactivate "$GAME_WINDOW" || fail "could not bring the game back"
back() { ! iconic && xwininfo -id "$GAME_WINDOW" | grep -q IsViewable; }
wait_until 10 "the game's window back on the desktop" back
game_running || fail "the game ended after Alt+Tab"
expect_file_text "the settings file after Alt+Tab" "$WORKDIR/zelbrik.cfg" "$settings"
