# An address that cannot be joined (a typo, an IPv6 address, a name with no
# IPv4 address) is said on standard error at once, and in the window until
# a key; the game then ends with the command line's status, 2.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

start_x
shot="$HARNESS_TMP/typo.ppm"
# The refusal's lines, white over the starfield's few white stars.
says_why() { [ "$(count_colour "$1" 0 40 320 120 "$WHITE")" -gt 300 ]; }

# OPTION ADDRESS WHAT-STDERR-SAYS
while read -r option address said; do
    make_workdir
    start_game "$ZELBRIK_BIN" --fullscreen "$option" "$address"
    wait_until 30 "the line for $option $address" grep -qF "zelbrik: $option $address: " "$GAME_ERR"
    grep -q "$said" "$GAME_ERR" || fail "$option $address: the line does not say '$said': $(cat "$GAME_ERR")"
    shot_until 30 "the window's word on $option $address" "$shot" says_why
    game_running || fail "$option $address: the game did not wait for a key"
    press space
    wait_game 30
    expect_eq "$option $address: the status" 2 "$GAME_STATUS"
    expect_eq "$option $address: lines on stderr" 1 "$(grep -c . "$GAME_ERR")"
done <<'ROWS'
--join 127.0.0.1:24680:1 one colon
--join [::1]:24680 IPv6
--watch box:99999 port must
ROWS
