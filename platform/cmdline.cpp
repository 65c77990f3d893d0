// The command line options and their usage text.
#include "cmdline.h"

#include "packet.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// A MAYBE_NUMBER option sets its field to 1 and takes the next word as its
// number only when that word is not an option itself.
#define TEXT_OF(n) TEXT_OF_(n)
// The second step lets a macro argument expand before # quotes it, so the usage shows the value of
// NET_DEFAULT_PORT and not its name.
#define TEXT_OF_(n) #n

// A TEXT_PAIR option takes two words, into text and second. A MAYBE_TEXT
// option takes the next word unless it is an option itself; without one,
// its text is "".
enum Option_Kind { SWITCH, NUMBER, TEXT, MAYBE_NUMBER, TEXT_PAIR, MAYBE_TEXT };

// One row of the option table. The kind decides which of the other members are read. The targets
// are pointers to members, so one parser can store into any Command_Line without knowing the
// option.
struct Option {
    const char *name;
    Option_Kind kind;
    int Command_Line::*field;
    int value;     // SWITCH: stored in the field
    int min, max;  // NUMBER, MAYBE_NUMBER: the values allowed
    const char *arg;  // NUMBER, TEXT: the value's name in the usage
    const char *help;
    // MAYBE_TEXT rows store here too.
    const char *Command_Line::*text;  // TEXT, TEXT_PAIR: where the value goes
    const char *Command_Line::*second;  // TEXT_PAIR: where the second word goes
};

// The usage lists the rows in this order. A row is enough to have an option parsed and shown, but
// which options exclude each other is checked by hand at the end of parse_command_line.
static const Option options[] = {
    {"--window", SWITCH, &Command_Line::fullscreen, CMDLINE_WINDOW, 0, 0, NULL, "play in a window (the default)",
     NULL, NULL},
    {"--fullscreen", SWITCH, &Command_Line::fullscreen, CMDLINE_FULLSCREEN, 0, 0, NULL,
     "play fullscreen at the desktop's own resolution", NULL, NULL},
    {"--scale", NUMBER, &Command_Line::scale, 0, 1, 10, "N",
     "show each game pixel as N x N pixels, 1 to 10 (default: as large as fits)", NULL, NULL},
    {"--aspect", SWITCH, &Command_Line::aspect, 1, 0, 0, NULL,
     "show game pixels 1.2 times as tall as wide, as on a 4:3 monitor", NULL, NULL},
    {"--home", TEXT, NULL, 0, 0, 0, "DIR",
     "keep the settings in DIR, made if it is missing",
     &Command_Line::home, NULL},
    {"--record", TEXT, NULL, 0, 0, 0, "FILE", "record the first match into FILE",
     &Command_Line::record, NULL},
    {"--replay", TEXT, NULL, 0, 0, 0, "FILE", "show the match recorded in FILE, then exit",
     &Command_Line::replay, NULL},
    {"--check-replay", TEXT, NULL, 0, 0, 0, "FILE",
     "play FILE through unseen and unheard, say how it ended, and exit",
     &Command_Line::check_replay, NULL},
    {"--sync-test", TEXT, NULL, 0, 0, 0, "FILE",
     "play FILE through unseen, rolling back and playing again every tick; say ok or the first "
     "tick that differs, and exit",
     &Command_Line::sync_test, NULL},
    {"--render-video", TEXT_PAIR, NULL, 0, 0, 0, "OUT REPLAY",
     "make the match in REPLAY into the video OUT (.webm or .mp4 with sound, .gif without), "
     "at --scale N (default 1), with ffmpeg and no display, then exit",
     &Command_Line::render_video, &Command_Line::render_replay},
    {"--host", MAYBE_NUMBER, &Command_Line::port, 0, 1, 65535, "[PORT]",
     "wait for another player to join, on PORT (default: " TEXT_OF(NET_DEFAULT_PORT) ")", NULL, NULL},
    {"--join", MAYBE_TEXT, NULL, 0, 0, 0, "[HOST[:PORT]]",
     "play against the game hosted at HOST (a name or IPv4 address), or by its join code; "
     "with neither, choose among the games hosted on this network",
     &Command_Line::join, NULL},
    {"--watch", TEXT, NULL, 0, 0, 0, "HOST[:PORT]|CODE",
     "watch the match hosted at HOST or by CODE, half a second behind its players, and keep its replay",
     &Command_Line::watch, NULL},
    {"--server", TEXT, NULL, 0, 0, 0, "HOST[:PORT]",
     "meet through this rendezvous server, not those of zelbrik.cfg", &Command_Line::server, NULL},
    {"--setup", SWITCH, &Command_Line::setup, 1, 0, 0, NULL,
     "open the setup program (keys, display, sound, replays, network play), then play", NULL, NULL},
    {"--help", SWITCH, &Command_Line::help, 1, 0, 0, NULL, "show this help and exit", NULL, NULL},
    {"--version", SWITCH, &Command_Line::version, 1, 0, 0, NULL, "show the version and exit", NULL, NULL},
};
static const int NUM_OPTIONS = sizeof options / sizeof options[0];

static const char *const PROGRAM = "zelbrik";

void print_usage(std::FILE *f)
{
    std::fprintf(f, "Usage: %s [OPTION]...\n", PROGRAM);
    std::fprintf(f, "A bat-and-ball arcade game for one player against the computer, or two.\n\n");
    for (int i = 0; i < NUM_OPTIONS; i++) {
        // Holds 31 characters and the rest would be cut; the longest row now, "--render-video OUT
        // REPLAY", takes 25.
        char left[32];
        std::snprintf(left, sizeof left, "%s%s%s", options[i].name, options[i].arg ? " " : "",
                      options[i].arg ? options[i].arg : "");
        // The width of 20 pads but does not cut, so a 25-character left part pushes its help text
        // 5 columns to the right.
        std::fprintf(f, "  %-20s %s\n", left, options[i].help);
    }
    std::fprintf(f, "\nF11 switches between window and fullscreen while the game runs; the choice\n"
                    "is kept in zelbrik.cfg, the settings file, for the next start. The file also\n"
                    "holds the scale, the aspect, both players' keys and the pads' settings;\n"
                    "the command line overrides it for one run.\n");
    std::fprintf(f, "The last match played is kept as last-match.zbr in the settings directory.\n");
}

// The row named by word, which may carry its value after '=' (name_len
// then stops before it).
static const Option *find_option(const char *word, size_t name_len)
{
    // Comparing the lengths first rules out abbreviations: "--ho" does not find "--host". The name
    // in word may end at '=' and not at a null, hence strncmp.
    for (int i = 0; i < NUM_OPTIONS; i++)
        if (std::strlen(options[i].name) == name_len &&
            std::strncmp(options[i].name, word, name_len) == 0)
            return &options[i];
    return NULL;
}

// A whole decimal number within the row's range, and nothing after it.
static int read_number(const Option *o, const char *text, int *value)
{
    char *end;
    // strtol reports overflow only through errno and does not clear an older error.
    errno = 0;
    long n = std::strtol(text, &end, 10);
    // An empty text leaves end at text, and "3x" leaves it at the x. The range is tested while n
    // is still a long, so the cast to int cannot change it. On failure *value stays as it was.
    if (errno != 0 || end == text || *end != '\0' || n < o->min || n > o->max)
        return -1;
    *value = (int)n;
    return 0;
}

// Returns the 2 that parse_command_line gives for every refused command line, so that a caller can
// report and return in one statement.
static int refuse(std::FILE *err, const char *what, const char *word)
{
    std::fprintf(err, "%s: %s '%s'\n", PROGRAM, what, word);
    print_usage(err);
    return 2;
}

// Returns CMDLINE_RUN when the game should go on, 0 once help or version was printed, and 2 after
// a refusal, when c may be partly filled. The text fields point into argv, which must outlive c.
// When an option is repeated, the later one wins.
int parse_command_line(int argc, const char *const *argv, Command_Line *c, std::FILE *out,
                       std::FILE *err)
{
    *c = Command_Line{};
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        // A bare "--" and single-dash words are refused too.
        if (std::strncmp(word, "--", 2) != 0 || word[2] == '\0')
            return refuse(err, "unexpected argument", word);
        // Only the first '=' separates, so "--home=a=b" gives the value "a=b".
        const char *eq = std::strchr(word, '=');
        const Option *o = find_option(word, eq ? (size_t)(eq - word) : std::strlen(word));
        if (!o)
            return refuse(err, "unknown option", word);
        if (o->kind == SWITCH) {
            if (eq)
                return refuse(err, "this option takes no value:", word);
            c->*o->field = o->value;
            continue;
        }
        if (o->kind == MAYBE_NUMBER) {
            // Set apart from the row's field, which is port: in "--host --window" no number
            // follows and port keeps its initial value.
            c->host = 1;
            if (!eq && (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0))
                continue;
        }
        if (o->kind == MAYBE_TEXT && !eq && (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)) {
            // An empty text, unlike NULL, still counts as given in the checks below. "--join="
            // does not come here and is refused for its empty value.
            c->*o->text = "";
            continue;
        }
        // A value that must follow is taken even if it looks like an option: "--home --window"
        // names the directory "--window".
        const char *value = eq ? eq + 1 : (i + 1 < argc ? argv[++i] : NULL);
        if (!value || ((o->kind == TEXT || o->kind == MAYBE_TEXT) && !value[0]))
            return refuse(err, "this option needs a value:", word);
        if (o->kind == TEXT || o->kind == MAYBE_TEXT) {
            c->*o->text = value;
            continue;
        }
        if (o->kind == TEXT_PAIR) {
            // Both values must be separate words, so the '=' form is refused. This second ++i
            // steps over the second word.
            const char *second = i + 1 < argc ? argv[++i] : NULL;
            if (eq || !value[0] || !second || !second[0])
                return refuse(err, "this option needs two values:", word);
            c->*o->text = value;
            c->*o->second = second;
            continue;
        }
        // Only NUMBER and MAYBE_NUMBER rows get this far; an empty value is caught in read_number.
        if (read_number(o, value, &(c->*o->field)) != 0) {
            std::fprintf(err, "%s: %s takes a whole number from %d to %d, not '%s'\n", PROGRAM,
                         o->name, o->min, o->max, value);
            print_usage(err);
            return 2;
        }
    }
    // The double negation makes each pointer 0 or 1, so the sum counts the options given.
    if (!!c->record + !!c->replay + !!c->check_replay > 1) {
        std::fprintf(err, "%s: only one of --record, --replay and --check-replay at a time\n",
                     PROGRAM);
        print_usage(err);
        return 2;
    }
    // --record is not counted here, so a hosted, joined or watched match can be recorded.
    if (c->host + !!c->join + !!c->watch + !!c->replay + !!c->check_replay > 1) {
        std::fprintf(err, "%s: only one of --host, --join, --watch, --replay and --check-replay at a time\n",
                     PROGRAM);
        print_usage(err);
        return 2;
    }
    if (c->sync_test && (c->record || c->replay || c->check_replay || c->host || c->join || c->watch)) {
        std::fprintf(err,
                     "%s: --sync-test goes with none of --record, --replay, --check-replay, "
                     "--host and --join\n",
                     PROGRAM);
        print_usage(err);
        return 2;
    }
    // Testing render_video is enough, since the pair's two fields are always set together.
    if (c->render_video && (c->record || c->replay || c->check_replay || c->sync_test ||
                            c->host || c->join || c->watch)) {
        std::fprintf(err,
                     "%s: --render-video goes with none of --record, --replay, --check-replay, "
                     "--sync-test, --host and --join\n",
                     PROGRAM);
        print_usage(err);
        return 2;
    }
    // Tested after the whole line was accepted, so --help beside an unknown option is still
    // refused. Help asked for goes to out, while refusals print it to err. It wins over --version.
    if (c->help) {
        print_usage(out);
        return 0;
    }
    if (c->version) {
        std::fprintf(out, "Zelbrik version " ZELBRIK_VERSION "\n");
        return 0;
    }
    return CMDLINE_RUN;
}
