// The datafile check before Allegro's loader: the real datafile, packed or
// not, passes; every committed damaged file is refused with its reason;
// only regular files are opened, without blocking; a datafile may not
// unpack past its limit; the music module loads at once even when its
// song never ends; and the loaded objects must be of their kinds.
#include "test_support.h"

#include "modplayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string fuzz_dir = ZELBRIK_FUZZ_DIR;
const long LIMIT = 4L * 1024 * 1024;

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs what on a thread of its own and gives up after a minute: a check
// that blocks must fail the test, not hang it.
void within_a_minute(const char *what, std::function<void()> run)
{
    auto done = std::make_shared<bool>(false);
    auto lock = std::make_shared<std::mutex>();
    auto signal = std::make_shared<std::condition_variable>();
    std::thread([=] {
        run();
        std::lock_guard<std::mutex> hold(*lock);
        *done = true;
        signal->notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(*lock);
    if (!signal->wait_for(hold, std::chrono::seconds(60), [&] { return *done; })) {
        std::fprintf(stderr, "%s did not end within a minute\n", what);
        std::_Exit(1);
    }
}

std::string be32(unsigned long v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = (char)(v >> (24 - 8 * i));
    return s;
}

// An unpacked datafile of one plain-data object of size bytes: its stream
// after the 4-byte magic is 20 bytes longer than the object.
std::string one_object_datafile(long size)
{
    return "slh.ALL." + be32(1) + "DATA" + be32(size) + be32(size) + std::string(size, 'z');
}

// Each test has a directory of its own for the files it makes.
class DatafileStructure : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test_allegro();
        dir = make_test_dir("check");
    }
    void TearDown() override { remove_test_dir(dir); }
    std::string in_dir(const std::string &name) const { return dir + "/" + name; }

    std::string dir;
};

TEST_F(DatafileStructure, PassesTheRealDatafileAndItsSmallKinPackedOrNot)
{
    std::vector<std::string> files = {ZELBRIK_DATAFILE};
    // Allegro's dat tool packs each object, or the file as a whole.
    for (const char *how : {"-c1", "-c2"}) {
        std::string copy = in_dir(std::string("packed") + how + ".dat");
        std::string command = std::string("cp " ZELBRIK_DATAFILE " ") + copy + " && " DAT_TOOL " -n0 " +
                              how + " " + copy + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        files.push_back(copy);
    }
    for (const char *seed : {"tiny", "tiny_packed_objects", "tiny_packed", "endless_song"})
        files.push_back(fuzz_dir + "/seeds/" + seed + ".dat");
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(check_datafile_file(f.c_str()), nullptr);
        DATAFILE *d = load_datafile(f.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(check_datafile(d), nullptr);
        unload_datafile(d);
    }
}

TEST_F(DatafileStructure, RefusesEveryCommittedDamagedFileWithItsReason)
{
    std::ifstream index(fuzz_dir + "/cases/refused.txt");
    ASSERT_TRUE(index) << "no index of the damaged files";
    std::string line;
    int cases = 0;
    while (std::getline(index, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string file = fuzz_dir + "/cases/" + line.substr(0, tab);
        std::string why = line.substr(tab + 1);
        SCOPED_TRACE(file);
        ASSERT_EQ(access(file.c_str(), R_OK), 0);
        const char *got = check_datafile_file(file.c_str());
        EXPECT_STREQ(got, why.c_str());
        cases++;
    }
    EXPECT_GT(cases, 0) << "the index lists no files";
}

// The count of 40 on the real datafile itself: the loader would read an
// object type past the end.
TEST_F(DatafileStructure, RefusesTheRealDatafileClaimingOneObjectMore)
{
    std::ifstream in(ZELBRIK_DATAFILE, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.substr(8, 4), be32(DAT_OBJECT_COUNT));
    bytes.replace(8, 4, be32(DAT_OBJECT_COUNT + 1));
    write_file(in_dir("zelbrik.dat"), bytes);
    EXPECT_STREQ(check_datafile_file(in_dir("zelbrik.dat").c_str()), "object 39 is cut short");
}

TEST_F(DatafileStructure, OpensOnlyRegularFilesAndNeverBlocks)
{
    ASSERT_EQ(mkfifo(in_dir("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(in_dir("directory").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", in_dir("device").c_str()), 0);
    for (const char *name : {"fifo", "directory", "device"}) {
        SCOPED_TRACE(name);
        std::string path = in_dir(name);
        EXPECT_EQ(datafile_exists(path.c_str()), 1) << "something is there";
        const char *why = nullptr;
        within_a_minute("the check of a file that is not regular",
                        [&] { why = check_datafile_file(path.c_str()); });
        EXPECT_STREQ(why, "it is not a regular file");
    }
    EXPECT_EQ(datafile_exists(in_dir("none").c_str()), 0);
    ASSERT_EQ(symlink("none", in_dir("dangling").c_str()), 0);
    EXPECT_EQ(datafile_exists(in_dir("dangling").c_str()), 0) << "a link to nothing is nothing";
}

TEST_F(DatafileStructure, HoldsADatafileToFourMegabytesUnpacked)
{
    const long object = LIMIT - 20;
    write_file(in_dir("limit.dat"), one_object_datafile(object));
    EXPECT_EQ(check_datafile_file(in_dir("limit.dat").c_str()), nullptr);
    write_file(in_dir("over.dat"), one_object_datafile(object + 1));
    EXPECT_STREQ(check_datafile_file(in_dir("over.dat").c_str()), "it is larger than 4 MB");

    // Packed as a whole, 5 MB of zeros take a few hundred KB on disk; only
    // the first 4 MB and a byte of them are unpacked.
    std::string path = in_dir("bomb.dat");
    PACKFILE *f = pack_fopen(path.c_str(), F_WRITE_PACKED);
    ASSERT_NE(f, nullptr);
    std::string head = "ALL." + be32(1) + "DATA" + be32(5 * 1024 * 1024) + be32(5 * 1024 * 1024);
    std::vector<char> zeros(5 * 1024 * 1024, 0);
    pack_fwrite(head.data(), (long)head.size(), f);
    pack_fwrite(zeros.data(), (long)zeros.size(), f);
    pack_fclose(f);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_LT(st.st_size, LIMIT);
    EXPECT_STREQ(check_datafile_file(path.c_str()), "it is larger than 4 MB");
}

// DUMB's full reader plays a song through to measure it; this song never
// ends, so the loader must read modules the quick way.
TEST_F(DatafileStructure, LoadsAModuleWhoseSongNeverEndsAtOnce)
{
    install_mod(4);
    std::string path = fuzz_dir + "/seeds/endless_song.dat";
    DATAFILE *d = nullptr;
    within_a_minute("loading the endless song", [&] { d = load_datafile(path.c_str()); });
    remove_mod();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[DAT_MUSIC].type, DAT_MOD);
    EXPECT_NE(duh_get_it_sigdata((DUH *)d[DAT_MUSIC].dat), nullptr) << "read as a module";
    unload_datafile(d);
}

// ---------------------------------------------------------------- loaded

std::vector<DATAFILE> copy_of_datafile()
{
    std::vector<DATAFILE> copy;
    for (int n = 0; gfx[n].type != DAT_END; n++)
        copy.push_back(gfx[n]);
    copy.push_back(gfx[copy.size()]);
    return copy;
}

TEST(DatafileCheck, AcceptsTheBuiltDatafileAndRefusesShortOrMistypedOnes)
{
    load_test_datafile();
    EXPECT_EQ(check_datafile(gfx), nullptr);

    std::vector<DATAFILE> d = copy_of_datafile();
    d[12].type = DAT_END;
    EXPECT_STREQ(check_datafile(d.data()), "it holds 12 objects, not 39");

    struct Case {
        int object;
        int wrong_type;
        const char *why;
    } cases[] = {
        {DAT_GAME_PALETTE, DAT_BITMAP, "object 0 is not a palette"},
        {DAT_MENU_FONT, DAT_BITMAP, "object 6 is not a font"},
        {SND_TYPING, DAT_DATA, "object 25 is not a sample"},
        {DAT_MUSIC, DAT_DATA, "object 38 is not a music module"},
        {DAT_MENU_MESSAGE + 4, DAT_SAMPLE, "object 37 is not a bitmap"},
    };
    for (const Case &c : cases) {
        d = copy_of_datafile();
        d[c.object].type = c.wrong_type;
        EXPECT_STREQ(check_datafile(d.data()), c.why) << "object " << c.object;
    }
}

TEST(DatafileCheck, RefusesPicturesThatAreNotEightBit)
{
    load_test_datafile();
    std::vector<DATAFILE> d = copy_of_datafile();
    BITMAP *deep = create_bitmap_ex(24, 8, 8);
    d[DAT_BALL].dat = deep;
    EXPECT_STREQ(check_datafile(d.data()), "object 1 is not a bitmap");
    destroy_bitmap(deep);
}

}  // namespace
