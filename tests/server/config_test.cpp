// The server's settings: a file of key = value lines with comments, each
// key within its range; a bad line is refused and named.
#include "config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Returns the path of a new file holding the text; the caller removes the file.
std::string write_file(const std::string &text)
{
    // mkstemp writes the chosen name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/zelbrik-server-conf-XXXXXX";
    int fd = mkstemp(path);
    FILE *f = fdopen(fd, "w");
    std::fputs(text.c_str(), f);
    // Flushes the text, so that the reader finds all of it, and closes fd too, which the stream
    // took over.
    std::fclose(f);
    return path;
}

TEST(ServerConfig, AFileSetsItsKeys)
{
    Server_Config c;
    default_config(&c);
    char why[256] = "";
    // One file mixes the forms a line may have: a comment, a blank line, leading spaces, a comment
    // after a value, and '=' with and without spaces.
    std::string path = write_file("# a comment\n\n  index = 10  # the tenth\nport=0\naddress = 192.0.2.7\n"
                                  "relay_bytes_per_second = 5000000000\n");
    ASSERT_EQ(0, read_config_file(&c, path.c_str(), why, sizeof why)) << why;
    std::remove(path.c_str());
    EXPECT_EQ(10, c.index);
    // 0 is within the range of a port.
    EXPECT_EQ(0, c.port);
    EXPECT_STREQ("192.0.2.7", c.address);
    EXPECT_EQ(5000000000L, c.relay_bytes_per_second) << "beyond an int";
    EXPECT_EQ(2000, c.max_sessions) << "the others keep their defaults";
}

TEST(ServerConfig, BadLinesAreNamed)
{
    // why is a fragment to be found anywhere in the message, so the random file name need not be
    // known.
    const struct {
        const char *line, *why;
    } table[] = {
        {"index = 0", ":2: index: '0' is not a number from 1 to 31"},
        {"index = 32", ":2: index: '32'"},
        {"port = 65536", ":2: port:"},
        {"max_hosts = 10k", ":2: max_hosts: '10k'"},
        {"max_hosts =", ":2: max_hosts: ''"},
        {"address = box.example", ":2: address: 'box.example' is not an IPv4 address"},
        {"colour = red", ":2: no setting is called 'colour'"},
        {"index 3", ":2: no '=' in this line"},
    };
    for (const auto &row : table) {
        Server_Config c;
        default_config(&c);
        char why[256] = "";
        // A good line goes first, so the 2 in the expected text shows that lines are counted.
        std::string path = write_file(std::string("port = 1\n") + row.line + "\n");
        EXPECT_EQ(-1, read_config_file(&c, path.c_str(), why, sizeof why)) << row.line;
        std::remove(path.c_str());
        EXPECT_NE(std::string::npos, std::string(why).find(row.why)) << row.line << ": " << why;
    }
}

}  // namespace
