// The settings file: what good and bad files set, the warnings, and the
// player's own lines kept across a save.
#include "test_support.h"

#include "settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads text into the settings; returns what was warned about.
std::string read_text(const std::string &text)
{
    // read_settings writes its warnings to a stdio stream, so an unnamed temporary file collects
    // them. The rewind is needed between writing and reading the same stream, and the file
    // disappears when it is closed.
    std::FILE *warn = std::tmpfile();
    read_settings(text, warn);
    std::rewind(warn);
    std::string out;
    char buf[512];
    size_t n;
    // Appends by count, so a zero byte within a warning would not cut the text short.
    while ((n = std::fread(buf, 1, sizeof buf, warn)) > 0)
        out.append(buf, n);
    std::fclose(warn);
    return out;
}

// Counts line breaks, not lines: a warning without its final line break would not be counted, and
// an empty string gives 0.
int count_lines(const std::string &s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// Each row lists every value checked, not only those its text sets, so it also shows that a read
// starts from the defaults. The row of keys, for one, expects fullscreen 0 and dead zone 25 just
// after a row that set 1 and 0.
TEST(SettingsFile, GoodFilesSetWhatTheySay)
{
    // The numbers settings.keys holds for the default keys: 25, 39 and 38 for the left side's up,
    // down and fire, then 111, 116 and 36 for the right side's.
    const int W = 25, S = 39, A = 38, UP = 111, DOWN = 116, ENTER = 36;
    const struct {
        const char *what, *text;
        int fullscreen, scale, aspect, dead_zone, swap;
        int keys[2][3];
    } cases[] = {
        {"empty", "", 0, 0, 0, 25, 0, {{W, S, A}, {UP, DOWN, ENTER}}},
        {"display", "[display]\nfullscreen = yes\nscale = 3\naspect = yes\n", 1, 3, 1, 25, 0,
         {{W, S, A}, {UP, DOWN, ENTER}}},
        {"words for yes and no, auto scale, any case, no last line break",
         "[Display]\nFullScreen=On\nscale=auto\naspect=false\n[PADS]\nswap = true\ndead_zone = 0", 1, 0,
         0, 0, 1, {{W, S, A}, {UP, DOWN, ENTER}}},
        {"keys by name", "[keys]\nleft_up = q\nleft_down = Z\nleft_fire = LeftShift\n"
                         "right_up = Pad8\nright_down = Pad2\nright_fire = RightCtrl\n",
         0, 0, 0, 25, 0, {{24, 52, 50}, {80, 88, 105}}},
        {"the last line counts; comments and blank lines", "; mine\n# also mine\n\n[pads]\n"
                                                           "dead_zone = 10\ndead_zone = 90\n",
         0, 0, 0, 90, 0, {{W, S, A}, {UP, DOWN, ENTER}}},
        {"spaces and a Windows line end", "  [ display ]  \r\n  scale   =   10  \r\n", 0, 10, 0, 25, 0,
         {{W, S, A}, {UP, DOWN, ENTER}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // This check does the reading itself, so it has to stand before the checks on settings.
        EXPECT_EQ("", read_text(c.text));
        EXPECT_EQ(c.fullscreen, settings.fullscreen);
        EXPECT_EQ(c.scale, settings.scale);
        EXPECT_EQ(c.aspect, settings.aspect);
        EXPECT_EQ(c.dead_zone, settings.dead_zone);
        EXPECT_EQ(c.swap, settings.swap_pads);
        // The first index is the side, left then right; the second is the action in the order up,
        // down, fire. "left_down = Z" is therefore keys[0][1], expected to be 52.
        for (int s = 0; s < 2; s++)
            for (int a = 0; a < 3; a++)
                EXPECT_EQ(c.keys[s][a], settings.keys[s][a]) << "side " << s << " action " << a;
    }
}

// The network's input delay: auto by default, a number of ticks, and a
// bad value gives auto back with one warning.
TEST(SettingsFile, TheNetworkDelayIsAutoOrTicks)
{
    // Where delay stands twice, the later line decides even when it is bad: 2 followed by -1 gives
    // auto, not 2.
    const struct {
        const char *text;
        int delay;
        const char *warning;  // "" for none
    } cases[] = {
        {"", SETTINGS_DELAY_AUTO, ""},
        {"[network]\ndelay = 0\n", 0, ""},
        {"[Network]\nDelay = 5\n", 5, ""},
        {"[network]\ndelay = 3\ndelay = AUTO\n", SETTINGS_DELAY_AUTO, ""},
        {"[network]\ndelay = 6\n", SETTINGS_DELAY_AUTO, "delay takes auto or a whole number from 0 to 5"},
        {"[network]\ndelay = 2\ndelay = -1\n", SETTINGS_DELAY_AUTO, "not '-1'; using auto"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string warned = read_text(c.text);
        // A search for "" succeeds in any string, so rows that expect no warning need an exact
        // comparison instead.
        if (*c.warning)
            EXPECT_NE(std::string::npos, warned.find(c.warning)) << warned;
        else
            EXPECT_EQ("", warned);
        EXPECT_EQ(c.delay, settings.input_delay);
    }
    // A number is saved as a number. The search spans the heading too, so the line must stay
    // directly under [network], with the missing settings added after it.
    read_text("[network]\ndelay = 4\n");
    EXPECT_NE(std::string::npos, settings_text().find("[network]\ndelay = 4\n"));
}

// Each line not understood: one warning naming it, and the default for
// what it meant to set, even over an earlier good line.
TEST(SettingsFile, BadLinesWarnOnceAndGiveTheDefault)
{
    const struct {
        const char *what, *text, *warning;
        int scale, dead_zone, left_up;
    } cases[] = {
        {"a scale too large", "[display]\nscale = 3\nscale = 11\n", "line 3: scale takes auto or a whole number", 0, 25, 25},
        {"a word for a scale", "[display]\nscale = big\n", "not 'big'; using auto", 0, 25, 25},
        {"a dead zone too large", "[pads]\ndead_zone = 95\n", "dead_zone takes a whole number from 0 to 90", 0, 25, 25},
        {"a number with more after it", "[pads]\ndead_zone = 10%\n", "not '10%'", 0, 25, 25},
        {"a key with no name", "[keys]\nleft_up = Cheese\n", "left_up takes the name of a key's place", 0, 25, 25},
        {"an empty value", "[keys]\nleft_up =\n", "not ''; using W", 0, 25, 25},
        {"an unknown setting", "[display]\nzoom = 2\n", "line 2: no setting 'zoom' in [display]", 0, 25, 25},
        {"a setting in the wrong section", "[keys]\nscale = 2\n", "no setting 'scale' in [keys]", 0, 25, 25},
        {"a setting before any section", "scale = 2\n", "no setting 'scale' in []", 0, 25, 25},
        {"no equals sign", "[display]\nfullscreen\n", "'fullscreen' is not 'name = value'", 0, 25, 25},
        {"an unknown section, its lines quiet", "[sound]\nvolume = 11\nloud = yes\n",
         "line 1: unknown section '[sound]'", 0, 25, 25},
        {"a section left open", "[display\nscale = 2\n", "unknown section '[display'", 0, 25, 25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string warned = read_text(c.text);
        // Exactly one, also for the unknown section: its heading warns and the two settings under
        // it add nothing.
        EXPECT_EQ(1, count_lines(warned)) << warned;
        EXPECT_NE(std::string::npos, warned.find(c.warning)) << warned;
        // Position 0 means that the warning starts with this text.
        EXPECT_EQ(0u, warned.find("Zelbrik: zelbrik.cfg line ")) << warned;
        // Setup shows the same line.
        ASSERT_EQ(1u, settings_faults.size());
        // settings_faults holds the bare message; the program's name and the line break belong
        // only to the printed form. Its size of 1 in every row shows that a new read drops the
        // faults of the last one.
        EXPECT_EQ("Zelbrik: " + settings_faults[0] + "\n", warned);
        EXPECT_EQ(c.scale, settings.scale);
        EXPECT_EQ(c.dead_zone, settings.dead_zone);
        EXPECT_EQ(c.left_up, settings.keys[0][ACTION_UP]);
    }
    // The good lines around a bad one still count.
    EXPECT_EQ(1, count_lines(read_text("[display]\nscale = 2\nwhat\naspect = yes\n")));
    // Both differ from their default of 0, so they can only come from the lines before and after
    // the bad one.
    EXPECT_EQ(2, settings.scale);
    EXPECT_EQ(1, settings.aspect);
}

// [network]: the servers' list is kept as written when every entry is
// HOST or HOST:PORT, and dropped with a warning otherwise; relay and
// mapping are yes by default.
TEST(SettingsFile, TheNetworkSection)
{
    // One bad entry drops the whole list: the row with an empty entry between two good hosts gives
    // "". An empty list is itself valid and warns of nothing, unlike an empty key name.
    const struct {
        const char *text, *servers;
        int relay, mapping, warnings;
    } cases[] = {
        {"", "", 1, 1, 0},
        {"[network]\nservers = a.example:24690, 192.0.2.7\nrelay = no\n", "a.example:24690, 192.0.2.7", 0, 1, 0},
        {"[network]\nservers =\n", "", 1, 1, 0},
        {"[network]\nservers = a.example, , b.example\n", "", 1, 1, 1},
        {"[network]\nservers = a.example:0\n", "", 1, 1, 1},
        {"[network]\nservers = a.example:1:2\n", "", 1, 1, 1},
        {"[network]\nrelay = sometimes\n", "", 1, 1, 1},
        {"[network]\nmapping = no\n", "", 1, 0, 0},
        {"[network]\nmapping = sometimes\n", "", 1, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.warnings, count_lines(read_text(c.text)));
        EXPECT_EQ(c.servers, settings.servers);
        EXPECT_EQ(c.relay, settings.relay);
        EXPECT_EQ(c.mapping, settings.mapping);
    }
}

// A save edits the remembered text rather than writing a new one: a changed value is replaced on
// its own line, missing settings go to the end of their section, and missing sections to the end
// of the file.
TEST(SettingsFile, SaveKeepsThePlayersLinesAndAddsWhatIsMissing)
{
    read_text("; my settings\n"
              "[display]\n"
              "# F11 sets this\n"
              "fullscreen = no\n"
              "zoom = 2\n"
              "scale = huge\n"
              "\n"
              "[sound]\n"
              "volume = 11\n");
    settings.fullscreen = 1;
    // The bad "scale = huge" stays, with a good line added below it. As the last line counts,
    // reading this back gives auto.
    EXPECT_EQ("; my settings\n"
              "[display]\n"
              "# F11 sets this\n"
              "fullscreen = yes\n"
              "zoom = 2\n"
              "scale = huge\n"
              "scale = auto\n"
              "aspect = no\n"
              "\n"
              "[sound]\n"
              "volume = 11\n"
              "\n"
              "[keys]\n"
              "left_up = W\n"
              "left_down = S\n"
              "left_fire = A\n"
              "right_up = Up\n"
              "right_down = Down\n"
              "right_fire = Enter\n"
              "\n"
              "[pads]\n"
              "dead_zone = 25\n"
              "swap = no\n"
              "\n"
              "[network]\n"
              "servers = \n"
              "relay = yes\n"
              "mapping = yes\n"
              "delay = auto\n",
              settings_text());
    // What a save writes reads back the same, with the same warnings.
    std::string saved = settings_text();
    // The three are zoom, the huge scale and the heading [sound]; the added lines bring no warning
    // of their own.
    EXPECT_EQ(3, count_lines(read_text(saved)));
    EXPECT_EQ(1, settings.fullscreen);
    // Saving must settle after one round, or the file would grow with each save.
    EXPECT_EQ(saved, settings_text());
}

// On disk: a missing file gives the defaults quietly and a save makes it,
// with a word on what it is; what it holds comes back on the next load.
TEST(SettingsFile, SavedAndLoadedInTheCurrentDirectory)
{
    // SETTINGS_FILE is a relative name, so the test works inside a directory of its own and leaves
    // any settings file in the starting directory alone.
    std::string dir = make_test_dir("settings");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    load_settings();
    EXPECT_EQ(0, settings.fullscreen);
    EXPECT_NE(0, access(SETTINGS_FILE, F_OK)) << "loading makes no file";
    settings.fullscreen = 1;
    settings.keys[1][ACTION_FIRE] = key_position_named("RightCtrl");
    ASSERT_EQ(0, save_settings());
    // Clears the values in memory, so that what the next load gives can only have come from the
    // disk.
    reset_settings();
    load_settings();
    EXPECT_EQ(1, settings.fullscreen);
    EXPECT_EQ(105, settings.keys[1][ACTION_FIRE]);

    std::ifstream f(SETTINGS_FILE);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(0u, text.str().find("; Zelbrik's settings.")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("right_fire = RightCtrl\n"));

    // Leaves the directory before removing it, then restores the defaults, since settings is
    // shared by the tests of this process.
    ASSERT_EQ(chdir(old_cwd), 0);
    remove_test_dir(dir);
    reset_settings();
}

// What stands at zelbrik.cfg, on disk: a huge file of random bytes is read
// only in part, warns a few times with its bytes escaped, and is never
// rewritten; what is no file is named for what it is, and left alone.
TEST(SettingsFile, WhatStandsAtTheNameIsReadSafelyAndNamed)
{
    std::string dir = make_test_dir("settings_places");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Each make puts something at SETTINGS_FILE in the current directory. The lambdas capture
    // nothing, which lets them convert to a plain function pointer. most_lines is an upper limit
    // for the printed lines but the exact size of settings_faults.
    struct Case {
        const char *what;
        void (*make)(void);
        const char *first_line;  // of the warnings
        int most_lines;
    } cases[] = {
        {"50 MB of random bytes",
         [] {
             std::string block(1 << 20, 0);
             // A fixed seed gives the same bytes on every run. One block of 1 MB is refilled and
             // written 50 times, so the whole file is never held in memory.
             unsigned seed = 7;
             std::FILE *f = std::fopen(SETTINGS_FILE, "wb");
             for (int mb = 0; mb < 50; mb++) {
                 for (char &c : block)
                     c = (char)(rand_r(&seed) >> 7);
                 std::fwrite(block.data(), 1, block.size(), f);
             }
             std::fclose(f);
         },
         "Zelbrik: zelbrik.cfg is larger than 64 KB: only its start is read, and the game does not "
         "rewrite it\n",
         7},
        {"a directory", [] { ASSERT_EQ(mkdir(SETTINGS_FILE, 0755), 0); },
         "Zelbrik: cannot read zelbrik.cfg: it is a directory, not a file; using the default settings\n", 1},
        {"a FIFO", [] { ASSERT_EQ(mkfifo(SETTINGS_FILE, 0644), 0); },
         "Zelbrik: cannot read zelbrik.cfg: it is a FIFO, not a file; using the default settings\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        struct stat before;
        // Taken before loading, so the comparison below covers both the load and the attempted
        // save.
        ASSERT_EQ(stat(SETTINGS_FILE, &before), 0);
        testing::internal::CaptureStderr();
        // An ordinary open of a FIFO for reading waits for a writer, and there is none here: that
        // this call returns at all is part of the test.
        load_settings();
        std::string said = testing::internal::GetCapturedStderr();
        // Takes the first line with its line break. With no line break, npos + 1 wraps to 0 and
        // the empty result fails the comparison.
        EXPECT_EQ(said.substr(0, said.find('\n') + 1), c.first_line);
        EXPECT_LE(count_lines(said), c.most_lines) << said;
        // Only line breaks and printable ASCII may reach the terminal. Where char is signed, bytes
        // from 0x80 up are negative and fail the lower bound.
        for (char ch : said)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "a raw byte " << (int)(unsigned char)ch;
        if (c.most_lines > 1) {
            EXPECT_NE(said.find("more lines like these are not used\n"), std::string::npos) << said;
        }
        // Setup shows as many, the count of the rest last.
        ASSERT_EQ((size_t)c.most_lines, settings_faults.size());
        EXPECT_EQ("Zelbrik: " + settings_faults[0] + "\n", c.first_line);
        if (c.most_lines > 1) {
            EXPECT_NE(settings_faults.back().find("more lines like these are not used"), std::string::npos);
        }
        // Gives the save a change to write, so its refusal is not just for want of one.
        settings.fullscreen = 1;
        EXPECT_NE(save_settings(), 0);
        struct stat after;
        ASSERT_EQ(stat(SETTINGS_FILE, &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        // Size alone would miss a rewrite of the same length; the modification time, to the
        // nanosecond, shows that too. The type check shows that a directory or FIFO was not
        // replaced by a file.
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        // The name may hold a file, a directory or a FIFO, and rm -rf removes each. It must be
        // free before the next row, whose mkdir or mkfifo would otherwise fail.
        std::string rm = "rm -rf " + std::string(SETTINGS_FILE);
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }
    ASSERT_EQ(chdir(old_cwd), 0);
    remove_test_dir(dir);
    reset_settings();
}

// A file of the player's never seen: every setting, each with a word on it,
// that reads back with no warning.
TEST(SettingsFile, ANewFileHoldsEverySettingWithAComment)
{
    // settings_text builds on the lines last read, so these are dropped first to get the text of a
    // new file.
    reset_settings();
    std::string text = settings_text();
    for (const char *line : {"fullscreen = no\n", "scale = auto\n", "aspect = no\n", "left_up = W\n",
                             "right_fire = Enter\n", "dead_zone = 25\n", "swap = no\n"}) {
        size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line;
    }
    // One comment serves all three keys of the left side, and must stand directly above the first
    // of them.
    EXPECT_NE(text.find("; the left paddle: up, down, fire\nleft_up = W\n"), std::string::npos) << text;
    EXPECT_EQ("", read_text(text));
}

} // namespace
