// Replay files through the file system: a saved replay loads back and
// replaces the file whole, a failed save leaves nothing behind and the old
// file alone, and a load refuses what is not a replay file without
// hanging.
#include "test_support.h"
#include "replay_file.h"
#include "files.h"
#include "scripted_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

void write_bytes(const std::string &path, const Bytes &b)
{
    std::ofstream(path, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
}

class ReplayFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_game_globals();
        dir = make_test_dir("replay");
    }
    void TearDown() override
    {
        chmod(dir.c_str(), 0755);
        remove_test_dir(dir);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }

    std::string dir;
};

TEST_F(ReplayFiles, ASavedReplayLoadsBackAndReplacesTheFileWhole)
{
    Replay first = record_match(SMALL_LEFT);
    Replay second = record_match(SMALL_DECIDED);
    std::string file = path("match.zbr");
    for (const Replay *r : {&first, &second}) {
        ASSERT_EQ(save_replay(file.c_str(), r), 0) << std::strerror(errno);
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"match.zbr"});
        EXPECT_EQ(read_bytes(file), encode_replay(r));
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << "the temporary file's private mode was kept";
        Replay back;
        ASSERT_EQ(load_replay(file.c_str(), &back), nullptr);
        expect_same(back, *r);
    }
}

// Restores the file size limit, and the signal that exceeding it sends.
struct Size_Limit {
    rlimit old;
    void (*old_handler)(int);
    explicit Size_Limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~Size_Limit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

TEST_F(ReplayFiles, AFailedSaveLeavesNoFileNoTemporaryAndTheOldFileAlone)
{
    Replay r = record_match(SMALL_LEFT);
    const Bytes old = {'o', 'l', 'd'};

    // Into a directory that is not there.
    errno = 0;
    EXPECT_EQ(save_replay(path("nowhere/match.zbr").c_str(), &r), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(names_in(dir).empty());

    // Onto a directory: the temporary file is written, the rename fails.
    ASSERT_EQ(mkdir(path("match.zbr").c_str(), 0755), 0);
    write_bytes(path("match.zbr/inside"), old);
    errno = 0;
    EXPECT_EQ(save_replay(path("match.zbr").c_str(), &r), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"match.zbr"});
    EXPECT_EQ(read_bytes(path("match.zbr/inside")), old);

    // Over an existing file, with the writing cut off half-way (a full
    // disc as far as the game can tell).
    write_bytes(path("kept.zbr"), old);
    {
        Size_Limit limit(encode_replay(&r).size() / 2);
        errno = 0;
        EXPECT_EQ(save_replay(path("kept.zbr").c_str(), &r), -1);
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"kept.zbr", "match.zbr"}));
    EXPECT_EQ(read_bytes(path("kept.zbr")), old);

    // In a directory the game may not write to.
    if (geteuid() == 0) {
        std::printf("running as root: the read-only directory is not tried\n");
        return;
    }
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    errno = 0;
    EXPECT_EQ(save_replay(path("kept.zbr").c_str(), &r), -1);
    EXPECT_EQ(errno, EACCES);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"kept.zbr", "match.zbr"}));
    EXPECT_EQ(read_bytes(path("kept.zbr")), old);
}

// 52 matches into a directory of the last 50: the two oldest go, the rest
// are named by their dates in order and play back; a match kept for good
// and the out-of-step files neither count nor go, and two matches of the
// same second keep both.
TEST_F(ReplayFiles, TheLastFiftyMatchesAreKeptByDate)
{
    Replay r = record_match(SMALL_LEFT);
    std::string replays = path("replays");
    ASSERT_EQ(mkdir(replays.c_str(), 0700), 0);
    for (const char *mine : {"kept-my-best.zbr", "match-old.txt", "out-of-step-host.zbr"})
        write_bytes(replays + "/" + mine, {'m', 'i', 'n', 'e'});
    const int64_t start = 1767225600;  // 2026-01-01 00:00 UTC
    setenv("TZ", "UTC", 1);
    tzset();
    for (int i = 0; i < 52; i++) {
        r.date = start + 60 * i;
        ASSERT_EQ(keep_in_replays(replays.c_str(), &r, 50), 0) << file_failure();
    }
    ASSERT_EQ(keep_in_replays(replays.c_str(), &r, 50), 0);  // the same second again
    std::vector<std::string> names = names_in(replays);
    ASSERT_EQ(names.size(), 53u);
    EXPECT_EQ(names[0], "kept-my-best.zbr");
    EXPECT_EQ(names[1], "match-2026-01-01-000300.zbr");  // 00:00 to 00:02 went
    EXPECT_EQ(names[49], "match-2026-01-01-005100-2.zbr");
    EXPECT_EQ(names[50], "match-2026-01-01-005100.zbr");
    EXPECT_EQ(names[51], "match-old.txt");
    EXPECT_EQ(names[52], "out-of-step-host.zbr");
    Replay back;
    EXPECT_EQ(load_replay((replays + "/" + names[50]).c_str(), &back), nullptr);
    EXPECT_EQ(encode_replay(&back), encode_replay(&r));

    // The oldest kept for good (as setup's Replays page does it): renamed
    // out of the count, it stays while two more matches come and the next
    // oldest goes.
    ASSERT_EQ(keep_for_good(replays.c_str(), names[1]), 0);
    EXPECT_TRUE(kept_for_good("kept-2026-01-01-000300.zbr"));
    EXPECT_EQ(keep_for_good(replays.c_str(), names[1]), -1);  // gone from its name
    for (int i = 60; i < 62; i++) {
        r.date = start + 60 * i;
        ASSERT_EQ(keep_in_replays(replays.c_str(), &r, 50), 0);
    }
    names = names_in(replays);
    ASSERT_EQ(names.size(), 54u);
    EXPECT_EQ(names[0], "kept-2026-01-01-000300.zbr");
    EXPECT_EQ(names[1], "kept-my-best.zbr");
    EXPECT_EQ(names[2], "match-2026-01-01-000500.zbr");  // 00:04 went
    unsetenv("TZ");
    tzset();
}

// load_replay on a thread of its own, given a minute: a load that blocks
// fails the test rather than hang it. A FIFO's open is released by
// opening its other end.
std::string load_within_a_minute(const std::string &path)
{
    struct Job {
        Replay r;
        std::promise<std::string> done;
    };
    auto job = std::make_shared<Job>();
    std::future<std::string> result = job->done.get_future();
    std::thread([job, path] {
        const char *why = load_replay(path.c_str(), &job->r);
        job->done.set_value(why ? why : "(loaded)");
    }).detach();
    if (result.wait_for(std::chrono::minutes(1)) == std::future_status::ready)
        return result.get();
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        close(fd);
    return "(hung)";
}

TEST_F(ReplayFiles, LoadRefusesWhatIsNotAReplayFileWithoutHanging)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
    // Sparse: nothing is written.
    for (auto [name, size] : {std::pair<const char *, off_t>{"huge", (16 << 20) + 1},
                              {"at_the_limit", 16 << 20}}) {
        int fd = open(path(name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    const std::pair<std::string, std::string> cases[] = {
        {path("fifo"), "not a file"},
        {path("dir"), "not a file"},
        {"/dev/zero", "not a file"},
        {"/dev/null", "not a file"},
        {path("huge"), "too large to be a replay"},
        {path("at_the_limit"), "not a Zelbrik replay"},
        {path("missing"), "cannot be opened: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(load_within_a_minute(c.first), c.second);
    }
}

}  // namespace
