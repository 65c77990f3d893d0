// A program of the rules alone, which the rules' build check links with
// nothing but the C++ standard library: each replay file named is read
// with plain stdio, decoded and checked, and its name and the line the
// check gives are printed. Returns 1 when a file cannot be read, cannot be
// played or differs from its recording.
#include "replay.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    int failed = 0;
    for (int i = 1; i < argc; i++) {
        const char *slash = std::strrchr(argv[i], '/');
        const char *name = slash ? slash + 1 : argv[i];
        std::FILE *f = std::fopen(argv[i], "rb");
        if (!f) {
            std::printf("%s cannot be opened\n", name);
            failed = 1;
            continue;
        }
        std::vector<unsigned char> bytes;
        unsigned char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);

        static Replay r;
        char line[256];
        const char *why = decode_replay(bytes.data(), bytes.size(), &r);
        if (why) {
            std::snprintf(line, sizeof line, "%s", why);
            failed = 1;
        } else if (check_replay(&r, line, sizeof line) != 0) {
            failed = 1;
        }
        std::printf("%s %s\n", name, line);
    }
    return failed;
}
