#!/usr/bin/env bash
# Takes the README's screenshots from the real game under a private Xvfb:
# the splash, the main menu, a match with a rocket in flight, the end
# sequence of a match the computer wins and the setup program's Controls
# page. Each is the game's 320 x 200
# picture enlarged twice with nearest-neighbour, written to screenshots/.
#   scripts/take-screenshots.sh
# A match left alone lasts a minute or so before the computer has won.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/screenshots"
cd "$top"
scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELBRIK_TESTS=ON > /dev/null
cmake --build build -j"$(nproc)" --target game sprite_find > /dev/null

export ZELBRIK_BIN="$top/build/zelbrik"
export ZELBRIK_ASSET_DIR="$top/build/assets"
export SPRITE_FIND="$top/build/tests/sprite_find"
. "$top/tests/program/harness.sh"
. "$top/tests/program/screens_lib.sh"

# keep SHOT NAME: the screenshot, doubled, without time stamps, so that the
# same picture gives the same file.
keep()
{
    mkdir -p "$out"
    convert "$1" -sample 200% -strip "$out/$2.png" || fail "could not write $out/$2.png"
    echo "screenshots/$2.png"
}

# sprite_at N X0 X1 SHOT: succeeds when datafile object N stands in the
# screenshot with its left edge between X0 and X1, anywhere up and down.
sprite_at()
{
    local ppm="${4%.png}.ppm" sprite="$HARNESS_TMP/sprite$1.ppm"
    [ -f "$sprite" ] || convert "$(asset_file "$1")" "$sprite"
    convert "$4" "$ppm"
    "$SPRITE_FIND" "$ppm" "$sprite" "$2" -20 "$3" 200 > /dev/null
}

start_x
make_workdir
start_game

shot=$(new_shot splash)
wait_for_picture "$(asset_file 24)" 30 "$shot"
keep "$shot" splash

skip_intro
keep "$MENU_SHOT" menu

# A one-player match: once the countdown is over, player 1 moves up a little
# and fires; the picture is taken with the rocket half-way across.
menu_go 0
shot=$(new_shot match)
shot_until 10 "the match" "$shot" in_match
countdown_over() { screenshot "$shot"; ! sprite_at 4 0 320 "$shot" && ! sprite_at 3 0 320 "$shot"; }
wait_until 15 "the countdown to end" countdown_over
press w 300
press a
shot_until 10 "the rocket half-way" "$shot" sprite_at 11 120 170
keep "$shot" match

# Left alone, player 1 loses; the end sequence's sprite (object 28) crosses
# the screen over the trails of all four balls.
shot_until 300 "the end sequence" "$shot" sprite_at 28 90 130
keep "$shot" end
shot_until 30 "the menu" "$shot" is_menu
quit_from_menu

# The setup program's Controls page, as it opens on a fresh home.
make_workdir
GAME_OPTIONS="--setup --fullscreen"
start_game
shot=$(new_shot setup)
setup_main() { is_menu "$1"; }
shot_until 30 "the setup's main page" "$shot" setup_main
wait_for_stable_screen 15 "$shot"
press Return
controls_page() { [ "$(count_other "$1" 0 0 320 25 "$BLACK")" -eq 0 ] && [ "$(count_other "$1" 0 50 320 60 "$BLACK")" -gt 100 ]; }
shot_until 10 "the Controls page" "$shot" controls_page
wait_for_stable_screen 15 "$shot"
keep "$shot" setup
press Escape
press Escape
wait_game 30
