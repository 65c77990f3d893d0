// Zelbrik: the entry point. Start-up, the datafile, the menu and matches in
// turn, the replays of the command line, and the end of a run.
#include "zelbrik.h"

#include "lanlist.h"
#include "netgame.h"
#include "watch.h"
#include "replay_file.h"
#include "seek.h"
#include "setup.h"
#include "video.h"

#include "background.h"
#include "cmdline.h"
#include "console.h"
#include "display.h"
#include "dos.h"
#include "files.h"
#include "headless.h"
#include "home.h"
#include "input.h"
#include "lan.h"
#include "meeting.h"
#include "mixer_thread.h"
#include "modplayer.h"
#include "packet.h"
#include "pads.h"
#include "screens.h"
#include "settings.h"
#include "shutdown.h"
#include "signals.h"
#include "window.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

// The game keeps its last match here, in its home beside options.zb.
static const char LAST_MATCH_FILE[] = "last-match.zbr";

// The installed game keeps its settings where a Linux user looks for them,
// and its last matches beside options.zb; the build tree and --home DIR
// keep everything in the one directory.
static bool user_places;
static const int KEPT_MATCHES = 50;

// ---------------------------------------------------------------- start-up

// The extent of a timer callback, from its start to the empty marker
// function that follows it.
static unsigned long code_size(void (*start)(void), void (*end)(void))
{
    return (unsigned long)((std::uintptr_t)end - (std::uintptr_t)start);
}

static void lock_timer_memory(void)
{
    dpmi_lock_data((void *)&aspeed, sizeof aspeed);
    dpmi_lock_data((void *)&x_, sizeof x_);
    dpmi_lock_code((void *)fps_control, code_size(fps_control, fps_control_end));
    dpmi_lock_code((void *)second_counter, code_size(second_counter, second_counter_end));
}

[[noreturn]] static void fail_on(std::FILE *stream, const char *message)
{
    std::string line = std::string("Zelbrik Error: ") + message + "\n";
    end_game(END_FATAL, 1, stream, line.c_str());
}

static const char CREDITS[] =
    "Zelbrik version " ZELBRIK_VERSION "\n"
    "(c) 2026 Dremko Enterprises\n"
    "---------------------------\n"
    "Web: http://dremko.example/zelbrik/\n"
    "\n"
    "Programming, gfx - Dremko Enterprises\n"
    "Music            - Unknown\n"
    "\n\n\n";

static int start_library(void)
{
    std::printf("Init: Main\n");
    name_window();
    watch_display();
    limit_display_wait();
    serve_background_apart();
    if (allegro_init() != 0)
        return 1;
    answer_display_wait();
    note_library_started();
    catch_crashes();
    set_color_depth(8);
    std::printf("Init: Keyboard\n");
    install_keyboard();
    set_pad_options(settings.dead_zone, settings.swap_pads);
    start_pads();
    std::printf("Init: Clock\n");
    install_timer();
    seed_session((unsigned)time(NULL));
    lock_timer_memory();
    std::printf("Init: Sound\n");
    run_mixer_apart();
    setup_sound();
    return 0;
}

// Where the datafile may be, in order: a zelbrik.dat in the current
// directory (a changed copy), then the copy appended to the program, then
// the installed one (a stripped program has lost its appended copy). A
// place where there is nothing is passed over; the first datafile found is
// the one the game uses, and when it is damaged the game stops rather than
// look further, so that no one plays with a file other than the one given.
//
// The game's datafile, or NULL: with *why saying what is wrong with the
// datafile found, or NULL when there was none or it could not be loaded.
static DATAFILE *find_game_datafile(const char **why)
{
    *why = NULL;
    std::string installed = installed_data_dir();
    const std::string places[] = {"zelbrik.dat", "#", installed.empty() ? "" : installed + "/zelbrik.dat"};
    for (const std::string &p : places) {
        const char *place = p.c_str();
        if (!place[0] || !datafile_exists(place))
            continue;
        if ((*why = check_datafile_file(place)) != NULL)
            return NULL;
        DATAFILE *d = load_datafile(place);
        if (d && (*why = check_datafile(d)) != NULL) {
            unload_datafile(d);
            return NULL;
        }
        return d;
    }
    return NULL;
}

// The datafile into gfx, or the run ends with why not.
static void load_game_datafile(void)
{
    const char *why;
    gfx = find_game_datafile(&why);
    if (why) {
        char message[160];
        std::snprintf(message, sizeof message, "Bad 'zelbrik.dat': %s!", why);
        fail_on(stderr, message);
    }
    if (!gfx)
        fail_on(stderr, "Could not load 'zelbrik.dat'!");
}

static void build_color_tables(void)
{
    std::printf("Init: Tables\n");
    make_color_tables(GFX_PALETTE(DAT_GAME_PALETTE));
}

// The installed game's settings file in its own directory, moved there
// from the player's directory once. Where that directory cannot be, the
// file stays beside options.zb.
static void place_settings(void)
{
    std::string dir = default_config_dir();
    std::string why = below_home(dir);
    if (why.empty())
        why = make_home(dir);
    if (!why.empty()) {
        std::fprintf(stderr, "Zelbrik: %s; the settings are kept beside options.zb\n", why.c_str());
        return;
    }
    std::string from = default_home() + "/" + SETTINGS_FILE, to = dir + "/" + SETTINGS_FILE;
    std::string line = move_to_place(from, to);
    if (!line.empty())
        std::printf("%s\n", line.c_str());
    settings_path = access(from.c_str(), F_OK) == 0 && access(to.c_str(), F_OK) != 0 ? from : to;
}

// F11's choice is kept for the next start.
static void keep_display_choice(int fullscreen)
{
    settings.fullscreen = fullscreen;
    if (save_settings() < 0)
        std::fprintf(stderr, "Zelbrik: could not save the settings in '%s': %s\n", SETTINGS_FILE,
                     file_failure());
}

// The command line's display choices, and the settings file's where it
// makes none.
static int set_screen_mode(const Command_Line *c)
{
    std::printf("Init: GFX\n");
    Display_Options o = {c->fullscreen ? c->fullscreen == CMDLINE_FULLSCREEN : settings.fullscreen,
                         c->scale ? c->scale : settings.scale, c->aspect ? c->aspect : settings.aspect};
    display_switched = keep_display_choice;
    return open_display(&o);
}

// ---------------------------------------------------------------- replays

// A path given on the command line, made to hold when the game has moved
// into its home.
static std::string absolute_path(const char *path)
{
    if (path[0] == '/')
        return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

// A match just played: kept as the last match, and in the file of
// --record when it is the run's first. A file that cannot be written is
// said so; the game goes on.
static void keep_match(const Replay *rec, const std::string &record_path, int first)
{
    if (rec->too_long) {
        std::fprintf(stderr, "Zelbrik: the match lasted longer than a replay holds; it is not kept\n");
        return;
    }
    if (save_replay(LAST_MATCH_FILE, rec) != 0)
        std::fprintf(stderr, "Zelbrik: could not keep the match in '%s': %s\n", LAST_MATCH_FILE,
                     file_failure());
    if (user_places && keep_in_replays(REPLAYS_DIR, rec, KEPT_MATCHES) != 0)
        std::fprintf(stderr, "Zelbrik: could not keep the match in '%s': %s\n", REPLAYS_DIR,
                     file_failure());
    if (first && !record_path.empty() && save_replay(record_path.c_str(), rec) != 0)
        std::fprintf(stderr, "Zelbrik: could not record the match in '%s': %s\n",
                     record_path.c_str(), file_failure());
}

// Who plays each side of a local match, for its replay.
static void note_players(Replay *rec)
{
    rec->date = (int64_t)time(NULL);
    for (int side = 0; side < NUM_PLAYERS; side++)
        rec->players[side] = pad_seated(side) ? PLAYER_PAD : PLAYER_KEYS;
    if (rec->mode == 1)
        rec->players[1] = PLAYER_COMPUTER;
}

// --check-replay: no display, no timers, no sound and no datafile: the
// replay holds all that its match needs. --sync-test: the same, with every
// tick rolled back and played again; "ok", or the first tick that differs.
// One line, either way.
static int check_replay_file(const char *path, bool sync_test)
{
    static Replay r;
    const char *why = load_replay(path, &r);
    if (why) {
        std::fprintf(stderr, "%s: %s\n", path, why);
        return 1;
    }
    char line[256];
    int status = sync_test ? sync_test_replay(&r, SYNC_TEST_DEPTH, line, sizeof line)
                           : check_replay(&r, line, sizeof line);
    if (status == 0)
        std::printf("%s\n", line);
    else
        std::fprintf(stderr, "%s: %s\n", path, line);
    return status;
}

// --replay: the recorded match in the window, then the end of the run;
// one that parts from its recording ends it with the line that says where.
// Where the window outlives the replay (a page), the menu follows instead,
// after the line.
static const char *shown_replay_path;
static BITMAP *shown_buffer1, *shown_buffer2;

static void begin_menu(BITMAP *buffer1, BITMAP *buffer2, const std::string &record_path,
                       int intros);

static void replay_shown(int ending, const char *why)
{
    if (ending < 0) {
        std::string line = std::string(shown_replay_path) + ": " + why + "\n";
        if (!window_outlives_replay())
            end_game(END_FATAL, 1, stderr, line.c_str());
        std::fputs(line.c_str(), stderr);
    }
    if (window_outlives_replay())
        begin_menu(shown_buffer1, shown_buffer2, "", 0);
}

static void show_replay_file(const Replay *r, const char *path, BITMAP *buffer1, BITMAP *buffer2)
{
    static Match m;
    shown_replay_path = path;
    shown_buffer1 = buffer1;
    shown_buffer2 = buffer2;
    setup_replay_match(&m, r);
    begin_match();
    start_replay_match(&m, r, buffer1, buffer2, replay_shown);
    run_screens();
}

// --render-video: the replay made into a video with no display and no
// timers (Allegro under SYSTEM_NONE has none to give), its sound mixed
// offline with the options' volumes.
static int render_video_file(const Command_Line *c)
{
    if (video_format(c->render_video) == VIDEO_NONE) {
        std::fprintf(stderr, "zelbrik: --render-video: '%s' must end in .webm, .mp4 or .gif\n",
                     c->render_video);
        return 2;
    }
    static Replay r;
    const char *why = load_replay(c->render_replay, &r);
    if (why) {
        std::fprintf(stderr, "%s: %s\n", c->render_replay, why);
        return 1;
    }
    std::string out = absolute_path(c->render_video);
    if (c->home || !installed_data_dir().empty()) {
        std::string failed = enter_home(c->home ? c->home : default_home());
        if (!failed.empty()) {
            std::fprintf(stderr, "Zelbrik Error: %s!\n", failed.c_str());
            return 1;
        }
    }
    if (start_headless_allegro() != 0) {
        std::fprintf(stderr, "Zelbrik Error: Could not initialise Allegro: %s\n", allegro_error);
        return 1;
    }
    if (setup_offline_sound() != 0) {
        std::fprintf(stderr, "Zelbrik Error: Could not mix sound: %s\n", allegro_error);
        return 1;
    }
    load_game_datafile();
    BITMAP *buffer1 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    BITMAP *buffer2 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!buffer1 || !buffer2)
        fail_on(stderr, "Not enough memory!");
    make_color_tables(GFX_PALETTE(DAT_GAME_PALETTE));
    measure_portraits();
    int status = render_video(&r, out.c_str(), c->scale ? c->scale : 1, buffer1, buffer2);
    destroy_bitmap(buffer1);
    destroy_bitmap(buffer2);
    remove_mod();
    return status;
}

// ---------------------------------------------------------------- network

// A signal in a network match keeps its replay, as in a local one.
static Replay *net_rec;
static const std::string *net_record_path;
static int net_played;

static void keep_interrupted_net_match(void)
{
    if (end_net_match_now())
        keep_match(net_rec, *net_record_path, !net_played);
}

// --host or --join: the match with the other machine, kept as the last
// match (and, when the two went out of step, beside it under a name of its
// own for comparing with the other side's), and so each rematch. Returns 0
// when Escape cancelled the waiting, 1 after a match.
static int play_over_network(const Net_Setup *n, const std::string &record_path, BITMAP *buffer1,
                             BITMAP *buffer2)
{
    static Replay rec;
    // A host answers those looking for games on its network (lan.h), unless
    // it hosts on the discovery port itself.
    char why[120];
    if (n->host && n->port != LAN_PORT && lan_answer_start(why, sizeof why) != 0)
        std::fprintf(stderr, "Zelbrik: not found by games on this network: %s\n", why);
    net_rec = &rec;
    net_record_path = &record_path;
    before_signal_end = keep_interrupted_net_match;
    // Each match the two agree on after one ran to its end is kept too.
    for (int played = 0;; played = 1) {
        net_played = played;
        int result = run_net_session(n, buffer1, buffer2, &rec);
        if (result == NET_CANCELLED) {
            lan_answer_stop();
            return played;
        }
        keep_match(&rec, record_path, !played);
        std::string side_file = std::string(user_places ? "replays/" : "") +
                                (n->host ? "out-of-step-host.zbr" : "out-of-step-guest.zbr");
        if (result == NET_DESYNC && save_replay(side_file.c_str(), &rec) != 0)
            std::fprintf(stderr, "Zelbrik: could not keep the match in '%s': %s\n", side_file.c_str(),
                         file_failure());
        std::printf("Network: %.1f s, %ld bytes sent, %ld received, %ld ticks played again, "
                    "%ld ticks held back, %ld waited, %ld datagrams refused, round trip %d ms\n",
                    net_stats.seconds, net_stats.sent, net_stats.received, net_stats.resimulated,
                    net_stats.held, net_stats.stalled, net_stats.dropped, net_stats.rtt_ms);
        if (!agree_rematch(n, buffer2)) {
            lan_answer_stop();
            return 1;
        }
    }
}

// --watch: the match hosted there, kept as the last match. Returns 0 when
// none was seen.
static int watch_over_network(const Net_Setup *n, const std::string &record_path, BITMAP *buffer1,
                              BITMAP *buffer2)
{
    static Replay rec;
    if (!run_watch(n, buffer1, buffer2, &rec))
        return 0;
    keep_match(&rec, record_path, 1);
    return 1;
}

// The rendezvous server of a network session: --server's, or from
// [network] servers the first for a host and the one a code names for a
// guest. None: a host plays direct only, and a code cannot be joined.
static void choose_server(Net_Setup *n, const char *given)
{
    static char line[200];
    Server_List list;
    if (read_server_list(given ? given : settings.servers.c_str(), &list) != NULL)
        list.count = 0;
    int place = 0;
    if (n->code[0] && !given) {
        place = code_server_place(n->code);
        if (list.count == 0) {
            n->failure = "A join code needs a server: set [network] servers in zelbrik.cfg, or give --server";
            return;
        }
        if (place >= list.count) {
            std::snprintf(line, sizeof line, "The code %s names server %d of the list, but [network] servers "
                          "names %d", n->code, place + 1, list.count);
            n->failure = line;
            return;
        }
    }
    if (n->code[0] && given)
        place = 0;
    if (list.count == 0)
        return;
    std::snprintf(n->server, sizeof n->server, "%s", list.name[place]);
    n->server_port = list.port[place];
    n->no_relay = !settings.relay;
}

// ---------------------------------------------------------------- menu

// What a match chosen in the menu plays with, and matches played so far
// this run (a network match counts): only the first goes into --record.
static BITMAP *menu_buffer1, *menu_buffer2;
static std::string menu_record_path;
static int played;

// The menu's matches: set up and begun here, and when one has closed,
// kept, and the menu again (unless the window was closed at its prompt).
static Match menu_match;
static Replay menu_rec;
static int in_menu_match;

// A signal in a match keeps the ticks played, marked as interrupted (a
// match already over and fading out keeps its own ending).
static void keep_interrupted_match(void)
{
    if (!in_menu_match)
        return;
    end_replay(&menu_rec, MATCH_INTERRUPTED, &menu_match);
    keep_match(&menu_rec, menu_record_path, played == 0);
}

static void menu_match_over(int ending, const char *why)
{
    (void)ending;
    (void)why;
    in_menu_match = 0;
    seat_pads(0);
    keep_match(&menu_rec, menu_record_path, played == 0);
    played++;
    go_to_screen(quit_now ? NULL : &menu_screen);
}

static void start_menu_match(int flag)
{
    unsigned seed = (unsigned)session_rand();
    setup_match(&menu_match, flag, seed);
    start_replay(&menu_rec, game_mode, seed);
    seat_pads(game_mode);
    note_players(&menu_rec);
    in_menu_match = 1;
    before_signal_end = keep_interrupted_match;
    begin_match();
    start_live_match(&menu_match, &menu_rec, menu_buffer1, menu_buffer2, menu_match_over);
}

// The splash and intro, or the menu at once, as the loop's next screen.
static void begin_menu(BITMAP *buffer1, BITMAP *buffer2, const std::string &record_path,
                       int intros)
{
    menu_buffer1 = buffer1;
    menu_buffer2 = buffer2;
    menu_record_path = record_path;
    screens_buffer = buffer2;
    start_chosen_match = start_menu_match;
    if (intros)
        zelbrik_intros(buffer1, 0);
    else
        go_to_screen(&menu_screen);
}

// The splash and intro (unless a network match came first), then the menu
// and its matches, until the menu's quit prompt ends the run.
static void run_menu(BITMAP *buffer1, BITMAP *buffer2, const std::string &record_path)
{
    begin_menu(buffer1, buffer2, record_path, !played);
    run_screens();
}

// --setup: the setup program in the window, and its Start Zelbrik the
// game as the settings now are, in the same window.
static BITMAP *setup_buffer1, *setup_buffer2;
static std::string setup_record_path;

static void start_from_setup(void)
{
    set_side_keys(settings.keys);
    set_pad_options(settings.dead_zone, settings.swap_pads);
    begin_menu(setup_buffer1, setup_buffer2, setup_record_path, 1);
}

// Play together's Host or Join: the network session as the command line
// runs it, and setup again after it (unless the window was closed).
static void network_from_setup(int host, const char *join)
{
    Net_Setup net = {};
    if (host) {
        net.host = 1;
        net.port = NET_DEFAULT_PORT;
    } else if (read_join_address(join, &net) != NULL) {
        return;
    }
    choose_server(&net, NULL);
    set_side_keys(settings.keys);
    set_pad_options(settings.dead_zone, settings.swap_pads);
    played += play_over_network(&net, setup_record_path, setup_buffer1, setup_buffer2);
    if (quit_now)
        go_to_screen(NULL);
    else
        begin_setup(setup_buffer1, start_from_setup);
}

static void run_setup(BITMAP *buffer1, BITMAP *buffer2, const std::string &record_path)
{
    setup_buffer1 = buffer1;
    setup_buffer2 = buffer2;
    setup_record_path = record_path;
    setup_network = network_from_setup;
    begin_setup(buffer1, start_from_setup);
    run_screens();
}

// ---------------------------------------------------------------- main

int main(int argc, char **argv)
{
    guard_console();
    Command_Line cmd;
    int status = parse_command_line(argc, argv, &cmd, stdout, stderr);
    if (status != CMDLINE_RUN)
        return status;

    if (cmd.check_replay)
        return check_replay_file(cmd.check_replay, false);
    if (cmd.sync_test)
        return check_replay_file(cmd.sync_test, true);
    if (cmd.render_video)
        return render_video_file(&cmd);
    catch_signals();

    // Progress lines appear as they happen, also through a pipe.
    std::setvbuf(stdout, NULL, _IOLBF, 0);

    // Read before anything else, so that a bad file costs no start-up.
    static Replay shown;
    if (cmd.replay) {
        const char *why = load_replay(cmd.replay, &shown);
        if (why) {
            std::fprintf(stderr, "%s: %s\n", cmd.replay, why);
            return 1;
        }
    }
    // A match recorded into a place that cannot take it would be lost at
    // its end: the command line is refused as for any bad value.
    std::string record_path = cmd.record ? absolute_path(cmd.record) : "";
    if (cmd.record && check_file_writable(record_path.c_str()) != 0) {
        std::fprintf(stderr, "zelbrik: --record %s: %s\n", cmd.record, file_failure());
        return 2;
    }

    Net_Setup net = {};
    Server_List one;
    const char *bad_server = cmd.server ? read_server_list(cmd.server, &one) : NULL;
    if (bad_server || (cmd.server && one.count != 1)) {
        std::fprintf(stderr, "zelbrik: --server %s: %s\n", cmd.server,
                     bad_server ? bad_server : "give one server, as HOST or HOST:PORT");
        return 2;
    }
    // An address that cannot be joined is said at once, and again in the
    // window until a key: a player who started the game from a menu sees it.
    static char address_typo[200];
    if (cmd.join && cmd.join[0]) {
        const char *why = read_join_address(cmd.join, &net);
        if (why)
            std::snprintf(address_typo, sizeof address_typo, "--join %s: %s", cmd.join, why);
    } else if (cmd.watch) {
        const char *why = read_join_address(cmd.watch, &net);
        if (why)
            std::snprintf(address_typo, sizeof address_typo, "--watch %s: %s", cmd.watch, why);
    } else if (cmd.host) {
        net.host = 1;
        net.port = cmd.port ? cmd.port : NET_DEFAULT_PORT;
    }
    if (address_typo[0])
        std::fprintf(stderr, "zelbrik: %s\n", address_typo);

    // An installed game runs in the player's own directory, one in the
    // build tree where it was started, unless told otherwise.
    user_places = !cmd.home && !installed_data_dir().empty();
    if (cmd.home || user_places) {
        std::string dir = cmd.home ? cmd.home : default_home();
        std::string why = cmd.home ? "" : below_home(dir);
        if (why.empty())
            why = enter_home(dir);
        if (!why.empty()) {
            std::fprintf(stderr, "Zelbrik Error: %s!\n", why.c_str());
            return 1;
        }
    }

    if (user_places)
        place_settings();
    load_settings();
    if (user_places && settings_missing && save_settings() < 0)
        std::fprintf(stderr, "Zelbrik: could not write the settings in '%s': %s\n",
                     settings_path.c_str(), file_failure());
    set_side_keys(settings.keys);
    if (cmd.host || cmd.join || (cmd.watch && net.code[0]))
        choose_server(&net, cmd.server);

    // Without a display the library cannot start, and nothing of it may be
    // used afterwards, not even its shut-down.
    if (start_library() != 0) {
        const char *display = getenv("DISPLAY");
        std::string why = display && display[0]
            ? std::string("it could not open '") + display + "'"
            : "is DISPLAY set?";
        std::fprintf(stderr, "Zelbrik Error: Could not initialise Allegro%s%s! "
                     "(Zelbrik needs an X display; %s)\n",
                     allegro_error[0] ? ": " : "", allegro_error, why.c_str());
        return address_typo[0] ? 2 : 1;
    }

    std::printf("Load: Data\n");
    load_game_datafile();

    BITMAP *buffer1 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    BITMAP *buffer2 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!buffer1 || !buffer2)
        fail_on(stdout, "Not enough memory!");
    clear(buffer1);
    clear(buffer2);

    build_color_tables();
    measure_portraits();
    if (set_screen_mode(&cmd) != 0)
        fail_on(stdout, "Could not set VGA mode 13h!");

    gspeed = 0;
    aspeed = 0;
    x_ = 0;
    set_pallete(GFX_PALETTE(DAT_GAME_PALETTE));
    install_int_ex(fps_control, BPS_TO_TIMER(30));
    install_int_ex(second_counter, BPS_TO_TIMER(10));

    if (address_typo[0]) {
        show_refusal(buffer2, address_typo);
        end_game(END_FATAL, 2, stderr, NULL);
    }
    // --join alone: a game of this network is chosen first, or none.
    if ((cmd.host || cmd.join) && (cmd.join && !cmd.join[0] ? choose_lan_game(&net, buffer2) : 1))
        played = play_over_network(&net, record_path, buffer1, buffer2);
    if (cmd.watch)
        played = watch_over_network(&net, record_path, buffer1, buffer2);
    if (cmd.replay) {
        show_replay_file(&shown, cmd.replay, buffer1, buffer2);
    } else if (cmd.setup) {
        run_setup(buffer1, buffer2, record_path);
    } else if (cmd.watch || ((cmd.host || cmd.join) && (!played || quit_now))) {
        // Escape while waiting, the window closed twice, or a match
        // watched: the run ends.
    } else {
        run_menu(buffer1, buffer2, record_path);
    }

    destroy_bitmap(buffer1);
    destroy_bitmap(buffer2);
    unload_datafile(gfx);
    end_game(END_NORMAL, 0, stdout, CREDITS);
}
END_OF_MAIN()
