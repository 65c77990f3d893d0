// The settings file: reading it over the defaults, and writing it back
// with the player's own lines kept.
#include "settings.h"

#include "files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

Settings settings;

const char SETTINGS_FILE[] = "zelbrik.cfg";

enum Kind { YES_NO, SCALE, PERCENT, KEY, DELAY };

struct Setting {
    const char *section;
    const char *name;
    Kind kind;
    int *value;
};

static const Setting TABLE[] = {
    {"display", "fullscreen", YES_NO, &settings.fullscreen},
    {"display", "scale", SCALE, &settings.scale},
    {"display", "aspect", YES_NO, &settings.aspect},
    {"keys", "left_up", KEY, &settings.keys[0][ACTION_UP]},
    {"keys", "left_down", KEY, &settings.keys[0][ACTION_DOWN]},
    {"keys", "left_fire", KEY, &settings.keys[0][ACTION_FIRE]},
    {"keys", "right_up", KEY, &settings.keys[1][ACTION_UP]},
    {"keys", "right_down", KEY, &settings.keys[1][ACTION_DOWN]},
    {"keys", "right_fire", KEY, &settings.keys[1][ACTION_FIRE]},
    {"pads", "dead_zone", PERCENT, &settings.dead_zone},
    {"pads", "swap", YES_NO, &settings.swap_pads},
    {"network", "delay", DELAY, &settings.input_delay},
};
enum { NUM_SETTINGS = sizeof TABLE / sizeof TABLE[0] };

static const int MAX_SCALE = 10;
static const int MAX_DEAD_ZONE = 90;

static const char NEW_FILE_HEADER[] =
    "; Zelbrik's settings. The command line overrides them for one run.\n"
    "; Keys are named by their place on a US keyboard, whatever the layout:\n"
    "; left_up = W is the key right of Q on any keyboard. See zelbrik(6).\n";

// The file as read, line by line, and which line holds each setting's
// value in force (-1: none).
static std::vector<std::string> lines;
static int line_of[NUM_SETTINGS];

// The defaults into settings, leaving the file's lines alone.
static void reset_values(void)
{
    settings = Settings{};
    settings.scale = 0;
    for (int s = 0; s < NUM_PLAYERS; s++)
        for (int a = 0; a < NUM_ACTIONS; a++)
            settings.keys[s][a] = DEFAULT_SIDE_KEYS[s][a];
    settings.dead_zone = 25;
    settings.input_delay = SETTINGS_DELAY_AUTO;
}

void reset_settings(void)
{
    reset_values();
    lines.clear();
    for (int i = 0; i < NUM_SETTINGS; i++)
        line_of[i] = -1;
}

// The value a setting has by default.
static int default_value(int i)
{
    Settings kept = settings;
    reset_values();
    int v = *TABLE[i].value;
    settings = kept;
    return v;
}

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
    case DELAY:
        if (!strcasecmp(t, "auto")) {
            *v = SETTINGS_DELAY_AUTO;
            return 0;
        }
        return read_whole(text, 0, MAX_INPUT_DELAY, v);
    }
    return -1;
}

static const char *allowed(Kind kind)
{
    switch (kind) {
    case YES_NO: return "yes or no";
    case SCALE: return "auto or a whole number from 1 to 10";
    case PERCENT: return "a whole number from 0 to 90";
    case KEY: return "the name of a key's place on a US keyboard, such as W, Up or RightCtrl";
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

static int find_setting(const std::string &section, const std::string &name)
{
    for (int i = 0; i < NUM_SETTINGS; i++)
        if (!strcasecmp(TABLE[i].section, section.c_str()) && !strcasecmp(TABLE[i].name, name.c_str()))
            return i;
    return -1;
}

static std::string setting_line(int i)
{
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

void read_settings(const std::string &text, std::FILE *warn)
{
    reset_settings();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string section;
    int section_known = 1;
    for (size_t n = 0; n < lines.size(); n++) {
        std::string line = trim(lines[n]);
        int number = (int)n + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (opens_section(line, &section)) {
            section_known = is_section(section.c_str());
            if (!section_known)
                std::fprintf(warn, "Zelbrik: %s line %d: unknown section '%s'; its lines are kept but not used\n",
                             SETTINGS_FILE, number, line.c_str());
            continue;
        }
        if (!section_known)
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            std::fprintf(warn, "Zelbrik: %s line %d: '%s' is not 'name = value'; it is not used\n",
                         SETTINGS_FILE, number, line.c_str());
            continue;
        }
        std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        int i = find_setting(section, name);
        if (i < 0) {
            std::fprintf(warn, "Zelbrik: %s line %d: no setting '%s' in [%s]; it is not used\n",
                         SETTINGS_FILE, number, name.c_str(), section.c_str());
            continue;
        }
        int v;
        if (parse_value(TABLE[i].kind, value, &v) != 0) {
            int d = default_value(i);
            std::fprintf(warn, "Zelbrik: %s line %d: %s takes %s, not '%s'; using %s\n", SETTINGS_FILE,
                         number, TABLE[i].name, allowed(TABLE[i].kind), value.c_str(),
                         format_value(TABLE[i].kind, d).c_str());
            *TABLE[i].value = d;
            line_of[i] = -1;
            continue;
        }
        *TABLE[i].value = v;
        line_of[i] = (int)n;
    }
}

std::string settings_text(void)
{
    std::vector<std::string> out = lines;
    if (out.empty()) {
        size_t start = 0, end;
        std::string header = NEW_FILE_HEADER;
        while ((end = header.find('\n', start)) != std::string::npos) {
            out.push_back(header.substr(start, end - start));
            start = end + 1;
        }
    }
    for (int i = 0; i < NUM_SETTINGS; i++)
        if (line_of[i] >= 0)
            out[line_of[i]] = setting_line(i);
    for (int i = 0; i < NUM_SETTINGS; i++) {
        if (line_of[i] >= 0)
            continue;
        // After the section's header or its last line that is not blank.
        int at = -1;
        std::string section, name;
        for (size_t n = 0; n < out.size(); n++) {
            std::string line = trim(out[n]);
            int header = opens_section(line, &name);
            if (header)
                section = name;
            if (!strcasecmp(section.c_str(), TABLE[i].section) && (header || !line.empty()))
                at = (int)n;
        }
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

// A file that is there but could not be read is never written over: what
// the player keeps in it is not known.
static bool settings_unread;

void load_settings(void)
{
    reset_settings();
    settings_unread = false;
    int fd = open_player_file(SETTINGS_FILE);
    if (fd < 0) {
        if (errno != ENOENT) {
            std::fprintf(stderr, "Zelbrik: cannot read %s: %s; using the default settings\n",
                         SETTINGS_FILE, std::strerror(errno));
            settings_unread = errno == EACCES;
        }
        return;
    }
    std::string text;
    unsigned char block[4096];
    long n;
    while ((n = read_up_to(fd, block, sizeof block)) > 0) {
        text.append((const char *)block, (size_t)n);
        if ((size_t)n < sizeof block)
            break;
    }
    close(fd);
    if (n < 0) {
        std::fprintf(stderr, "Zelbrik: cannot read %s: %s; using the default settings\n",
                     SETTINGS_FILE, std::strerror(errno));
        settings_unread = true;
        return;
    }
    read_settings(text, stderr);
}

int save_settings(void)
{
    if (settings_unread)
        return -1;
    std::string text = settings_text();
    return save_player_file(SETTINGS_FILE, (const unsigned char *)text.data(), text.size());
}
