// Zelbrik: the records, globals and routines that the game modules share.
//
// Everything the game knows lives in the globals declared here; routines read
// and write them directly and take at most an index, a few integers or a
// target bitmap.
#ifndef ZELBRIK_H
#define ZELBRIK_H

#include <allegro.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------- sizes

enum {
    NUM_PLAYERS = 2,
    NUM_BALLS = 4,
    NUM_ROCKETS = 9,
    NUM_STARS = 100,
    NUM_SFX = 6,
    SCREEN_WIDTH = 320,
    SCREEN_HEIGHT = 200
};

// ---------------------------------------------------------------- palette

// Where the colours stand in the game palette, which the asset generator
// makes and the game draws with.
enum {
    PAL_BLACK = 0,
    PAL_GREY = 1,     // 1..15 neutral greys
    PAL_RED = 16,     // 16-entry ramps, dark to bright
    PAL_FIRE = 32,
    PAL_GREEN = 48,
    PAL_CYAN = 64,
    PAL_BLUE = 80,
    PAL_PURPLE = 96,
    PAL_SKIN = 112,
    PAL_BROWN = 128,
    PAL_STEEL = 144,
    PAL_GOLD = 160,
    PAL_AMBER = 176,   // 176..183, the text amber at 180
    PAL_TEXT = 180,
    PAL_NAVY = 184,    // 184..199, night blues around the play-field tint
    PAL_TINT = 190,
    PAL_DIMMED = 200,  // 200..229 and 231..239: colours seen through the tint
    PAL_WARNING = 230,
    PAL_STAR = 240,    // 240..254 even ramp from dim to bright
    PAL_STAR_SLOW = 247,    // the stars by speed: 1, 2 and 3 pixels a tick
    PAL_STAR_MEDIUM = 251,
    PAL_STAR_FAST = 254,
    PAL_WHITE = 255
};

// The translucent layer over the play field: what is drawn through the
// colour table weighs LAYER_SOLIDITY/255, what lies under it the rest.
enum { LAYER_SOLIDITY = 175 };

// ---------------------------------------------------------------- records

// Everything that moves: paddles, balls, rockets and stars each use their
// own subset of the fields.
struct Object {
    int x;
    int y;
    int dir;
    int lives;
    int rockets;
    int rocket_delay;
    int speed;
    int pl_owner;
};

struct Game_Options {
    int sfx_volume;
    int music_volume;
};

// One sound-effect slot; free while playing is 0.
struct SFX {
    int playing;
    int number;
    int pan;
    int chan;
};

// The per-match values that main keeps and lends to the match routines.
struct Match {
    int msg_flag;     // start countdown: 0, 1, then 2 while play runs
    int sec_counter;  // second events since the last extra ball
    int sec_flag;     // second events to exceed before the next extra ball
    int v_dat;        // end-of-match sample; above 0 in mode 3 = draw portraits
    int msg_x;        // crossing sprite position in mode 3
    int msg_dat;      // crossing sprite object in mode 3
    int pic_w;        // size of the loser's portrait in mode 3
    int pic_h;
    int aold;         // counters saved while the quit prompt is open
    int gold;
    int xold;
    int loss_tested;  // the loss test ran since the last tick (for the record)
};

// The random stream of a match: the C library's generator with its state
// in the open, so that a match can be saved, restored and replayed.
enum { RANDOM_WORDS = 31 };
struct Random {
    uint32_t word[RANDOM_WORDS];
    int front;
    int rear;
};

// What a logic tick of a match takes from outside the game, and all of it:
// sampled once per tick in live play, stored in replays. The computer
// opponent is not in it; it plays from the state.
enum { TICK_UP = 1, TICK_DOWN = 2, TICK_FIRE = 4 };
struct Tick_Input {
    int side[NUM_PLAYERS];  // TICK_UP | TICK_DOWN | TICK_FIRE held for each paddle
    int second;     // 1: this tick carries a second event
    int loss_test;  // 1: the loss test ran after the tick before this one
};

// How a match ended.
enum { MATCH_DECIDED = 1, MATCH_LEFT = 2 };

// A match as a replay: how it began, one input record per tick, the state
// hash every REPLAY_HASH_EVERY ticks, and how it ended.
enum { REPLAY_HASH_EVERY = 30, SIMULATION_VERSION = 1 };
struct Replay {
    int mode;                          // game_mode at the start: 1 or 2
    unsigned seed;                     // the match's random seed
    int simulation;                    // the simulation that played it
    char program[16];                  // the version of the program
    std::vector<unsigned char> ticks;  // each tick's record, packed
    std::vector<uint64_t> hashes;      // after tick 30, 60, ...
    int ending;                        // MATCH_DECIDED or MATCH_LEFT; 0 while recording
    int final_loss_test;               // the loss test ran after the last tick
    int lives[2];                      // at the end
    uint64_t final_hash;               // of the state at the end
    int too_long;                      // 1: longer than a replay may be; not kept
};

// ---------------------------------------------------------------- datafile

// The music module's object type, the one the music player registers.
#define DAT_MOD DAT_ID('M', 'O', 'D', ' ')

// Every object of zelbrik.dat, in its order: the game's name for its
// position (also its name in the file), its kind, and the file the asset
// generator makes it from. The game, the generator, the datafile check and
// the tests all read this one list. (Allegro's own DAT_PALETTE, DAT_BITMAP
// and so on name the kinds of object, not positions.)
#define ZELBRIK_OBJECTS(X) \
    X(DAT_GAME_PALETTE, DAT_PALETTE, "palette.pcx") \
    X(DAT_BALL, DAT_BITMAP, "ball.pcx") \
    X(DAT_PADDLE, DAT_BITMAP, "paddle.pcx") \
    X(DAT_COUNTDOWN_1, DAT_BITMAP, "count_two.pcx") \
    X(DAT_COUNTDOWN_2, DAT_BITMAP, "count_one.pcx") \
    X(DAT_LIFE_ICON, DAT_BITMAP, "life_icon.pcx") \
    X(DAT_MENU_FONT, DAT_FONT, "menu_font.pcx") \
    X(DAT_CONTROLS, DAT_BITMAP, "controls.pcx") \
    X(SND_BALL_LOST, DAT_SAMPLE, "ball_lost.wav") \
    X(SND_PADDLE, DAT_SAMPLE, "paddle_hit.wav") \
    X(DAT_ROCKET_ICON, DAT_BITMAP, "rocket_icon.pcx") \
    X(DAT_ROCKET_FRONT, DAT_BITMAP, "rocket_front.pcx") \
    X(DAT_ROCKET_REAR, DAT_BITMAP, "rocket_rear.pcx") \
    X(SND_ROCKET_LAUNCH, DAT_SAMPLE, "rocket_launch.wav") \
    X(SND_ROCKET_FLIGHT, DAT_SAMPLE, "rocket_flight.wav") \
    X(SND_ROCKET_HIT, DAT_SAMPLE, "rocket_hit.wav") \
    X(SND_PLAYER_WINS_1, DAT_SAMPLE, "player_wins_1.wav") \
    X(SND_PLAYER_WINS_2, DAT_SAMPLE, "player_wins_2.wav") \
    X(SND_PLAYER_WINS_3, DAT_SAMPLE, "player_wins_3.wav") \
    X(SND_COMPUTER_WINS_1, DAT_SAMPLE, "computer_wins_1.wav") \
    X(SND_COMPUTER_WINS_2, DAT_SAMPLE, "computer_wins_2.wav") \
    X(SND_COMPUTER_WINS_3, DAT_SAMPLE, "computer_wins_3.wav") \
    X(DAT_PORTRAIT_LEFT, DAT_BITMAP, "portrait_player.pcx") \
    X(DAT_PORTRAIT_RIGHT, DAT_BITMAP, "portrait_computer.pcx") \
    X(DAT_SPLASH, DAT_BITMAP, "splash.pcx") \
    X(SND_TYPING, DAT_SAMPLE, "typing.wav") \
    X(DAT_MENU_TITLE, DAT_BITMAP, "menu_title.pcx") \
    X(DAT_CROSS_RIGHT_LOST, DAT_BITMAP, "cross_right_lost.pcx") \
    X(DAT_CROSS_LEFT_LOST, DAT_BITMAP, "cross_left_lost.pcx") \
    X(DAT_CROSS_COMPUTER_LOST_1, DAT_BITMAP, "cross_computer_lost_1.pcx") \
    X(DAT_CROSS_COMPUTER_LOST_2, DAT_BITMAP, "cross_computer_lost_2.pcx") \
    X(DAT_CROSS_COMPUTER_LOST_3, DAT_BITMAP, "cross_computer_lost_3.pcx") \
    X(DAT_CROSS_COMPUTER_LOST_4, DAT_BITMAP, "cross_computer_lost_4.pcx") \
    X(DAT_MENU_MESSAGE_1, DAT_BITMAP, "menu_message_1.pcx") \
    X(DAT_MENU_MESSAGE_2, DAT_BITMAP, "menu_message_2.pcx") \
    X(DAT_MENU_MESSAGE_3, DAT_BITMAP, "menu_message_3.pcx") \
    X(DAT_MENU_MESSAGE_4, DAT_BITMAP, "menu_message_4.pcx") \
    X(DAT_MENU_MESSAGE_5, DAT_BITMAP, "menu_message_5.pcx") \
    X(DAT_MUSIC, DAT_MOD, "music.mod")

enum {
#define ZELBRIK_OBJECT_POSITION(name, kind, file) name,
    ZELBRIK_OBJECTS(ZELBRIK_OBJECT_POSITION)
#undef ZELBRIK_OBJECT_POSITION
    DAT_OBJECT_COUNT
};

// The groups that the game picks one of at random: the first of each.
enum {
    SND_PLAYER_WINS = SND_PLAYER_WINS_1,      // 3 samples
    SND_COMPUTER_WINS = SND_COMPUTER_WINS_1,  // 3 samples
    DAT_CROSS_COMPUTER_LOST = DAT_CROSS_COMPUTER_LOST_1,  // 4 pictures
    DAT_MENU_MESSAGE = DAT_MENU_MESSAGE_1     // 5 pictures
};

#define GFX_BITMAP(n) ((BITMAP *)gfx[n].dat)
#define GFX_SAMPLE(n) ((SAMPLE *)gfx[n].dat)
#define GFX_FONT(n) ((FONT *)gfx[n].dat)
#define GFX_PALETTE(n) ((RGB *)gfx[n].dat)

// ---------------------------------------------------------------- globals

extern Object pl[NUM_PLAYERS];
extern Object ball[NUM_BALLS];
extern Object rocket[NUM_ROCKETS];
extern Object stars[NUM_STARS];
extern Game_Options opt;
extern SFX sfx[NUM_SFX];

extern int cur_ball;
extern int game_mode;
extern int use_sound;
// 1 once the window was closed again while a match's prompt showed: the
// run ends when the match has closed.
extern int quit_now;

// Timer callbacks run on a thread of their own here, so the two counters
// they touch are atomic.
extern int gspeed;
extern std::atomic<int> aspeed;
extern std::atomic<int> x_;

extern Random rng;

extern DATAFILE *gfx;
extern COLOR_MAP trans_table;
extern RGB_MAP rgb_table;

// ---------------------------------------------------------------- game

void fps_control(void);
void fps_control_end(void);
void second_counter(void);
void second_counter_end(void);

void make_color_tables(const RGB *pal);

void setup_match(Match *m, int flag, unsigned seed);
void reset_vars(void);
int run_tick(Match *m, const Tick_Input *in);
int replay_tick(Match *m, const Tick_Input *in);
void compose_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2);
void check_loss(Match *m);
int quit_prompt(Match *m);
int play_match(Match *m, BITMAP *buffer1, BITMAP *buffer2, Replay *rec);
int show_replay(Match *m, BITMAP *buffer1, BITMAP *buffer2, const Replay *r, char *why,
                size_t why_size);
void close_match(void);

void move_ball(int i);
void get_input(const Tick_Input *in);
void check_collision(void);
void draw_bars(BITMAP *b);
void clear_rockets(void);
int spawn_rocket(int owner, int x, int y, int dir);
void move_rockets(void);
void draw_rockets(BITMAP *b);
void rand_stars(void);
void move_stars(void);
void draw_stars(BITMAP *b);

// ---------------------------------------------------------------- random

// Seeds r as srand(seed) seeds the C library's generator.
void seed_random(Random *r, unsigned seed);
// The next number of r, 0 to RAND_MAX: what rand() would give.
int next_random(Random *r);
// The next number of the match's stream, rng.
int game_rand(void);
// The run's stream, seeded once at start-up: the menu's message and the
// seed of each match.
void seed_session(unsigned seed);
int session_rand(void);

// ---------------------------------------------------------------- state

// Everything that decides the rest of a match, for rollback and tests.
struct Match_State {
    Object pl[NUM_PLAYERS];
    Object ball[NUM_BALLS];
    Object rocket[NUM_ROCKETS];
    Object stars[NUM_STARS];
    int cur_ball;
    int game_mode;
    Match m;
    Random rng;
};

void save_state(Match_State *s, const Match *m);
void restore_state(const Match_State *s, Match *m);

// A checksum of what decides the match's future: the objects, the counts,
// the random stream, the mode, the countdown and the end sequence. Sound,
// pictures and the quit prompt's saved counters are left out.
uint64_t hash_state(const Match *m);

// ---------------------------------------------------------------- replay

int pack_tick(const Tick_Input *in);
void unpack_tick(int packed, Tick_Input *in);

// Recording: a new replay for a match of game_mode mode and seed, each
// tick's record after the tick has run, and the end.
void start_replay(Replay *r, int mode, unsigned seed);
void record_tick(Replay *r, const Tick_Input *in, const Match *m);
// The same for a tick whose state is no longer at hand: hash is
// hash_state of the state after it.
void record_hashed_tick(Replay *r, const Tick_Input *in, uint64_t hash);
// 1 when the tick that makes the replay n ticks long is followed by a hash.
int hash_due(long n);
void end_replay(Replay *r, int ending, const Match *m);

// The file: encoded, decoded (NULL, or the one reason it cannot be
// played), written whole through a temporary file and a rename (0, or -1
// with errno), and read (NULL, or why not).
std::vector<unsigned char> encode_replay(const Replay *r);
const char *decode_replay(const unsigned char *data, size_t size, Replay *r);
int save_replay(const char *path, const Replay *r);
const char *load_replay(const char *path, Replay *r);

// Playing a replay back on a match set up from it: tick t (0 on), then the
// end. Each returns 0 to go on, 1 when the match is over as recorded, -1
// when it differs from the recording (why says where).
int play_replay_tick(Match *m, const Replay *r, long t, char *why, size_t why_size);
int finish_replay(Match *m, const Replay *r, char *why, size_t why_size);

// Plays r with no display and no sound: 0 with the "ok: ..." line, or 1
// with the line that says where it differs. The datafile must be loaded.
int check_replay(const Replay *r, char *line, size_t line_size);

// ---------------------------------------------------------------- sync

// A match played by two machines that each simulate it, exchanging only
// their players' input records (platform/packet.h carries them). The host
// steers the left paddle, the guest the right one. Each tick's local input
// is used `delay` ticks after it was taken; the other side's input may be
// guessed for up to `window` ticks (the last one known is assumed held),
// and when the real one differs the match is put back to the tick before
// it and played again, silently. With a window of 0 this is plain
// lockstep, and the delay must then be at least 1.
enum { SYNC_RING = 16, SYNC_MAX_WINDOW = SYNC_RING - 2, SYNC_MAX_LEAD = 64 };
struct Net_Packet;
struct Sync {
    int side;    // 0: this machine steers the left paddle, 1: the right
    int delay;   // ticks from taking a local input to the tick that uses it
    int window;  // ticks that may run on a guessed input
    std::vector<unsigned char> local;   // this side's input for tick t
    std::vector<unsigned char> remote;  // the other side's, as far as known
    long run;        // ticks simulated; the match's state is after them
    long confirmed;  // ticks simulated on known inputs only: final
    long acked;      // local records the other side holds
    long remote_run; // the other side's run, as last heard
    long over;       // ticks when a final tick ended the match, else 0
    long desync;     // the tick after which the two states differ, else 0
    long remote_hash_tick;  // the other side's latest hash and its tick
    uint64_t remote_hash;
    long resimulated;       // ticks played again after a wrong guess
    long packets;           // datagrams made
    int every_rollback;     // tests: play every tick again once it is known
    unsigned char guess[SYNC_RING];  // the remote input tick t ran on
    int ended[SYNC_RING];            // tick t ended the match
    uint64_t hash_after[SYNC_RING];  // the state hash after tick t
    Match_State before[SYNC_RING];   // the state before tick t
    Replay *rec;  // the final ticks go into it
};

// The tick record of a network match: the two sides' bits, a second event
// every 30th tick and the loss test before every tick.
Tick_Input net_tick_input(long t, int left, int right);

void start_sync(Sync *s, int side, int delay, int window, Replay *rec);
// 1 when the next tick may run now.
int sync_can_step(const Sync *s);
// Takes this side's input for tick run + delay and runs tick run.
void sync_step(Sync *s, Match *m, int input);
// What the other side said: its inputs, what it holds of ours, its hash.
// Late inputs that differ from the guess put the match back and play it
// again. Anything out of place is ignored.
void sync_receive(Sync *s, Match *m, const Net_Packet *p);
// The next PACKET_INPUT for the other side: every record not yet held.
void sync_packet(Sync *s, Net_Packet *p);
// Ticks this side is ahead of the other, given the round trip.
long sync_lead(const Sync *s, int rtt_ms);
// The replay's end: the state put back to the last final tick first.
void end_sync(Sync *s, Match *m, int ending);

// ---------------------------------------------------------------- netgame

// What the command line asked for: host on port, or join address at port.
struct Net_Setup {
    int host;
    int port;
    char address[256];
};

// How a network session ended.
enum Net_Result {
    NET_CANCELLED,   // Escape before the other player came
    NET_DECIDED,     // the match ran to its end
    NET_LEFT,        // this player left with Escape, Y
    NET_OTHER_LEFT,  // the other player did
    NET_LOST,        // the other side went silent or away
    NET_DESYNC       // the two states differ
};

// Figures of the last network match, for the benchmarks.
struct Net_Stats {
    double seconds;
    long sent, received;  // bytes, ENet's headers included
    long resimulated;     // ticks played again
    long held, stalled;   // slots given up to stay in step, or waiting
    long dropped;         // datagrams refused
    int rtt_ms;           // the round trip at the end
};
extern Net_Stats net_stats;

// Reads HOST[:PORT] into n (an IPv4 address or a name, then a port from 1
// to 65535): NULL, or why not.
const char *read_join_address(const char *text, Net_Setup *n);

// NULL when the two hellos can play together, else the line that says why.
const char *compare_hello(const Net_Packet *mine, const Net_Packet *theirs, char *line,
                          size_t size);

// The loop of a network match on a set-up match and sync; the replay is
// ended here. Returns a Net_Result other than NET_CANCELLED.
int play_net_match(Match *m, BITMAP *buffer1, BITMAP *buffer2, Sync *s);

// The waiting or connecting screen, the handshake, the match with its
// closing message. Returns a Net_Result; a mismatch in the handshake ends
// the run with status 1.
int run_net_session(const Net_Setup *n, BITMAP *buffer1, BITMAP *buffer2, Replay *rec);

// ---------------------------------------------------------------- datafile

// 1 when there is something at NAME to be checked: a file of any kind at a
// path, or data appended to the program for "#".
int datafile_exists(const char *name);

// Reads the datafile NAME (a path, or "#") before Allegro's loader may:
// NULL when every object in it is whole and of sizes the game can hold,
// otherwise the first problem found, such as "object 22 is cut short".
// Only a regular file is opened.
const char *check_datafile_file(const char *name);

// After loading: NULL when the datafile holds the game's objects in order,
// each of its kind, otherwise why not.
const char *check_datafile(const DATAFILE *d);

// A checksum of the loaded objects, the same on every machine for the
// same datafile: two machines play together only with equal sums.
uint64_t hash_datafile(const DATAFILE *d);

// ---------------------------------------------------------------- sfx

void clear_sfx(void);
void play_sfx(int num, int x, int y);
void check_sfx(void);

// ---------------------------------------------------------------- sound

void setup_sound(void);
void set_sound_values(void);

// ---------------------------------------------------------------- options

void reset_options(void);
void load_options(void);
void save_options(void);

#endif
