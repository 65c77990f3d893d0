# The game's sources, listed once for the build and the fuzzers.
#
# The rules: the tick, the state and its hash, the random streams, the one
# step, replays' bytes, seeking in them, the rollback and the network datagrams. They use
# no library at all, so that anything (a check, a test, a browser) can run
# a match. The game: everything that draws, sounds, reads keys or talks to
# the system.
set(ZELBRIK_RULES_SOURCES
    src/game.cpp
    src/random.cpp
    src/state.cpp
    src/step.cpp
    src/replay.cpp
    src/seek.cpp
    src/sync.cpp
    src/delay.cpp
    src/packet.cpp
    src/watchfeed.cpp)

set(ZELBRIK_GAME_SOURCES
    src/match.cpp
    src/theatre.cpp
    src/draw.cpp
    src/replay_file.cpp
    src/netgame.cpp
    src/lanlist.cpp
    src/netsight.cpp
    src/watch.cpp
    src/netnotes.cpp
    src/rematch.cpp
    src/datafile.cpp
    src/screens.cpp
    src/setup.cpp
    src/setup_controls.cpp
    src/setup_pads.cpp
    src/setup_display.cpp
    src/setup_sound.cpp
    src/setup_network.cpp
    src/setup_typing.cpp
    src/setup_replays.cpp
    src/frame.cpp
    src/sfx.cpp
    src/sound.cpp
    src/options.cpp
    src/video.cpp
    platform/background.cpp
    platform/clock.cpp
    platform/cmdline.cpp
    platform/display.cpp
    platform/files.cpp
    platform/dos.cpp
    platform/fade.cpp
    platform/home.cpp
    platform/input.cpp
    platform/pads.cpp
    platform/settings.cpp
    platform/net.cpp
    platform/token.cpp
    platform/meeting.cpp
    platform/lan.cpp
    platform/portmap.cpp
    server/rendezvous_proto.cpp
    platform/shutdown.cpp
    platform/modplayer.cpp
    platform/counters.cpp
    platform/mixer_thread.cpp
    platform/signals.cpp
    platform/console.cpp
    platform/window.cpp
    platform/headless.cpp
    platform/offline_sound.cpp
    platform/encoder.cpp)

# The same, as full paths from the source directory dir.
function(zelbrik_sources dir rules_var game_var)
    list(TRANSFORM ZELBRIK_RULES_SOURCES PREPEND ${dir}/ OUTPUT_VARIABLE rules)
    list(TRANSFORM ZELBRIK_GAME_SOURCES PREPEND ${dir}/ OUTPUT_VARIABLE game)
    set(${rules_var} ${rules} PARENT_SCOPE)
    set(${game_var} ${game} PARENT_SCOPE)
endfunction()
