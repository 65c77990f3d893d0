# The display on a 1920x1080 desktop: a centred 5x window whose picture is
# the game's, pixel for pixel; F11 to fullscreen with the picture centred
# on black and back, the palette, the picture and a fade carried through;
# --scale 1, a picture sent without shared memory, and --aspect; and the command line's --help, --version and a
# bad option.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

# The root window is white, so that black borders can only be fullscreen's.
start_x 1920x1080 -wr
GAME_OPTIONS=
ROOT_WHITE="255 255 255"

# Every place where a window is shown, as the X server reports it.
places="$HARNESS_TMP/places.txt"
"${WINDOW_PLACES:?}" > "$places" 2> "$HARNESS_TMP/places.err" &
at_exit "kill $! 2>/dev/null"
wait_until 30 "the window watch" grep -q ready "$places"

# fullscreen_shown: the X server has a window as large as the screen.
fullscreen_shown() { xwininfo -root -children 2>/dev/null | grep -q ' 1920x1080+0+0 '; }
window_only() { ! fullscreen_shown; }

# places_of ID: "X Y W H" for each time the window was shown or moved
# while shown.
places_of() { awk -v id="$1" '$2 == id { if ($1 == "gone") n = 0; else p[++n] = $3 " " $4 " " $5 " " $6 }
                              END { for (i = 1; i <= n; i++) print p[i] }' "$places"; }

# use_window W H: waits for the game's window to be shown centred inside
# the screen, and checks that it was shown nowhere else on the way, not
# even for a moment; aims screenshots at it and puts the pointer over it
# so that it gets the keys.
use_window()
{
    local id want="$(( (1920 - $1) / 2 )) $(( (1080 - $2) / 2 )) $1 $2"
    window_placed()
    {
        id=$(xwininfo -root -children 2>/dev/null | awk '/\("zelbrik" "Zelbrik"\)/ { print $1; exit }')
        [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' &&
            [ "$(places_of "$id" | tail -n 1)" = "$want" ]
    }
    wait_until 30 "the game's $1 x $2 window shown in the middle" window_placed
    expect_eq "the places where the game's window was shown (X Y W H)" "$want" "$(places_of "$id" | sort -u)"
    set -- $want
    SCREEN_X0=$1 SCREEN_Y0=$2
    xdotool mousemove $(( $1 + $3 / 2 )) $(( $2 + $4 / 2 )) || fail "cannot move the pointer"
}

# crisp SHOT N: the screenshot (the whole enlarged picture) is made of
# uniform N x N blocks.
crisp()
{
    local size
    size=$(identify -format '%wx%h' "$1")
    convert "$1" -sample $((100 / $2))% -sample "$size!" "$1.blocks.png"
    [ "$(diff_pixels "$1" "$1.blocks.png")" -eq 0 ]
}

# whole_picture OUT: the enlarged picture as it is on the screen.
whole_picture()
{
    local n=${SCREEN_SCALE:-1}
    import -window root -crop "$((320 * n))x$((200 * n))+$SCREEN_X0+$SCREEN_Y0" +repage "$1" \
        || fail "could not take a screenshot into $1"
}

# ---------------------------------------------------------------- 5x window
make_workdir
start_game
use_window 1600 1000
SCREEN_SCALE=5
desktop=$(new_shot desktop)
import -window root "$desktop" || fail "could not take a screenshot"
[ "$(count_colour "$desktop" 0 0 160 1080 "$ROOT_WHITE")" -eq $((160 * 1080)) ] \
    || fail "the desktop beside the window is not showing"

splash=$(new_shot splash)
wait_for_picture "$(asset_file 24)" 20 "$splash"
big=$(new_shot splash-5x)
whole_picture "$big"
crisp "$big" 5 || fail "the splash is not made of 5x5 blocks"

skip_intro
press Return
frame=$(new_shot match)
shot_until 10 "the match" "$frame" in_match
# Frozen under the quit prompt, the frame can be looked at at leisure.
press Escape
prompt_frame=$(mktemp --suffix=.ppm "$HARNESS_TMP/prompt.XXXX")
shot_until 5 "the quit prompt" "$prompt_frame" is_match_prompt
big=$(new_shot match-5x)
whole_picture "$big"
crisp "$big" 5 || fail "the match frame is not made of 5x5 blocks"

# The game's pixels, in the palette's colours: the status display and both
# paddles. The paddles are drawn over the status display, so icons that a
# paddle covers are not looked for; the balls are still far off during
# the countdown, when the prompt opens.
LIFE=$(sprite_ppm 5)
ROCKETS=$(sprite_ppm 10)
PADDLE=$(sprite_ppm 2)
left=$(find_sprite "$prompt_frame" "$PADDLE" 10 -2 10 182 $PROMPT_ROWS)
right=$(find_sprite "$prompt_frame" "$PADDLE" 310 -2 310 182 $PROMPT_ROWS)
[ -n "$left" ] || fail "no left paddle"
[ -n "$right" ] || fail "no right paddle"
# covered X Y: a paddle lies over the icon's 8 x 8 place at (X, Y).
covered()
{
    local p px py
    for p in "$left" "$right"; do
        px=${p% *} py=${p#* }
        [ $(($1 + 8)) -le "$px" ] || [ "$1" -ge $((px + 10)) ] ||
            [ $(($2 + 8)) -le "$py" ] || [ "$2" -ge $((py + 20)) ] || return 0
    done
    return 1
}
# icon SPRITE X Y WHAT: the icon is there, unless a paddle covers it.
icon()
{
    covered "$2" "$3" || sprite_at "$prompt_frame" "$1" "$2" "$3" $PROMPT_ROWS || fail "no $4 at $2,$3"
}
for i in 0 1 2 3; do
    icon "$LIFE" $((10 * i)) 10 "life icon"
    icon "$LIFE" $((310 - 10 * i)) 10 "life icon"
done
for i in 0 1 2; do
    icon "$ROCKETS" $((10 * i)) 20 "rocket icon"
    icon "$ROCKETS" $((310 - 10 * i)) 20 "rocket icon"
done
NAME=$(palette_rgb 180)
[ "$(count_colour "$prompt_frame" 0 0 64 8 "$NAME")" -gt 40 ] || fail "no 'Player 1' in colour 180"
[ "$(count_colour "$prompt_frame" 256 0 64 8 "$NAME")" -gt 40 ] || fail "no 'Player 2' in colour 180"

# ---------------------------------------------------------------- F11
press F11
wait_until 10 "the fullscreen window" fullscreen_shown
root=$(new_shot fullscreen)
same_frame_fullscreen()
{
    import -window root "$root" || return 1
    convert "$root" -crop 1600x1000+160+40 +repage -sample 320x200 "$root.game.png"
    pixels_equal "$root.game.png" "$prompt_frame"
}
wait_until 10 "the frozen frame in fullscreen" same_frame_fullscreen
convert "$root" -crop 1600x1000+160+40 +repage "$root.5x.png" && crisp "$root.5x.png" 5 || fail "the fullscreen picture is not made of 5x5 blocks"
for band in "0 0 1920 40" "0 1040 1920 40" "0 40 160 1000" "1760 40 160 1000"; do
    [ "$(count_other "$root" $band "$BLACK")" -eq 0 ] || fail "the border $band is not black"
done

# Y ends the match with a fade to black; the menu follows. The fade is
# watched every few milliseconds from before the key until the menu is
# up, so that its steps are seen. The black between the fade and the menu
# may last only a few tens of milliseconds, so a fade seen down to under
# 2 % of its level counts as reaching black.
watch="$HARNESS_TMP/fade.txt"
"${SCREEN_WATCH:?}" 160 40 1600 1000 300 > "$watch" &
watcher=$!
at_exit "kill $watcher 2>/dev/null"
wait_until 30 "the screen watch" test -s "$watch"
press y
menu=$(new_shot menu-fullscreen)
shot_until 30 "the menu in fullscreen" "$menu" is_menu
# The watch has looked at the menu too once it has looked again since.
looks=$(wc -l < "$watch")
looked_again() { [ "$(wc -l < "$watch")" -gt "$looks" ]; }
wait_until 30 "the screen watch to look at the menu" looked_again
kill -TERM "$watcher"
wait "$watcher" || fail "screen_watch failed"
read -r before darkest after steps <<< "$(awk '
    NR <= 3 { first = $2 }
    { level[NR] = $2; if (min == "" || $2 < min) { min = $2; at = NR } }
    END {
        for (i = 2; i <= at; i++) if (level[i] < level[i - 1]) n++
        print first, min, level[NR], n
    }' "$watch")"
note "fade: level $before, down to $darkest in $steps steps seen, then $after"
awk -v b="$before" -v d="$darkest" -v a="$after" -v s="$steps" \
    'BEGIN { exit !(b > 10 && d < b / 50 && a > 2 && s >= 3) }' \
    || fail "no fade to black and back (level $before, lowest $darkest after $steps steps, then $after)"

press F11
wait_until 10 "the window again" window_only
use_window 1600 1000
back=$(new_shot menu-window)
shot_until 10 "the menu in the window" "$back" is_menu
pixels_equal "$back" "$menu" || fail "the menu changed on the way back to the window"

# F11 is no key to the game: the controls page, which ends on any key,
# stays through both switches. Held down long enough for the keyboard to
# repeat it, F11 still switches once: the game takes keys in order, so
# once the next F11 has brought the window back, every switch the held
# one made has been shown, and there is one, to fullscreen.
menu_go 2
controls=$(new_shot controls)
wait_for_picture "$(asset_file 7)" 10 "$controls"
shows() { grep -c '^show ' "$places"; }
last_show_is_window() { tail -n 1 "$places" | grep -q '^show .* 1600 1000$'; }
for way in there back; do
    if [ "$way" = there ]; then
        shown_before=$(shows)
        press F11 1500
        wait_until 10 "fullscreen" fullscreen_shown
    else
        press F11
        wait_until 10 "the window" window_only
        wait_until 10 "the window shown again" last_show_is_window
        expect_eq "windows shown for a held F11 and one more" "$((shown_before + 2))" "$(shows)"
    fi
    wait_for_stable_screen 10 "$controls" 0.5
    shows_picture "$controls" "$(asset_file 7)" || fail "F11 ($way) ended the controls page"
done

# F11's choice is kept in zelbrik.cfg for the next start; the command line
# overrides it for one run and leaves it in the file.
cfg_says() { grep -qx "fullscreen = $1" "$WORKDIR/zelbrik.cfg" 2>/dev/null; }
cfg_says no || fail "zelbrik.cfg does not keep the window that F11 switched back to"
press F11
wait_until 10 "fullscreen" fullscreen_shown
wait_until 10 "zelbrik.cfg to keep fullscreen" cfg_says yes
stop_game
wait_until 10 "the fullscreen of the game that ended to go" window_only
start_game
wait_until 30 "fullscreen at the next start" fullscreen_shown
stop_game
wait_until 10 "the fullscreen of the game that ended to go" window_only
start_game "$ZELBRIK_BIN" --window
use_window 1600 1000
window_only || fail "--window started fullscreen"
cfg_says yes || fail "--window changed zelbrik.cfg"
stop_game

# ---------------------------------------------------------------- --scale 1
make_workdir
start_game "$ZELBRIK_BIN" --scale 1
use_window 320 200
SCREEN_SCALE=1
wait_for_picture "$(asset_file 24)" 20 "$(new_shot splash-1x)"
stop_game

# ---------------------------------------------------------------- a plain image
# Where the X server cannot share memory with the game (a remote display),
# the picture goes through the connection: the same picture.
make_workdir
start_game env ZELBRIK_NO_SHM=1 "$ZELBRIK_BIN"
use_window 1600 1000
SCREEN_SCALE=5
wait_for_picture "$(asset_file 24)" 20 "$(new_shot splash-plain)"
plain=$(new_shot splash-plain-5x)
whole_picture "$plain"
crisp "$plain" 5 || fail "the splash through a plain image is not made of 5x5 blocks"
stop_game
SCREEN_SCALE=1

# ---------------------------------------------------------------- --aspect
# 1920x1080 takes 4x with the 4:3 look: 1280 x 960, each game row on 4 or
# 5 rows, evenly spread.
make_workdir
start_game "$ZELBRIK_BIN" --aspect
use_window 1280 960
expected="$HARNESS_TMP/splash-aspect.ppm"
convert "$(asset_file 24)" -depth 8 rgb:- | perl -e '
    binmode STDIN; binmode STDOUT; local $/; my $d = <STDIN>;
    print "P6\n1280 960\n255\n";
    for my $r (0 .. 959) {
        my $g = int((2 * $r + 1) * 200 / (2 * 960));
        print join "", map { $_ x 4 } unpack "(a3)*", substr($d, $g * 960, 960);
    }' > "$expected"
aspect_shot=$(new_shot splash-aspect)
splash_4x3() {
    import -window root -crop 1280x960+$SCREEN_X0+$SCREEN_Y0 +repage "$aspect_shot" &&
        pixels_equal "$aspect_shot" "$expected"
}
wait_until 20 "the splash in 4:3" splash_4x3
stop_game

# ---------------------------------------------------------------- command line
# These need no display at all.
make_workdir
start_game env -u DISPLAY "$ZELBRIK_BIN" --help
wait_game 10
expect_eq "--help: exit status" 0 "$GAME_STATUS"
expect_eq "--help: first line" "Usage: zelbrik [OPTION]..." "$(head -n 1 "$GAME_OUT")"
for option in --window --fullscreen "--scale N" --aspect --version; do
    grep -q -- "^  $option " "$GAME_OUT" || fail "--help does not list $option"
done
expect_file_text "--help: standard error" "$GAME_ERR" ""
usage=$(cat "$GAME_OUT")

start_game env -u DISPLAY "$ZELBRIK_BIN" --version
wait_game 10
expect_eq "--version: exit status" 0 "$GAME_STATUS"
expect_file_text "--version: standard output" "$GAME_OUT" $'Zelbrik version 1.0\n'

start_game env -u DISPLAY "$ZELBRIK_BIN" --fullscreen --bogus
wait_game 10
expect_eq "a bad option: exit status" 2 "$GAME_STATUS"
expect_file_text "a bad option: standard output" "$GAME_OUT" ""
expect_file_text "a bad option: standard error" "$GAME_ERR" "zelbrik: unknown option '--bogus'"$'\n'"$usage"$'\n'
[ ! -e "$WORKDIR/options.zb" ] || fail "a run that never started wrote options.zb"
