// The player's directory: which one the environment names, and making and
// entering it on a real disk.
#include "home.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char *name, const char *value) : name_(name)
    {
        // The old value is copied into a string before the change, since the pointer from getenv
        // may stop being valid once setenv or unsetenv runs.
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        // A null value unsets the variable, while "" sets it to an empty string; the tests need
        // both states.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Objects for the same name may nest: they are destroyed in reverse order, so each puts back
    // what it found.
    ~EnvVar()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char *name_;
    // Tells a variable that was unset from one that was set but empty.
    bool had_;
    std::string old_;
};

TEST(DefaultHome, FollowsXdgDataHomeThenHome)
{
    struct Case {
        const char *xdg;
        const char *home;
        const char *expected;
    } cases[] = {
        {"/data/me", "/home/me", "/data/me/zelbrik"},
        {nullptr, "/home/me", "/home/me/.local/share/zelbrik"},
        {"", "/home/me", "/home/me/.local/share/zelbrik"},
        // A relative XDG_DATA_HOME is invalid and ignored.
        {"data/me", "/home/me", "/home/me/.local/share/zelbrik"},
    };
    for (const Case &c : cases) {
        // Both objects end with each pass of the loop, so no case sees the values of the one
        // before.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(default_home(), c.expected) << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(DefaultHome, WithoutHomeUsesThePasswordDatabase)
{
    struct passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar home("HOME", nullptr);
    EXPECT_EQ(default_home(), std::string(pw->pw_dir) + "/.local/share/zelbrik");
}

class EnterHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_test_dir("home");
        // The tests change the process's working directory, which TearDown must be able to
        // restore.
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    }
    void TearDown() override
    {
        // Leaves the test directory before it is removed; if that fails, the assertion returns and
        // the directory stays on disk.
        ASSERT_EQ(chdir(old_cwd), 0);
        remove_test_dir(dir);
    }
    static std::string cwd(void)
    {
        char buf[PATH_MAX];
        return getcwd(buf, sizeof buf) ? buf : "";
    }
    static int mode_of(const std::string &path)
    {
        // The mask drops the file type and keeps the permission, set-id and sticky bits. A failed
        // stat gives -1, which equals no mode.
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
    }

    std::string dir;
    char old_cwd[PATH_MAX];
};

// Every directory made is private, whatever the umask would let through.
TEST_F(EnterHome, MakesMissingDirectoriesPrivateAndEntersThem)
{
    // This mask takes away the owner's write bit too: a plain mkdir with 0700 would yield 0500, so
    // the 0700 expected below cannot come from the mkdir mode alone. The mask belongs to the whole
    // process and is put back before any check.
    mode_t old_mask = umask(0277);
    std::string why = enter_home(dir + "/a/b/");
    umask(old_mask);
    EXPECT_EQ(why, "");
    EXPECT_EQ(cwd(), dir + "/a/b");
    EXPECT_EQ(mode_of(dir + "/a"), 0700);
    EXPECT_EQ(mode_of(dir + "/a/b"), 0700);
    EXPECT_EQ(mode_of(dir), 0700);  // made by mkdtemp, left as it was
}

TEST_F(EnterHome, LeavesAnExistingDirectoryAsItIs)
{
    ASSERT_EQ(mkdir((dir + "/mine").c_str(), 0750), 0);
    // mkdir's mode is cut by the umask, for example to 0700 under 077; chmod sets exactly 0750.
    ASSERT_EQ(chmod((dir + "/mine").c_str(), 0750), 0);
    EXPECT_EQ(enter_home(dir + "/mine"), "");
    EXPECT_EQ(cwd(), dir + "/mine");
    EXPECT_EQ(mode_of(dir + "/mine"), 0750);
}

TEST_F(EnterHome, RelativeToTheCurrentDirectory)
{
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(enter_home("saves/one"), "");
    EXPECT_EQ(cwd(), dir + "/saves/one");
}

TEST_F(EnterHome, ReportsWhatStandsInTheWay)
{
    std::string file = dir + "/file";
    std::FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Here the file stands as a parent, so creating fails; in the next check it is the target
    // itself, so entering fails.
    EXPECT_EQ(enter_home(file + "/sub"), "Cannot create the directory '" + file + "/sub': Not a directory");
    EXPECT_EQ(enter_home(file), "Cannot enter the directory '" + file + "': Not a directory");
    EXPECT_EQ(enter_home(""), "No directory for the player's files (HOME is not set)");
    EXPECT_EQ(cwd(), old_cwd);
}

// The settings' new place: under XDG_CONFIG_HOME or ~/.config, made only
// under a home that is there.
TEST_F(EnterHome, TheConfigPlaceAndAMissingHome)
{
    {
        // The inner block restores both variables before the next part sets its own.
        EnvVar xdg("XDG_CONFIG_HOME", nullptr);
        EnvVar home("HOME", "/home/me");
        EXPECT_EQ(default_config_dir(), "/home/me/.config/zelbrik");
    }
    EnvVar xdg("XDG_CONFIG_HOME", "/conf/me");
    EXPECT_EQ(default_config_dir(), "/conf/me/zelbrik");
    EnvVar home("HOME", "/nonexistent/x");
    EXPECT_EQ(below_home("/nonexistent/x/.local/share/zelbrik"),
              "The home directory '/nonexistent/x' is not there to keep the player's files in");
    // A path outside HOME passes even though that home is missing.
    EXPECT_EQ(below_home("/elsewhere/zelbrik"), "");
    EnvVar real_home("HOME", dir.c_str());
    // Only the home itself must exist; .local/share below it has not been made.
    EXPECT_EQ(below_home(dir + "/.local/share/zelbrik"), "");
}

// A file at the old place moves once, with the line that says so; a file
// at the new place is never moved over.
TEST_F(EnterHome, AFileMovesToItsNewPlaceOnce)
{
    std::string old_place = dir + "/zelbrik.cfg", new_place = dir + "/new/zelbrik.cfg";
    ASSERT_EQ(mkdir((dir + "/new").c_str(), 0700), 0);
    std::FILE *f = std::fopen(old_place.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[display]\nscale = 3\n", f);
    std::fclose(f);
    EXPECT_EQ(move_to_place(old_place, new_place),
              "Zelbrik: moved '" + old_place + "' to '" + new_place + "', where it is kept from now on");
    EXPECT_NE(access(old_place.c_str(), F_OK), 0);
    EXPECT_EQ(access(new_place.c_str(), F_OK), 0);
    // Nothing is left at the old place, so the second call has no move to report.
    EXPECT_EQ(move_to_place(old_place, new_place), "");
    // An empty file now stands at the old place while the new place is taken.
    f = std::fopen(old_place.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(move_to_place(old_place, new_place), "");
    EXPECT_EQ(access(old_place.c_str(), F_OK), 0);
    struct stat st;
    ASSERT_EQ(stat(new_place.c_str(), &st), 0);
    // The first file's text is 10 + 10 bytes, newlines included; the empty second file would have
    // left 0.
    EXPECT_EQ(st.st_size, 20);
}

}  // namespace
