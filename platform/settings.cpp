// The settings file: reading it over the defaults, and writing it back
// with the player's own lines kept.
#include "settings.h"

#include "files.h"
#include "meeting.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

// Keeps the settings in one global and translates them to and from the lines of an INI file,
// driven by a table that ties a section and name to a field. Loading sets the defaults, splits the
// text into lines, lets each understood line overwrite its field and remembers which line did so.
// Saving puts the values in force back into the remembered lines and adds lines for settings that
// have none, so comments and lines not understood survive. A load must come before a save: it
// fills the line record and decides whether the file may be rewritten.
Settings settings;

const char SETTINGS_FILE[] = "zelbrik.cfg";

// A new kind needs its case in parse_value, allowed and format_value; what format_value writes
// must be something parse_value reads back.
enum Kind { YES_NO, SCALE, PERCENT, KEY, SERVERS, DELAY };

// A SERVERS setting is text, held in text; the others are numbers.
struct Setting {
    const char *section;
    const char *name;
    Kind kind;
    // Exactly one of value and text is set, the other being NULL; the code tells a text setting by
    // its text pointer, not by its kind.
    int *value;
    std::string *text;
    const char *comment;  // above its line in a new file
};

// Settings of one section must stand together, because new_file_text opens a section wherever the
// name differs from the row before. The row order is also the order in which missing lines are
// added to a file.
static const Setting TABLE[] = {
    {"display", "fullscreen", YES_NO, &settings.fullscreen, NULL, "yes: start fullscreen (F11 switches and keeps the choice)"},
    {"display", "scale", SCALE, &settings.scale, NULL, "the window's size: auto (as large as fits) or 1 to 10 times 320 x 200"},
    {"display", "aspect", YES_NO, &settings.aspect, NULL, "yes: pixels a little taller, the 4:3 look"},
    {"keys", "left_up", KEY, &settings.keys[0][ACTION_UP], NULL, "the left paddle: up, down, fire"},
    {"keys", "left_down", KEY, &settings.keys[0][ACTION_DOWN], NULL, NULL},
    {"keys", "left_fire", KEY, &settings.keys[0][ACTION_FIRE], NULL, NULL},
    {"keys", "right_up", KEY, &settings.keys[1][ACTION_UP], NULL, "the right paddle: up, down, fire"},
    {"keys", "right_down", KEY, &settings.keys[1][ACTION_DOWN], NULL, NULL},
    {"keys", "right_fire", KEY, &settings.keys[1][ACTION_FIRE], NULL, NULL},
    {"pads", "dead_zone", PERCENT, &settings.dead_zone, NULL, "how far a stick moves before the paddle does: 0 to 90 percent"},
    {"pads", "swap", YES_NO, &settings.swap_pads, NULL, "yes: the second pad plugged in plays left"},
    {"network", "servers", SERVERS, NULL, &settings.servers,
     "the rendezvous servers for join codes, HOST or HOST:PORT split by commas; none: direct play only"},
    {"network", "relay", YES_NO, &settings.relay, NULL,
     "yes: play through the server's relay when no direct path is found"},
    {"network", "mapping", YES_NO, &settings.mapping, NULL,
     "yes: ask the home router (UPnP, NAT-PMP) to forward the game's port while it plays by code"},
    {"network", "delay", DELAY, &settings.input_delay, NULL,
     "ticks from a key to its tick in a hosted match, auto (from the round trip) or 0 to 5; the host's counts"},
};
enum { NUM_SETTINGS = sizeof TABLE / sizeof TABLE[0] };

static const int MAX_SCALE = 10;
static const int MAX_DEAD_ZONE = 90;

static const char NEW_FILE_HEADER[] =
    "; Zelbrik's settings. The command line overrides them for one run.\n"
    "; Keys are named by their place on a US keyboard, whatever the layout:\n"
    "; left_up = W is the second key of the top row of letters, however it\n"
    "; is labelled (Z on a French keyboard). See zelbrik(6).\n";

// What is read of a file at most: settings fill a few hundred bytes.
static const size_t MAX_FILE_SIZE = 64 << 10;

// Warnings printed of one file at most; the rest are counted.
static const int MAX_WARNINGS = 5;

// The file as read, line by line, and which line holds each setting's
// value in force (-1: none).
static std::vector<std::string> lines;
// Indexes into lines as read, not into the text being built for a save, where insertions shift
// what follows.
static int line_of[NUM_SETTINGS];

// The defaults into settings, leaving the file's lines alone.
static void reset_values(void)
{
    // Sets the numbers not named below (fullscreen, aspect, swap_pads) to 0 and empties the
    // servers' text.
    settings = Settings{};
    settings.scale = 0;
    for (int s = 0; s < NUM_PLAYERS; s++)
        for (int a = 0; a < NUM_ACTIONS; a++)
            settings.keys[s][a] = DEFAULT_SIDE_KEYS[s][a];
    settings.dead_zone = 25;
    settings.relay = 1;
    settings.mapping = 1;
    settings.input_delay = SETTINGS_DELAY_AUTO;
}

void reset_settings(void)
{
    reset_values();
    lines.clear();
    for (int i = 0; i < NUM_SETTINGS; i++)
        line_of[i] = -1;
}

// The value a setting has by default (a text's is empty).
static int default_value(int i)
{
    if (!TABLE[i].value)
        return 0;
    // The table points into the global itself, so a default can be looked up only by resetting the
    // global for a moment. The copy restores what earlier lines of the file have already set.
    Settings kept = settings;
    reset_values();
    int v = *TABLE[i].value;
    settings = kept;
    return v;
}

// Taking '\r' off lets a file with CRLF line ends read like any other; a text of blanks alone
// gives an empty one.
static std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

static int read_whole(const std::string &text, int min, int max, int *v)
{
    char *end;
    errno = 0;
    long n = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test, since strtol would read it as 0 with nothing left over.
    // "12x" fails on the leftover x, and a number too big for a long fails by errno. *v is
    // untouched on failure.
    if (text.empty() || errno != 0 || *end != '\0' || n < min || n > max)
        return -1;
    *v = (int)n;
    return 0;
}

// The value's meaning, or -1 when it has none.
static int parse_value(Kind kind, const std::string &text, int *v)
{
    const char *t = text.c_str();
    switch (kind) {
    case YES_NO:
        if (!strcasecmp(t, "yes") || !strcasecmp(t, "true") || !strcasecmp(t, "on") || !strcmp(t, "1"))
            *v = 1;
        else if (!strcasecmp(t, "no") || !strcasecmp(t, "false") || !strcasecmp(t, "off") ||
                 !strcmp(t, "0"))
            *v = 0;
        else
            return -1;
        return 0;
    case SCALE:
        if (!strcasecmp(t, "auto")) {
            *v = 0;
            return 0;
        }
        return read_whole(text, 1, MAX_SCALE, v);
    case PERCENT:
        return read_whole(text, 0, MAX_DEAD_ZONE, v);
    case KEY:
        *v = key_position_named(t);
        return *v ? 0 : -1;
    case SERVERS: {
        Server_List list;
        // The list is parsed only to check it and then discarded; *v is not set, and read_settings
        // stores the text as written.
        return read_server_list(t, &list) ? -1 : 0;
    }
    case DELAY:
        if (!strcasecmp(t, "auto")) {
            *v = SETTINGS_DELAY_AUTO;
            return 0;
        }
        return read_whole(text, 0, MAX_INPUT_DELAY, v);
    }
    return -1;
}

// The bounds are spelled out here and in the table's comments, so a change to MAX_SCALE,
// MAX_DEAD_ZONE or MAX_INPUT_DELAY has to be carried into these words too.
static const char *allowed(Kind kind)
{
    switch (kind) {
    case YES_NO: return "yes or no";
    case SCALE: return "auto or a whole number from 1 to 10";
    case PERCENT: return "a whole number from 0 to 90";
    case KEY: return "the name of a key's place on a US keyboard, such as W, Up or RightCtrl";
    case SERVERS: return "a list of HOST or HOST:PORT, split by commas";
    case DELAY: return "auto or a whole number from 0 to 5";
    }
    return "";
}

static std::string format_value(Kind kind, int v)
{
    switch (kind) {
    case YES_NO: return v ? "yes" : "no";
    case SCALE: return v ? std::to_string(v) : "auto";
    case PERCENT: return std::to_string(v);
    case KEY: {
        const char *name = key_position_name(v);
        return name ? name : "?";
    }
    case SERVERS: return "";
    case DELAY: return v == SETTINGS_DELAY_AUTO ? "auto" : std::to_string(v);
    }
    return "";
}

static int is_section(const char *name)
{
    for (int i = 0; i < NUM_SETTINGS; i++)
        if (!strcasecmp(TABLE[i].section, name))
            return 1;
    return 0;
}

// Returns the index shared by TABLE and line_of, or -1. Case is ignored, so "Scale" in "[Display]"
// is found.
static int find_setting(const std::string &section, const std::string &name)
{
    for (int i = 0; i < NUM_SETTINGS; i++)
        if (!strcasecmp(TABLE[i].section, section.c_str()) && !strcasecmp(TABLE[i].name, name.c_str()))
            return i;
    return -1;
}

// Writes the line afresh in the table's spelling: a line read as "Scale=AUTO" is saved as "scale =
// auto".
static std::string setting_line(int i)
{
    if (TABLE[i].text)
        return std::string(TABLE[i].name) + " = " + *TABLE[i].text;
    return std::string(TABLE[i].name) + " = " + format_value(TABLE[i].kind, *TABLE[i].value);
}

// 1 when the line opens a section, whose name goes to *name.
static int opens_section(const std::string &line, std::string *name)
{
    if (line.empty() || line[0] != '[')
        return 0;
    *name = line.back() == ']' ? trim(line.substr(1, line.size() - 2)) : "";
    return 1;
}

// A text of the file as a warning quotes it: printable ASCII as it is,
// any other byte as \xNN, and only its start when it is long.
static std::string quoted(const std::string &text)
{
    static const size_t MAX_QUOTED = 40;
    std::string out;
    for (size_t i = 0; i < text.size() && i < MAX_QUOTED; i++) {
        unsigned char c = (unsigned char)text[i];
        // The backslash is escaped as well, as \x5c, so that a \xNN in a warning always means a
        // byte and never text the player typed.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += (char)c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (text.size() > MAX_QUOTED)
        out += "...";
    return out;
}

// The warnings of the file being read: the first few are printed.
static std::FILE *warn_to;
static int warnings;

std::vector<std::string> settings_faults;

static void warn_line(int number, const char *format, ...)
{
    // Counts even what it does not print: with 7 warnings the first 5 are printed, and
    // read_settings then reports 2 more.
    if (warnings++ >= MAX_WARNINGS)
        return;
    char said[512];
    int n = std::snprintf(said, sizeof said, "%s line %d: ", SETTINGS_FILE, number);
    va_list args;
    va_start(args, format);
    // Cutting at the buffer's end is only a backstop: quoted gives at most 40 bytes of 4
    // characters each plus the dots, 163 in all, so two of them fit with the words around them.
    std::vsnprintf(said + n, sizeof said - n, format, args);
    va_end(args);
    std::fprintf(warn_to, "Zelbrik: %s\n", said);
    settings_faults.push_back(said);
}

void read_settings(const std::string &text, std::FILE *warn)
{
    reset_settings();
    warn_to = warn;
    warnings = 0;
    settings_faults.clear();
    size_t start = 0;
    // A newline ends a line rather than starting another, so "a\n" is one line and "a\nb" is two.
    // Empty text leaves no lines, and a save then writes the full new file.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string section;
    // Starts as known so that a setting above the first header is looked up in the empty section,
    // fails there and gets its warning instead of being skipped silently.
    int section_known = 1;
    for (size_t n = 0; n < lines.size(); n++) {
        std::string line = trim(lines[n]);
        int number = (int)n + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (opens_section(line, &section)) {
            section_known = is_section(section.c_str());
            if (!section_known)
                warn_line(number, "unknown section '%s'; its lines are kept but not used",
                          quoted(line).c_str());
            continue;
        }
        if (!section_known)
            continue;
        // The first '=' splits the line and the value runs to its end. A comment after a value is
        // therefore part of it: "scale = 2 ; big" is refused.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            warn_line(number, "'%s' is not 'name = value'; it is not used", quoted(line).c_str());
            continue;
        }
        std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        int i = find_setting(section, name);
        if (i < 0) {
            warn_line(number, "no setting '%s' in [%s]; it is not used", quoted(name).c_str(),
                      quoted(section).c_str());
            continue;
        }
        int v = 0;
        if (parse_value(TABLE[i].kind, value, &v) != 0) {
            int d = default_value(i);
            warn_line(number, "%s takes %s, not '%s'; using %s", TABLE[i].name, allowed(TABLE[i].kind),
                      quoted(value).c_str(),
                      TABLE[i].text ? "none" : format_value(TABLE[i].kind, d).c_str());
            if (TABLE[i].text)
                TABLE[i].text->clear();
            else
                *TABLE[i].value = d;
            // The refused line also undoes an earlier good one for the same setting. With no line
            // on record, a save leaves both as they are and adds a new line with the value in
            // force at the section's end, where it counts as the last.
            line_of[i] = -1;
            continue;
        }
        if (TABLE[i].text)
            *TABLE[i].text = value;
        else
            *TABLE[i].value = v;
        line_of[i] = (int)n;
    }
    if (warnings > MAX_WARNINGS) {
        char said[128];
        std::snprintf(said, sizeof said, "%s: %d more lines like these are not used", SETTINGS_FILE,
                      warnings - MAX_WARNINGS);
        std::fprintf(warn, "Zelbrik: %s\n", said);
        settings_faults.push_back(said);
    }
}

// A file of the player's own was never read: every setting in its
// section, each with its word.
static std::string new_file_text(void)
{
    std::string text = NEW_FILE_HEADER;
    for (int i = 0; i < NUM_SETTINGS; i++) {
        if (i == 0 || strcmp(TABLE[i].section, TABLE[i - 1].section))
            text += std::string("\n[") + TABLE[i].section + "]\n";
        if (TABLE[i].comment)
            text += std::string("; ") + TABLE[i].comment + "\n";
        text += setting_line(i) + "\n";
    }
    return text;
}

std::string settings_text(void)
{
    if (lines.empty())
        return new_file_text();
    std::vector<std::string> out = lines;
    // Must come before the insertions below, while the indexes in line_of still fit out.
    for (int i = 0; i < NUM_SETTINGS; i++)
        if (line_of[i] >= 0)
            out[line_of[i]] = setting_line(i);
    for (int i = 0; i < NUM_SETTINGS; i++) {
        if (line_of[i] >= 0)
            continue;
        // After the section's header or its last line that is not blank.
        int at = -1;
        std::string section, name;
        // Searched anew for each setting, since out grows. With "[display]", "scale = 3", a blank
        // line and "[keys]", fullscreen goes in at index 2 and aspect then at index 3, both above
        // the blank line. If a section appears twice, its last part is used.
        for (size_t n = 0; n < out.size(); n++) {
            std::string line = trim(out[n]);
            int header = opens_section(line, &name);
            if (header)
                section = name;
            if (!strcasecmp(section.c_str(), TABLE[i].section) && (header || !line.empty()))
                at = (int)n;
        }
        // The file lacks the section: its trailing blank lines give way to one, then the header.
        // The section's next missing settings find that header and follow it.
        if (at < 0) {
            while (!out.empty() && trim(out.back()).empty())
                out.pop_back();
            out.push_back("");
            out.push_back(std::string("[") + TABLE[i].section + "]");
            at = (int)out.size() - 1;
        }
        out.insert(out.begin() + at + 1, setting_line(i));
    }
    std::string text;
    for (const std::string &line : out)
        text += line + "\n";
    return text;
}

std::string settings_path = SETTINGS_FILE;
int settings_missing;

// A file that is there but could not be read, or was read only in part,
// is never written over: what the player keeps in it is not known.
static bool settings_unread;

// Replaces the list of faults, as no line of the file is going to be read after this.
static void warn_unread(const char *why)
{
    char said[256];
    std::snprintf(said, sizeof said, "cannot read %s: %s; using the default settings", SETTINGS_FILE, why);
    std::fprintf(stderr, "Zelbrik: %s\n", said);
    settings_faults.assign(1, said);
}

void load_settings(void)
{
    // Needed although read_settings resets too: the early returns below leave these defaults in
    // force.
    reset_settings();
    settings_faults.clear();
    settings_unread = false;
    settings_missing = 0;
    int fd = open_player_file(settings_path.c_str());
    if (fd < 0) {
        if (errno == ENOENT) {
            settings_missing = 1;
        } else {
            settings_unread = errno == EACCES;
            warn_unread(file_failure());
        }
        return;
    }
    // One byte more than the limit, so that a file of exactly 64 KB passes and a longer one shows
    // itself by filling the buffer.
    std::string text(MAX_FILE_SIZE + 1, '\0');
    long n = read_up_to(fd, (unsigned char *)&text[0], text.size());
    close(fd);
    if (n < 0) {
        warn_unread(file_failure());
        settings_unread = true;
        return;
    }
    text.resize((size_t)n);
    char too_large[160] = "";
    if (text.size() > MAX_FILE_SIZE) {
        // Its first lines still count; the line cut in two does not.
        text.resize(MAX_FILE_SIZE);
        // Keeps everything up to the last newline within the limit; a single line longer than that
        // leaves nothing.
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        std::snprintf(too_large, sizeof too_large, "%s is larger than %zu KB: only its start is read, "
                      "and the game does not rewrite it", SETTINGS_FILE, MAX_FILE_SIZE >> 10);
        std::fprintf(stderr, "Zelbrik: %s\n", too_large);
        settings_unread = true;
    }
    read_settings(text, stderr);
    // Added only now because read_settings clears the list when it starts.
    if (too_large[0])
        settings_faults.insert(settings_faults.begin(), too_large);
}

int save_settings(void)
{
    // The file's contents are not fully known, so nothing is written and the changes last for this
    // run only.
    if (settings_unread)
        return 1;
    std::string text = settings_text();
    return save_player_file(settings_path.c_str(), (const unsigned char *)text.data(), text.size());
}
