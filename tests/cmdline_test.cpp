// The command line: what each good line starts the game with, and what a
// bad one says and exits with.
#include "cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one run of the command-line parser leaves behind: its status, the settings it filled in and
// the text it wrote to each stream. The tests feed tables of argument lists through parse() and
// compare these fields with a row's expectations. The streams are real temporary files, so the
// parser under test writes with ordinary stdio and needs no process of its own.
struct Parsed {
    // CMDLINE_RUN when the game should start, otherwise the exit status: 0 after help or version,
    // 2 after a bad line.
    int status;
    Command_Line c;
    std::string out, err;
};

// Takes over the stream: it is closed here, which also deletes a file made by tmpfile, so a caller
// must not use f again.
std::string read_all(std::FILE *f)
{
    std::string s;
    // The parser's writes left the position at the end; without this the loop would read nothing.
    std::rewind(f);
    // An int, so that EOF stays distinct from every byte value.
    int ch;
    while ((ch = std::fgetc(f)) != EOF)
        s += (char)ch;
    std::fclose(f);
    return s;
}

// args is a copy, so adding the program's name leaves the case tables alone. The strings are
// literals, so a pointer the parser keeps into them is still good after the vector is gone.
Parsed parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "zelbrik");
    Parsed r;
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    r.status = parse_command_line((int)args.size(), args.data(), &r.c, out, err);
    r.out = read_all(out);
    r.err = read_all(err);
    return r;
}

// The expected usage text comes from the program's own printer, so rewording the help does not
// break the comparisons.
std::string usage()
{
    std::FILE *f = std::tmpfile();
    print_usage(f);
    return read_all(f);
}

struct GoodCase {
    std::vector<const char *> args;
    // 0 in any of these means the option was not on the line.
    int fullscreen, scale, aspect;
};

const int W = CMDLINE_WINDOW, F = CMDLINE_FULLSCREEN;
// Where a line repeats or contradicts itself, the last option wins: --scale 3 --scale 4 gives 4,
// and --fullscreen --window gives W. Scales 1 and 10 are the two ends of the range.
const GoodCase good_cases[] = {
    {{}, 0, 0, 0},
    {{"--window"}, W, 0, 0},
    {{"--fullscreen"}, F, 0, 0},
    {{"--fullscreen", "--window"}, W, 0, 0},
    {{"--window", "--fullscreen"}, F, 0, 0},
    {{"--scale", "1"}, 0, 1, 0},
    {{"--scale=10"}, 0, 10, 0},
    {{"--scale", "3", "--scale", "4"}, 0, 4, 0},
    {{"--aspect", "--fullscreen", "--scale", "2"}, F, 2, 1},
};

TEST(CommandLine, GoodLinesStartTheGame)
{
    for (const GoodCase &g : good_cases) {
        Parsed r = parse(g.args);
        // The arguments joined for the failure message, each after a space; the empty row gives an
        // empty string.
        std::string line;
        for (const char *a : g.args)
            line += std::string(" ") + a;
        SCOPED_TRACE(line);
        EXPECT_EQ(CMDLINE_RUN, r.status);
        EXPECT_EQ(g.fullscreen, r.c.fullscreen);
        EXPECT_EQ(g.scale, r.c.scale);
        EXPECT_EQ(g.aspect, r.c.aspect);
        EXPECT_EQ("", r.out);
        EXPECT_EQ("", r.err);
    }
}

// --home takes whatever follows it, even a word with dashes: in the last row "one" is replaced by
// "--two". EXPECT_STREQ tells a null pointer from an empty string, so the first row proves that
// home stays unset.
TEST(CommandLine, HomeTakesADirectoryAsGiven)
{
    struct Case {
        std::vector<const char *> args;
        const char *home;
    } cases[] = {
        {{}, nullptr},
        {{"--home", "saves"}, "saves"},
        {{"--home=/tmp/a b"}, "/tmp/a b"},
        {{"--home", "one", "--fullscreen", "--home", "--two"}, "--two"},
    };
    for (const Case &c : cases) {
        Parsed r = parse(c.args);
        EXPECT_EQ(CMDLINE_RUN, r.status);
        EXPECT_STREQ(c.home, r.c.home);
    }
}

// Each row checks all three fields, so a file name stored under the wrong option fails too.
TEST(CommandLine, ReplayOptionsTakeAFileEach)
{
    struct Case {
        std::vector<const char *> args;
        const char *record, *replay, *check;
    } cases[] = {
        {{}, nullptr, nullptr, nullptr},
        {{"--record", "duel.zbr", "--fullscreen"}, "duel.zbr", nullptr, nullptr},
        {{"--replay=last-match.zbr"}, nullptr, "last-match.zbr", nullptr},
        {{"--check-replay", "/tmp/a b.zbr"}, nullptr, nullptr, "/tmp/a b.zbr"},
    };
    for (const Case &c : cases) {
        Parsed r = parse(c.args);
        EXPECT_EQ(CMDLINE_RUN, r.status);
        EXPECT_STREQ(c.record, r.c.record);
        EXPECT_STREQ(c.replay, r.c.replay);
        EXPECT_STREQ(c.check, r.c.check_replay);
    }
}

// Unlike --home, --host and --join do not swallow a following option: --host --fullscreen leaves
// the port at 0, meaning none was given. For join, null means the option is absent and "" that it
// came without an address. A port in the address stays part of that string, so localhost:5000
// leaves port at 0.
TEST(CommandLine, HostTakesAnOptionalPortAndJoinAnAddress)
{
    struct Case {
        std::vector<const char *> args;
        int host, port;
        const char *join;
    } cases[] = {
        {{}, 0, 0, nullptr},
        {{"--host"}, 1, 0, nullptr},
        {{"--host", "--fullscreen"}, 1, 0, nullptr},
        {{"--host", "5000"}, 1, 5000, nullptr},
        {{"--host=65535", "--window"}, 1, 65535, nullptr},
        {{"--join", "127.0.0.1"}, 0, 0, "127.0.0.1"},
        {{"--join=localhost:5000"}, 0, 0, "localhost:5000"},
        // Alone, or before another option: the games on this network.
        {{"--join"}, 0, 0, ""},
        {{"--join", "--fullscreen"}, 0, 0, ""},
    };
    for (const Case &c : cases) {
        Parsed r = parse(c.args);
        EXPECT_EQ(CMDLINE_RUN, r.status);
        EXPECT_EQ(c.host, r.c.host);
        EXPECT_EQ(c.port, r.c.port);
        EXPECT_STREQ(c.join, r.c.join);
    }
}

TEST(CommandLine, HelpAndVersionPrintAndExitZero)
{
    Parsed help = parse({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(usage(), help.out);
    EXPECT_EQ("", help.err);
    // The comparison above would pass even if the usage text lost an option, as both sides come
    // from the same printer; this list catches that.
    for (const char *option : {"--window", "--fullscreen", "--scale N", "--aspect", "--home DIR",
                               "--record FILE", "--replay FILE", "--check-replay FILE",
                               "--sync-test FILE", "--version"})
        EXPECT_NE(std::string::npos, help.out.find(option)) << option;

    Parsed version = parse({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("Zelbrik version " ZELBRIK_VERSION "\n", version.out);

    // With both options given, help replaces the version line, although --version comes first.
    EXPECT_EQ(usage(), parse({"--version", "--help"}).out);
}

struct BadCase {
    std::vector<const char *> args;
    // The complaint alone, with its newline; the test appends the usage text.
    const char *message;
};

// An empty value is refused in two ways: --scale= fails the range check and quotes '', while
// --home= counts as having no value. The twenty-digit scale is there for overflow: it must be
// refused and quoted in full, not wrapped into range. A word without dashes after --host is taken
// as its port, so "http" gets the port message.
const BadCase bad_cases[] = {
    {{"--frobnicate"}, "zelbrik: unknown option '--frobnicate'\n"},
    {{"-h"}, "zelbrik: unexpected argument '-h'\n"},
    {{"level2"}, "zelbrik: unexpected argument 'level2'\n"},
    {{"--"}, "zelbrik: unexpected argument '--'\n"},
    {{"--win"}, "zelbrik: unknown option '--win'\n"},
    {{"--window=1"}, "zelbrik: this option takes no value: '--window=1'\n"},
    {{"--scale"}, "zelbrik: this option needs a value: '--scale'\n"},
    {{"--scale", "0"}, "zelbrik: --scale takes a whole number from 1 to 10, not '0'\n"},
    {{"--scale", "11"}, "zelbrik: --scale takes a whole number from 1 to 10, not '11'\n"},
    {{"--scale", "3x"}, "zelbrik: --scale takes a whole number from 1 to 10, not '3x'\n"},
    {{"--scale="}, "zelbrik: --scale takes a whole number from 1 to 10, not ''\n"},
    {{"--scale", "99999999999999999999"},
     "zelbrik: --scale takes a whole number from 1 to 10, not '99999999999999999999'\n"},
    {{"--home"}, "zelbrik: this option needs a value: '--home'\n"},
    {{"--home="}, "zelbrik: this option needs a value: '--home='\n"},
    {{"--home", ""}, "zelbrik: this option needs a value: '--home'\n"},
    {{"--check-replay"}, "zelbrik: this option needs a value: '--check-replay'\n"},
    {{"--record", "a.zbr", "--replay", "b.zbr"},
     "zelbrik: only one of --record, --replay and --check-replay at a time\n"},
    {{"--replay", "a.zbr", "--check-replay", "a.zbr"},
     "zelbrik: only one of --record, --replay and --check-replay at a time\n"},
    {{"--host", "0"}, "zelbrik: --host takes a whole number from 1 to 65535, not '0'\n"},
    {{"--host", "http"}, "zelbrik: --host takes a whole number from 1 to 65535, not 'http'\n"},
    {{"--join="}, "zelbrik: this option needs a value: '--join='\n"},
    {{"--host", "--join"},
     "zelbrik: only one of --host, --join, --watch, --replay and --check-replay at a time\n"},
    {{"--host", "--join", "a"},
     "zelbrik: only one of --host, --join, --watch, --replay and --check-replay at a time\n"},
    {{"--join", "a", "--replay", "b.zbr"},
     "zelbrik: only one of --host, --join, --watch, --replay and --check-replay at a time\n"},
    {{"--watch", "a", "--host"},
     "zelbrik: only one of --host, --join, --watch, --replay and --check-replay at a time\n"},
    {{"--sync-test"}, "zelbrik: this option needs a value: '--sync-test'\n"},
    {{"--sync-test", "a.zbr", "--check-replay", "a.zbr"},
     "zelbrik: --sync-test goes with none of --record, --replay, --check-replay, --host and "
     "--join\n"},
    {{"--host", "--sync-test", "a.zbr"},
     "zelbrik: --sync-test goes with none of --record, --replay, --check-replay, --host and "
     "--join\n"},
    // A bad option wins over --help.
    {{"--help", "--bogus"}, "zelbrik: unknown option '--bogus'\n"},
    {{"--help", "--record", "a", "--check-replay", "b"},
     "zelbrik: only one of --record, --replay and --check-replay at a time\n"},
};

TEST(CommandLine, BadLinesSayWhyShowUsageAndExitTwo)
{
    for (const BadCase &b : bad_cases) {
        Parsed r = parse(b.args);
        SCOPED_TRACE(b.message);
        EXPECT_EQ(2, r.status);
        // An exact match, so the order is fixed as well: the reason first, then the usage, all on
        // the error stream.
        EXPECT_EQ(std::string(b.message) + usage(), r.err);
        EXPECT_EQ("", r.out);
    }
}

}  // namespace
