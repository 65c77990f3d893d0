# What the setup program's tests share: its pages told apart, a key
# pressed until the screen answers, and the rows counted. Source after
# harness.sh and screens_lib.sh.

# The rows of the setup's pages, as the menu's: from y 50, 10 apart.
ROWS_Y=50
ROW_H=10
HEADING=$(palette_rgb 180)

# A page of setup that is not its main page: no title picture above its
# heading.
is_setup_page() { [ "$(count_other "$1" 0 0 320 25 "$BLACK")" -eq 0 ] && [ "$(count_colour "$1" 40 25 200 15 "$HEADING")" -gt 20 ]; }
is_setup_main() { is_menu "$1" && [ "$(count_colour "$1" 200 50 40 10 "$HEADING")" -gt 20 ]; }

shot=$(new_shot setup)
now=$(new_shot setup-now)
screen_changed() { screenshot "$now"; ! pixels_equal "$shot" "$now"; }
# press_for_change KEY: presses KEY until the screen changes.
press_for_change() { screenshot "$shot"; press_until_acted "$1" screen_changed; }

# last_row SHOT: the page's last row (Back, or Quit on the main page), the
# lowest of white text above the page's white line of news, which starts
# left of the rows.
last_row()
{
    local n x0 y0 x1 y1 bottom=160
    read -r n x0 y0 x1 y1 <<< "$(region_scan "$1" 10 "$ROWS_Y" 30 110 is "$WHITE")"
    [ "$n" = 0 ] || bottom=$y0
    read -r n x0 y0 x1 y1 <<< "$(region_scan "$1" 50 "$ROWS_Y" 260 $((bottom - ROWS_Y)) is "$WHITE")"
    echo $(( (y1 - ROWS_Y) / ROW_H ))
}

# open_page N: from the main page's first row, the page N rows above Start
# Zelbrik (1: Play together, the last), by Up, which goes round to Quit.
open_page()
{
    local i
    for i in $(seq $(($1 + 2))); do press_for_change Up; done
    press_for_change Return
    shot_until 10 "a page of setup" "$shot" is_setup_page
}
