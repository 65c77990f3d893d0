# The installed game: `cmake --install --strip` into a temporary DESTDIR
# gives every file a packager expects, the desktop entry, metadata and
# manual page pass their standard checks, and the stripped game started
# from an unrelated directory keeps its settings in the player's own
# directory and nowhere else.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

root="$HARNESS_TMP/root"
DESTDIR="$root" cmake --install "${ZELBRIK_BUILD_DIR:?ZELBRIK_BUILD_DIR is not set}" \
    --prefix /usr --strip > "$HARNESS_TMP/install.log" 2>&1 \
    || fail "cmake --install failed: $(cat "$HARNESS_TMP/install.log")"
touch "$HARNESS_TMP/installed.stamp"
share="$root/usr/share"
game="$root/usr/games/zelbrik"

# ---------------------------------------------------------------- the tree
icons=
for size in 16 32 48 64 128 256; do
    icons+="usr/share/icons/hicolor/${size}x${size}/apps/zelbrik.png"$'\n'
done
docs=
for doc in "$here"/../../docs/*; do
    docs+="usr/share/doc/zelbrik/docs/$(basename "$doc")"$'\n'
done
expected=$(sort <<EOF
usr/games/zelbrik
usr/share/games/zelbrik/zelbrik.dat
usr/share/applications/zelbrik.desktop
usr/share/applications/zelbrik-setup.desktop
${icons}usr/share/icons/hicolor/scalable/apps/zelbrik.svg
usr/share/metainfo/zelbrik.metainfo.xml
usr/share/man/man6/zelbrik.6.gz
usr/share/doc/zelbrik/README.md
usr/share/doc/zelbrik/copyright
usr/share/doc/zelbrik/changelog.gz
${docs}usr/share/doc/zelbrik/screenshots/end.png
usr/share/doc/zelbrik/screenshots/match.png
usr/share/doc/zelbrik/screenshots/menu.png
usr/share/doc/zelbrik/screenshots/setup.png
usr/share/doc/zelbrik/screenshots/splash.png
usr/share/doc/zelbrik/screenshots/web.png
EOF
)
expect_eq "the installed files" "$expected" "$(cd "$root" && find . -type f -printf '%P\n' | sort)"
[ -x "$game" ] || fail "the game is not executable"
readelf -S "$game" | grep -q '\.symtab' && fail "the installed game is not stripped"
cmp -s "$share/games/zelbrik/zelbrik.dat" "$ZELBRIK_DATAFILE" || fail "the installed datafile is not the built one"
# Every picture and document the README shows or links to is installed
# beside it, and every document links back to files that are there.
doc="$root/usr/share/doc/zelbrik"
grep -o '\(screenshots/[a-z]*\.png\|docs/[A-Z_]*\.md\)' "$doc/README.md" | sort -u | while read -r file; do
    [ -f "$doc/$file" ] || fail "the README links to $file, which is not installed"
done
for file in "$doc"/docs/*.md; do
    grep -o '](\(\.\./README\|[A-Z_]*\)\.md' "$file" | sed 's/^](//' | sort -u | while read -r link; do
        [ -f "$doc/docs/$link" ] || fail "$(basename "$file") links to $link, which is not installed"
    done
done

# ---------------------------------------------------------------- checks
out=$(desktop-file-validate "$share/applications/zelbrik.desktop" "$share/applications/zelbrik-setup.desktop" 2>&1) \
    || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Categories=Game;ArcadeGame;' "$share/applications/zelbrik.desktop" || fail "the desktop entry's categories"
grep -qx 'Icon=zelbrik' "$share/applications/zelbrik.desktop" || fail "the desktop entry's icon"
grep -qx 'Exec=zelbrik' "$share/applications/zelbrik.desktop" || fail "the desktop entry's command"
grep -qx 'Exec=zelbrik --setup' "$share/applications/zelbrik-setup.desktop" || fail "the setup entry's command"

out=$(appstreamcli validate --no-net --pedantic "$share/metainfo/zelbrik.metainfo.xml" 2>&1) \
    || fail "appstreamcli validate: $out"
# Only the note that the .example domain is no known top-level name.
[ "$(grep -c '^[EWI]:' <<< "$out")" -eq "$(grep -c '^I: .*cid-maybe-not-rdns' <<< "$out")" ] \
    || fail "appstreamcli validate: $out"
grep -q '<launchable type="desktop-id">zelbrik.desktop</launchable>' "$share/metainfo/zelbrik.metainfo.xml" \
    || fail "the metadata does not launch the installed desktop entry"

# The manual page renders without a warning and has its sections.
page="$HARNESS_TMP/zelbrik.6.txt"
MANWIDTH=80 man --warnings -l "$share/man/man6/zelbrik.6.gz" > "$page" 2> "$HARNESS_TMP/man.err" \
    || fail "man could not render the page: $(cat "$HARNESS_TMP/man.err")"
expect_file_text "man's warnings" "$HARNESS_TMP/man.err" ""
for section in NAME SYNOPSIS DESCRIPTION OPTIONS CONTROLS FILES ENVIRONMENT "EXIT STATUS"; do
    grep -q "^$section\$" "$page" || fail "the manual page has no $section section"
done
# Every option that --help lists is in the manual.
options=$("$game" --help | awk '$1 ~ /^--/ { print $1 }')
[ -n "$options" ] || fail "no options in --help"
for word in $options options.zb zelbrik.dat XDG_DATA_HOME DISPLAY; do
    grep -q -- "$word" "$page" || fail "the manual page does not mention $word"
done
# The documents it names are installed.
named=$(grep -o '/usr/share/doc/zelbrik/[A-Za-z_/]*\.md' "$page")
[ -n "$named" ] || fail "the manual page names no document"
for file in $named; do
    [ -f "$root$file" ] || fail "the manual page names $file, which is not installed"
done

# Each icon is its size, and every size is the 16 x 16 picture enlarged.
small="$share/icons/hicolor/16x16/apps/zelbrik.png"
shrunk="$HARNESS_TMP/shrunk.png"
for size in 16 32 48 64 128 256; do
    icon="$share/icons/hicolor/${size}x${size}/apps/zelbrik.png"
    expect_eq "icon size" "${size}x${size}" "$(identify -format '%wx%h' "$icon")"
    convert "$icon" -sample 16x16 "$shrunk"
    expect_eq "pixels of the ${size}x${size} icon unlike the 16 x 16 one" 0 "$(diff_pixels "$small" "$shrunk")"
done
[ "$(convert "$small" -alpha extract -format '%[fx:mean]' info:)" != 0 ] || fail "the icon is empty"
convert -background none "$share/icons/hicolor/scalable/apps/zelbrik.svg" -sample 16x16 "$shrunk"
expect_eq "pixels of the scalable icon unlike the 16 x 16 one" 0 "$(diff_pixels "$small" "$shrunk")"

# ---------------------------------------------------------------- the game
start_x

# installed_game ENV...: the installed game in $WORKDIR, an unrelated
# directory, with the given environment on top of the test's; fullscreen,
# so that it has the keyboard.
installed_game() { start_game env "$@" "$game" --fullscreen; }

users="$HARNESS_TMP/users"
mkdir -p "$users/home" "$users/data"
player="$users/data/zelbrik"
make_workdir
elsewhere=$WORKDIR

note "first start: the player's directory is made and the settings go there"
installed_game HOME="$users/home" XDG_DATA_HOME="$users/data"
skip_intro
expect_eq "the player's directory's mode" 700 "$(stat -c %a "$player")"
expect_eq "options written at start-up" "ff 00 00 00 c8 00 00 00" "$(WORKDIR=$player options_file_bytes)"
menu_go 3
page=$(new_shot options)
shot_until 5 "the options page" "$page" is_options
wait_for_stable_screen 5 "$page"
lowered=$(new_shot lowered)
bar_shortened() { screenshot "$lowered"; ! pixels_equal "$page" "$lowered"; }
press_until_acted Left bar_shortened
press Escape
shot_until 5 "the menu after the options" "$page" is_menu
expect_eq "options after one LEFT" "fa 00 00 00 c8 00 00 00" "$(WORKDIR=$player options_file_bytes)"
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"
expect_file_text "error output" "$GAME_ERR" ""
expect_eq "files written by the game" $'users/data/zelbrik/options.zb\nusers/home/.config/zelbrik/zelbrik.cfg' \
    "$(cd "$HARNESS_TMP" && find "${elsewhere#$HARNESS_TMP/}" users -type f -printf '%p\n' | sort)"
[ -z "$(find "$root" -newer "$HARNESS_TMP/installed.stamp" -print -quit)" ] || fail "the game wrote into the installed tree"

note "second start: the settings are read back"
installed_game HOME="$users/home" XDG_DATA_HOME="$users/data"
skip_intro
# Leaving the options page writes what the game holds: the stored 250
# comes back unless it was never read.
menu_go 3
shot_until 5 "the options page" "$page" is_options
press Escape
shot_until 5 "the menu after the options" "$page" is_menu
expect_eq "options after the second start" "fa 00 00 00 c8 00 00 00" "$(WORKDIR=$player options_file_bytes)"
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"

note "a datafile in the player's directory comes before the installed one"
# The generated objects but the music, packed as the build packs them.
assets=$(mktemp -d "$HARNESS_TMP/assets.XXXX")
ln -s "$ZELBRIK_ASSET_DIR"/* "$assets/"
rm "$assets/objects.lst"
sed '$d' "$ZELBRIK_ASSET_DIR/objects.lst" > "$assets/objects.lst"
"$here/../../tools/pack_datafile.sh" "$DAT_TOOL" "$assets" "$player/zelbrik.dat" || fail "could not pack a datafile"
installed_game HOME="$users/home" XDG_DATA_HOME="$users/data"
wait_game 30
expect_eq "exit status with a bad datafile of the player's" 1 "$GAME_STATUS"
grep -q "^Zelbrik Error: Bad 'zelbrik.dat'" "$GAME_ERR" || fail "the player's datafile was not the one read: $(cat "$GAME_ERR")"
rm "$player/zelbrik.dat"

# wait_for_options DIR: the game has written its options file in DIR.
wait_for_options() { wait_until 30 "options.zb in $1" test -s "$1/options.zb"; }

note "without XDG_DATA_HOME the directory is ~/.local/share/zelbrik"
make_workdir
installed_game -u XDG_DATA_HOME HOME="$users/home"
wait_for_options "$users/home/.local/share/zelbrik"
stop_game
expect_eq "its mode" 700 "$(stat -c %a "$users/home/.local/share/zelbrik")"
[ -z "$(ls -A "$WORKDIR")" ] || fail "the game wrote into the directory it was started from"

note "--home DIR, relative to where the game starts"
make_workdir
start_game env HOME="$users/home" XDG_DATA_HOME="$users/data" "$game" --fullscreen --home saves/mine
wait_for_options "$WORKDIR/saves/mine"
stop_game
expect_eq "the modes of the directories made" "700 700" \
    "$(stat -c %a "$WORKDIR/saves" "$WORKDIR/saves/mine" | tr '\n' ' ' | sed 's/ $//')"
expect_eq "what the player's directories hold" "zelbrik/options.zb" \
    "$(cd "$users/data" && find . -type f -printf '%P\n')"

note "a directory that cannot be made or entered stops the game at once"
touch "$HARNESS_TMP/a-file"
# Each case: a setting, the game's arguments, the reason given.
while IFS='|' read -r setting args message; do
    make_workdir
    start_game env HOME="$users/home" "$setting" "$game" $args
    wait_game 30
    expect_eq "exit status ($setting $args)" 1 "$GAME_STATUS"
    expect_file_text "standard output ($setting $args)" "$GAME_OUT" ""
    expect_file_text "standard error ($setting $args)" "$GAME_ERR" "Zelbrik Error: $message!"$'\n'
done <<EOF
XDG_DATA_HOME=$HARNESS_TMP/a-file/data||Cannot create the directory '$HARNESS_TMP/a-file/data/zelbrik': Not a directory
XDG_DATA_HOME=$users/data|--home $HARNESS_TMP/a-file|Cannot enter the directory '$HARNESS_TMP/a-file': Not a directory
EOF
