// The options file on a real disk.
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Each test runs in a fresh directory of its own.
class OptionsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_test_dir("io");
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        reset_options();
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(old_cwd), 0);
        remove_test_dir(dir);
    }

    static void write_file(const char *name, const Bytes &bytes)
    {
        std::FILE *f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    static Bytes read_file(const char *name)
    {
        Bytes bytes;
        std::FILE *f = std::fopen(name, "rb");
        if (!f)
            return bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back((unsigned char)c);
        std::fclose(f);
        return bytes;
    }
    static std::vector<std::string> entries(void)
    {
        std::vector<std::string> names;
        DIR *d = opendir(".");
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
        return names;
    }

    std::string dir;
    char old_cwd[4096];
};

const Bytes DEFAULT_BYTES = {0xFF, 0, 0, 0, 0xC8, 0, 0, 0};

TEST_F(OptionsFile, FirstRunWritesTheDefaults)
{
    load_options();
    EXPECT_EQ(opt.sfx_volume, 255);
    EXPECT_EQ(opt.music_volume, 200);
    EXPECT_EQ(read_file("options.zb"), DEFAULT_BYTES);
    EXPECT_EQ(entries(), std::vector<std::string>{"options.zb"});
}

// Eight bytes are the options whatever they hold, lowest byte first (the
// options page limits edited values). A file of any other size is damaged:
// the defaults, one line that says so, and the file left as it is.
TEST_F(OptionsFile, EightBytesAreTheOptionsAnyOtherSizeTheDefaults)
{
    struct Case {
        const char *what;
        Bytes file;
        int sfx, music;
        const char *line;
    };
    const char *const DAMAGED = "Zelbrik: options.zb is damaged (";
    const Case cases[] = {
        {"100 and 30", {100, 0, 0, 0, 30, 0, 0, 0}, 100, 30, ""},
        {"-5 and 1000", {0xFB, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0, 0}, -5, 1000, ""},
        {"extremes", {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, INT_MIN, INT_MAX, ""},
        {"empty", {}, 255, 200, "0 bytes, not 8)"},
        {"three bytes", {0x01, 0x02, 0x03}, 255, 200, "3 bytes, not 8)"},
        {"twelve bytes", {7, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4}, 255, 200, "longer than 8 bytes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("options.zb", c.file);
        reset_options();
        testing::internal::CaptureStderr();
        load_options();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opt.sfx_volume, c.sfx);
        EXPECT_EQ(opt.music_volume, c.music);
        if (c.line[0]) {
            EXPECT_EQ(said, std::string(DAMAGED) + c.line +
                                "; using the default volumes and leaving the file as it is\n");
        } else {
            EXPECT_EQ(said, "");
        }
        // Loading an existing file never rewrites it.
        EXPECT_EQ(read_file("options.zb"), c.file);
    }
}

TEST_F(OptionsFile, SaveWritesEightLittleEndianBytes)
{
    struct Case {
        int sfx, music;
        Bytes file;
    };
    const Case cases[] = {
        {255, 200, DEFAULT_BYTES},
        {-5, 1000, {0xFB, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0, 0}},
        {0x12345678, -1, {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    write_file("options.zb", Bytes(20, 0xAA));
    for (const Case &c : cases) {
        opt.sfx_volume = c.sfx;
        opt.music_volume = c.music;
        save_options();
        EXPECT_EQ(read_file("options.zb"), c.file);
        EXPECT_EQ(entries(), std::vector<std::string>{"options.zb"});
        reset_options();
        load_options();
        EXPECT_EQ(opt.sfx_volume, c.sfx);
        EXPECT_EQ(opt.music_volume, c.music);
    }
}

// A player who links options.zb to a file of their own keeps the link:
// the save goes to the file it names, through a chain of links, and a
// dangling link makes that file.
TEST_F(OptionsFile, SaveGoesThroughALinkToItsTarget)
{
    ASSERT_EQ(mkdir("mine", 0755), 0);
    write_file("mine/target", {'o', 'l', 'd'});
    ASSERT_EQ(symlink("mine/target", "middle"), 0);
    ASSERT_EQ(symlink("middle", "options.zb"), 0);
    save_options();
    struct stat st;
    ASSERT_EQ(lstat("options.zb", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file("mine/target"), DEFAULT_BYTES);
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"middle", "mine", "options.zb"}));

    ASSERT_EQ(unlink("mine/target"), 0);
    save_options();
    EXPECT_EQ(read_file("mine/target"), DEFAULT_BYTES);
}

// Runs body in a child process and returns its exit status; the child's
// standard output and error go to the file "child.out".
template <typename Body> int in_child(Body body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open("child.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// In a directory that cannot be written the defaults stay, no file appears
// and nothing is printed. Root writes anywhere, so the child gives up root
// first.
TEST_F(OptionsFile, UnwritableDirectoryKeepsTheDefaultsQuietly)
{
    ASSERT_EQ(mkdir("locked", 0555), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    int status = in_child([] {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 10;
        if (chdir("locked") != 0)
            return 11;
        reset_options();
        opt.music_volume = 35;
        load_options();
        if (opt.sfx_volume != 255 || opt.music_volume != 35)
            return 12;
        save_options();
        if (access("options.zb", F_OK) == 0)
            return 13;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(read_file("child.out").empty());
    DIR *d = opendir("locked");
    int count = 0;
    while (struct dirent *e = readdir(d))
        count += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(count, 0);
}

// A write that fails part-way (here the file size limit) leaves the old
// file whole and no stray temporary file.
TEST_F(OptionsFile, FailedWriteKeepsTheOldFile)
{
    const Bytes old = {100, 0, 0, 0, 30, 0, 0, 0};
    write_file("options.zb", old);
    int status = in_child([] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4, 4};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        opt.sfx_volume = 5;
        opt.music_volume = 5;
        save_options();
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file("options.zb"), old);
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"child.out", "options.zb"}));
}

// ---------------------------------------------------------------- who may write

// Every way the options file and its directory can stand, as a player meets
// it. Permissions only bind a user other than root, so each case runs in a
// child that is the unprivileged account "nobody" when the tests run as
// root (and the current user otherwise); cases that need a second account
// or a device node are skipped, with a note, where the tests cannot set
// them up.
const uid_t NOBODY = 65534;
const int CHILD_LIMIT_S = 30;  // a hang fails; a busy machine does not
const Bytes OLD_BYTES = {1, 0, 0, 0, 2, 0, 0, 0};
const Bytes NEW_BYTES = {100, 0, 0, 0, 30, 0, 0, 0};

bool running_as_root(void) { return getuid() == 0; }
uid_t player_uid(void) { return running_as_root() ? NOBODY : getuid(); }
gid_t player_gid(void) { return running_as_root() ? NOBODY : getgid(); }

// A file of the player's (or of root's, when of_player is false).
void put_file(const char *name, const Bytes &bytes, mode_t mode, bool of_player = true)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    if (of_player) {
        ASSERT_EQ(chown(name, player_uid(), player_gid()), 0);
    }
    ASSERT_EQ(chmod(name, mode), 0);
}

Bytes file_bytes(const char *name)
{
    Bytes bytes;
    std::FILE *f = std::fopen(name, "rb");
    if (!f)
        return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back((unsigned char)c);
    std::fclose(f);
    return bytes;
}

std::vector<std::string> dir_entries(void)
{
    std::vector<std::string> names;
    DIR *d = opendir(".");
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.' || e->d_name[1] > '.')
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

void expect_file(const char *name, const Bytes &bytes, mode_t mode)
{
    struct stat st;
    ASSERT_EQ(lstat(name, &st), 0) << name << " is gone";
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is no plain file";
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
    EXPECT_EQ(file_bytes(name), bytes) << name;
}

mode_t kind_of(const char *name)
{
    struct stat st;
    return lstat(name, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

enum Action { START_UP = 1, SAVE = 2, START_UP_AND_SAVE = 3 };

struct Place {
    const char *what;
    bool needs_root;       // a second account or a device node
    mode_t dir_mode;       // of the player's directory, set after setup
    bool dir_of_player;
    void (*setup)(void);   // in the directory
    Action action;
    int sfx, music;        // the options after start-up
    void (*check)(void);   // in the directory, afterwards
};

const Place PLACES[] = {
    {"no file: start-up makes one", false, 0755, true, [] {}, START_UP, 255, 200,
     [] {
         expect_file("options.zb", DEFAULT_BYTES, 0644);
         EXPECT_EQ(dir_entries(), std::vector<std::string>{"options.zb"});
     }},
    {"directory not writable, file writable: rewritten in place", false, 0555, true,
     [] { put_file("options.zb", OLD_BYTES, 0644); }, SAVE, 0, 0,
     [] {
         expect_file("options.zb", NEW_BYTES, 0644);
         EXPECT_EQ(dir_entries(), std::vector<std::string>{"options.zb"});
     }},
    {"sticky shared directory, file of another account: rewritten in place", true, 01777, false,
     [] { put_file("options.zb", OLD_BYTES, 0666, false); }, SAVE, 0, 0,
     [] {
         expect_file("options.zb", NEW_BYTES, 0666);
         EXPECT_EQ(dir_entries(), std::vector<std::string>{"options.zb"});
     }},
    {"read-only file: left as it is", false, 0755, true,
     [] { put_file("options.zb", OLD_BYTES, 0444); }, SAVE, 0, 0,
     [] {
         expect_file("options.zb", OLD_BYTES, 0444);
         EXPECT_EQ(dir_entries(), std::vector<std::string>{"options.zb"});
     }},
    {"unreadable file: defaults for this run, never written over", false, 0755, true,
     [] { put_file("options.zb", OLD_BYTES, 0200); }, START_UP_AND_SAVE, 255, 200,
     [] { expect_file("options.zb", OLD_BYTES, 0200); }},
    {"mode 0600: kept", false, 0755, true,
     [] { put_file("options.zb", OLD_BYTES, 0600); }, SAVE, 0, 0,
     [] { expect_file("options.zb", NEW_BYTES, 0600); }},
    {"link at options.zb: its target written, the link kept", false, 0755, true,
     [] {
         put_file("target", OLD_BYTES, 0666);
         ASSERT_EQ(symlink("target", "options.zb"), 0);
     },
     SAVE, 0, 0,
     [] {
         EXPECT_EQ(kind_of("options.zb"), (mode_t)S_IFLNK);
         expect_file("target", NEW_BYTES, 0666);
         EXPECT_EQ(dir_entries(), (std::vector<std::string>{"options.zb", "target"}));
     }},
    {"link at options.zb, directory not writable: the target rewritten in place", false, 0555, true,
     [] {
         put_file("target", OLD_BYTES, 0666);
         ASSERT_EQ(symlink("target", "options.zb"), 0);
     },
     SAVE, 0, 0,
     [] {
         EXPECT_EQ(kind_of("options.zb"), (mode_t)S_IFLNK);
         expect_file("target", NEW_BYTES, 0666);
     }},
    {"link at options.zb to a FIFO: nothing written", false, 0755, true,
     [] {
         ASSERT_EQ(mkfifo("fifo", 0666), 0);
         ASSERT_EQ(symlink("fifo", "options.zb"), 0);
     },
     START_UP_AND_SAVE, 255, 200,
     [] {
         EXPECT_EQ(kind_of("options.zb"), (mode_t)S_IFLNK);
         EXPECT_EQ(kind_of("fifo"), (mode_t)S_IFIFO);
         EXPECT_EQ(dir_entries(), (std::vector<std::string>{"fifo", "options.zb"}));
     }},
    {"FIFO at options.zb: no wait, left alone", false, 0755, true,
     [] { ASSERT_EQ(mkfifo("options.zb", 0666), 0); }, START_UP_AND_SAVE, 255, 200,
     [] {
         EXPECT_EQ(kind_of("options.zb"), (mode_t)S_IFIFO);
         EXPECT_EQ(dir_entries(), std::vector<std::string>{"options.zb"});
     }},
    {"device at options.zb: not read, left alone", true, 0755, true,
     [] { ASSERT_EQ(mknod("options.zb", S_IFCHR | 0666, makedev(1, 5)), 0); },  // a zero source
     START_UP_AND_SAVE, 255, 200,
     [] {
         EXPECT_EQ(kind_of("options.zb"), (mode_t)S_IFCHR);
         EXPECT_EQ(dir_entries(), std::vector<std::string>{"options.zb"});
     }},
    {"directory at options.zb: left alone", false, 0755, true,
     [] { ASSERT_EQ(mkdir("options.zb", 0777), 0); }, START_UP_AND_SAVE, 255, 200,
     [] {
         EXPECT_EQ(kind_of("options.zb"), (mode_t)S_IFDIR);
         EXPECT_EQ(dir_entries(), std::vector<std::string>{"options.zb"});
     }},
};

// Runs the place's action as the player in its directory. Returns "" or
// what went wrong; the options after start-up come back through a pipe.
std::string act_as_player(const Place &p, const std::string &dir, int values[2])
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (running_as_root() &&
            (setgroups(0, NULL) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(10);
        if (chdir(dir.c_str()) != 0)
            _exit(11);
        umask(022);
        reset_options();
        if (p.action & START_UP)
            load_options();
        int got[2] = {opt.sfx_volume, opt.music_volume};
        if (p.action == SAVE) {
            opt.sfx_volume = 100;
            opt.music_volume = 30;
        }
        if (p.action & SAVE)
            save_options();
        _exit(write(out[1], got, sizeof got) == (ssize_t)sizeof got ? 0 : 12);
    }
    close(out[1]);
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited++) {
        if (waited >= CHILD_LIMIT_S * 20) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(out[0]);
            return "hung for " + std::to_string(CHILD_LIMIT_S) + " s";
        }
        usleep(50000);
    }
    bool read_ok = read(out[0], values, 2 * sizeof(int)) == 2 * sizeof(int);
    close(out[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read_ok)
        return "the player's process failed (status " + std::to_string(status) + ")";
    return "";
}

TEST_F(OptionsFile, EveryPlaceThePlayerMeets)
{
    ASSERT_EQ(chmod(".", 0755), 0);
    int n = 0;
    for (const Place &p : PLACES) {
        SCOPED_TRACE(p.what);
        if (p.needs_root && !running_as_root()) {
            std::printf("  skipped, needs root to set up: %s\n", p.what);
            continue;
        }
        std::string sub = dir + "/place" + std::to_string(n++);
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        if (p.dir_of_player) {
            ASSERT_EQ(chown(sub.c_str(), player_uid(), player_gid()), 0);
        }
        ASSERT_EQ(chdir(sub.c_str()), 0);
        p.setup();
        ASSERT_EQ(chmod(".", p.dir_mode), 0);

        int values[2] = {0, 0};
        std::string trouble = act_as_player(p, sub, values);
        EXPECT_EQ(trouble, "");
        if (trouble.empty() && (p.action & START_UP)) {
            EXPECT_EQ(values[0], p.sfx);
            EXPECT_EQ(values[1], p.music);
        }
        p.check();
        ASSERT_EQ(chmod(".", 0755), 0);  // so that TearDown can remove it
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
}

}  // namespace
