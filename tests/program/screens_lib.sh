# What the screen tests need on top of harness.sh: the game palette, looks
# at regions of a screenshot, and recognising the splash, the typewriter,
# the menu, the options page and the prompts. Source it after harness.sh.

# palette_rgb N: the colour of palette index N as the screen shows it,
# "R G B", read from the game palette's own picture file.
palette_rgb()
{
    perl -e 'open my $f, "<", $ARGV[0] or exit 1; binmode $f; local $/; my $d = <$f>;
             my $p = substr($d, -768); printf "%d %d %d\n", unpack("C3", substr($p, 3 * $ARGV[1], 3));' \
        "$ZELBRIK_ASSET_DIR/palette.pcx" "$1" || fail "cannot read the palette"
}

# region_scan SHOT X Y W H MODE "R G B": looks at the W x H region at (X, Y)
# for pixels of that colour (MODE "is") or of any other (MODE "not") and
# prints "COUNT X0 Y0 X1 Y1", their number and bounding box in screen
# coordinates ("0 - - - -" when there are none).
region_scan()
{
    local shot=$1 x=$2 y=$3 w=$4 h=$5 mode=$6 rgb=$7
    # convert rather than stream: stream reads a black-and-white screenshot,
    # which ImageMagick stores as a 1-bit picture, as 0s and 1s.
    convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 rgb:- |
        perl -e 'my ($x, $y, $w, $mode, $r, $g, $b) = @ARGV; binmode STDIN; local $/; my $d = <STDIN>;
                 my $want = pack("C3", $r, $g, $b); my ($n, $x0, $y0, $x1, $y1) = (0);
                 for (my $i = 0; $i * 3 < length $d; $i++) {
                     my $hit = substr($d, $i * 3, 3) eq $want; $hit = !$hit if $mode eq "not";
                     next unless $hit;
                     my ($px, $py) = ($x + $i % $w, $y + int($i / $w)); $n++;
                     $x0 = $px if !defined $x0 || $px < $x0; $x1 = $px if !defined $x1 || $px > $x1;
                     $y0 = $py if !defined $y0 || $py < $y0; $y1 = $py if !defined $y1 || $py > $y1;
                 }
                 print $n ? "$n $x0 $y0 $x1 $y1\n" : "0 - - - -\n";' \
            "$x" "$y" "$w" "$mode" $rgb || fail "cannot scan $shot"
}

# rgb_at SHOT X Y: the colour of one pixel, "R G B".
rgb_at()
{
    local rgb
    rgb=$(convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- | od -An -tu1) || fail "cannot read $1"
    set -- $rgb
    echo "$1 $2 $3"
}

# count_colour SHOT X Y W H "R G B" / count_other ...: pixels of (not of)
# that colour in the region.
count_colour() { local r; r=$(region_scan "$1" "$2" "$3" "$4" "$5" is "$6"); echo "${r%% *}"; }
count_other() { local r; r=$(region_scan "$1" "$2" "$3" "$4" "$5" not "$6"); echo "${r%% *}"; }

BLACK="0 0 0"
WHITE=$(palette_rgb 255)

# shot_until SECONDS WHAT SHOT TEST...: takes screenshots into SHOT until
# "TEST... SHOT" succeeds.
shot_until()
{
    local limit=$1 what=$2 shot=$3
    shift 3
    shot_matches() { screenshot "$shot"; "$@" "$shot"; }
    wait_until "$limit" "$what" shot_matches "$@"
}

# The typewriter's background is colour 190 everywhere but in the text.
is_typewriter()
{
    local bg
    bg=$(palette_rgb 190)
    [ "$(rgb_at "$1" 319 199)" = "$bg" ] && [ "$(rgb_at "$1" 0 150)" = "$bg" ] &&
        [ "$(rgb_at "$1" 300 80)" = "$bg" ]
}

# The menu: the title picture above the list, white labels in the list.
is_menu()
{
    [ "$(count_other "$1" 40 0 240 50 "$BLACK")" -gt 500 ] &&
        [ "$(count_colour "$1" 50 50 100 40 "$WHITE")" -gt 50 ]
}

# The options page: nothing above the rows, white labels in them.
is_options()
{
    [ "$(count_other "$1" 0 0 320 50 "$BLACK")" -eq 0 ] &&
        [ "$(count_colour "$1" 50 50 70 30 "$WHITE")" -gt 50 ]
}

# The quit prompt: one line of white 8 x 8 text at (50, 50), the rest black.
is_quit_prompt()
{
    local shot=$1 r
    r=$(region_scan "$shot" 0 0 320 200 not "$BLACK")
    set -- $r
    [ "$1" -gt 50 ] && [ "$2" -ge 50 ] && [ "$3" -ge 50 ] && [ "$4" -le 193 ] && [ "$5" -le 57 ] &&
        [ "$(count_colour "$shot" 50 50 144 8 "$WHITE")" -eq "$1" ]
}

# pixels_equal A B: the two screenshots are the same.
pixels_equal() { [ "$(diff_pixels "$1" "$2")" -eq 0 ]; }

# all_black SHOT
all_black() { [ "$(count_other "$1" 0 0 320 200 "$BLACK")" -eq 0 ]; }

# cursor_top SHOT: the top row of the white ">" left of the list.
cursor_top()
{
    local r
    r=$(region_scan "$1" 40 45 10 130 is "$WHITE")
    set -- $r
    [ "$1" -gt 0 ] || fail "no cursor on $(basename "$1")"
    echo "$3"
}

# to_menu: starts the game in $WORKDIR and cuts the typewriter short with a
# key as soon as it shows; leaves the menu's screenshot in $MENU_SHOT.
to_menu()
{
    local typing
    start_game
    typing=$(new_shot typewriter)
    shot_until 30 "the typewriter" "$typing" is_typewriter
    press space
    MENU_SHOT=$(new_shot menu)
    shot_until 10 "the menu" "$MENU_SHOT" is_menu
    wait_for_stable_screen 5 "$MENU_SHOT"
}

# menu_go ROW: from the menu with the cursor on the first row, moves down to
# ROW and presses Return there.
menu_go()
{
    local i
    for ((i = 0; i < $1; i++)); do
        press Down
        sleep 0.1
    done
    press Return
}

# options_file_bytes: the options file of $WORKDIR as hex bytes.
options_file_bytes() { od -An -tx1 -v "$WORKDIR/options.zb" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# write_options SFX MUSIC: an options file of two little-endian integers.
write_options()
{
    perl -e 'print pack("l<l<", @ARGV)' "$1" "$2" > "$WORKDIR/options.zb"
}

# quit_from_menu: Quit, Y; waits for the game to end.
quit_from_menu()
{
    local prompt
    menu_go 4
    prompt=$(new_shot quit)
    shot_until 5 "the quit prompt" "$prompt" is_quit_prompt
    press y
    wait_game 10
}

# The console lines of a run that started and was quit from the menu.
STARTUP_LINES=$'Init: Main\nInit: Keyboard\nInit: Clock\nInit: Sound\nLoad: Data\nInit: Tables\nInit: GFX\n'
CREDITS=$'Zelbrik version 1.0\n(c) 2026 The Zelbrik Makers\n---------------------------\nWeb: http://zelbrik.example/\n\nProgramming, gfx - The Zelbrik Makers\nMusic            - Unknown\n\n\n\n'
