# The end of a two-player match left alone: in the end sequence each new
# frame is blended over the last, so a flying ball leaves a trail of
# blended pixels behind it, neither background nor ball nor star. The trail
# is there only when frames come at the display's pace, a couple per logic
# tick; drawn as fast as the machine goes it would vanish.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

start_x
make_workdir
to_menu
menu_go 1

BALL=$(sprite_ppm 1)
CROSS_LEFT=$(sprite_ppm 28)
CROSS_RIGHT=$(sprite_ppm 27)

# The crossing sprite of either side's loss, somewhere on row 100.
crossing() { [ -n "$(find_sprite "$1" "$2" -49 100 319 100)" ]; }
in_end_sequence() { crossing "$1" "$CROSS_LEFT" || crossing "$1" "$CROSS_RIGHT"; }

# longest_trail SHOT: for every ball on the screenshot and each of the four
# diagonals out of it, counts the pixels 5 to 9 steps from its centre that
# are blended and lit: not a colour of the ball, not a star's colour, and
# with a channel of at least 32. (Old frames fade towards the darkest
# colour the palette's blends reach, near black; drawn too fast, that is
# all a ball leaves behind.) Prints the largest count (0 to 5). Rows of the status display, the
# crossing sprite and the paddles' columns are left out.
longest_trail()
{
    convert "$1" -depth 8 "$1.8bit.ppm" || fail "cannot convert $1"
    "${SPRITE_FIND:?}" "$1" "$BALL" -7 -7 319 199 |
        perl -e '
            sub ppm { open my $f, "<", $_[0] or die; binmode $f; local $/; my $d = <$f>;
                      $d =~ s/^P6\s+(\d+)\s+(\d+)\s+255\s//s or die "not a PPM"; return ($1, $2, $d); }
            my ($w, $h, $shot) = ppm(shift);
            my ($bw, $bh, $ball) = ppm(shift);
            my %plain = map { $_ => 1 } @ARGV;
            for (my $i = 0; $i < length $ball; $i += 3) { $plain{join " ", unpack "C3", substr($ball, $i, 3)} = 1; }
            my $best = 0;
            while (<STDIN>) {
                my ($x, $y) = split;
                for my $sx (-1, 1) { for my $sy (-1, 1) {
                    my $n = 0;
                    for my $k (5 .. 9) {
                        my $px = $x + ($sx < 0 ? 3 : 4) + $sx * $k;
                        my $py = $y + ($sy < 0 ? 3 : 4) + $sy * $k;
                        next if $px < 20 || $px >= 300 || $py < 30 || $py >= $h || ($py >= 100 && $py < 132);
                        my @rgb = unpack "C3", substr($shot, 3 * ($py * $w + $px), 3);
                        $n++ unless $plain{"@rgb"} || ($rgb[0] < 32 && $rgb[1] < 32 && $rgb[2] < 32);
                    }
                    $best = $n if $n > $best;
                } }
            }
            print "$best\n";' "$1.8bit.ppm" "$BALL" "$(palette_rgb 247)" "$(palette_rgb 251)" "$(palette_rgb 254)" \
        || fail "cannot look for trails on $1"
}

end=$(mktemp --suffix=.ppm "$HARNESS_TMP/end.XXXX")
shot_until 600 "the end sequence" "$end" in_end_sequence
trail=$(mktemp --suffix=.ppm "$HARNESS_TMP/trail.XXXX")
trail_seen() { screenshot "$trail"; [ "$(longest_trail "$trail")" -ge 3 ]; }
wait_until 10 "a ball with a trail" trail_seen
note "trail behind a ball: $(longest_trail "$trail") of 5 pixels blended"
menu=$(new_shot menu)
shot_until 30 "the menu after the end sequence" "$menu" is_menu
