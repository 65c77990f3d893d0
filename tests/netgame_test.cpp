// The network match's own rules apart from the link: the address to join
// and the handshake's verdict on two hellos.
#include "test_support.h"
#include "netgame.h"

#include "meeting.h"
#include "packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Exactly six code characters, in either case, with no dot or colon, are
// a join code; anything else is an address.
TEST(NetGame, AJoinCodeIsSixCodeCharacters)
{
    const struct {
        const char *text, *code;  // code nullptr: an address
    } cases[] = {
        {"K7QF2M", "K7QF2M"},
        {"k7qf2m", "K7QF2M"},
        {"K7QF2", nullptr},     // five
        {"K7QF2MM", nullptr},   // seven
        {"K7QF0M", nullptr},    // 0 is no code character
        {"K7QF2M:24680", nullptr},
        {"KITCHN.lan", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Net_Setup n;
        ASSERT_EQ(read_join_address(c.text, &n), nullptr);
        EXPECT_STREQ(n.code, c.code ? c.code : "");
        if (!c.code) {
            EXPECT_NE(n.address[0], 0);
        }
    }
    // The code's first character is its server's place in the list.
    EXPECT_EQ(0, code_server_place("2ABCDE"));
    EXPECT_EQ(9, code_server_place("bABCDE"));
    EXPECT_EQ(30, code_server_place("ZABCDE"));
}

TEST(NetGame, AServerListIsHostsWithTheirPorts)
{
    Server_List l;
    ASSERT_EQ(read_server_list(" one.example , 192.0.2.7:5000,three", &l), nullptr);
    ASSERT_EQ(3, l.count);
    EXPECT_STREQ("one.example", l.name[0]);
    EXPECT_EQ(24690, l.port[0]);
    EXPECT_STREQ("192.0.2.7", l.name[1]);
    EXPECT_EQ(5000, l.port[1]);
    ASSERT_EQ(read_server_list("", &l), nullptr);
    EXPECT_EQ(0, l.count);
    std::string many;
    for (int i = 0; i < 32; i++)
        many += "s" + std::to_string(i) + ",";
    many.pop_back();
    EXPECT_NE(read_server_list(many.c_str(), &l), nullptr) << "32 servers";
    for (const char *bad : {"a,", ",a", "a b", "a:", "a:65536", ":5"})
        EXPECT_NE(read_server_list(bad, &l), nullptr) << bad;
}

TEST(NetGame, AJoinAddressIsAHostAndAPort)
{
    struct Case {
        const char *text;
        const char *address;  // nullptr: refused
        int port;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", NET_DEFAULT_PORT},
        {"localhost:5000", "localhost", 5000},
        {"box.lan:65535", "box.lan", 65535},
        {"127.0.0.1:0", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:", nullptr, 0},
        {"127.0.0.1:80x", nullptr, 0},
        {":5000", nullptr, 0},
        {"::1", nullptr, 0},
        {"[::1]:5000", nullptr, 0},
        {"127.0.0.1:24680:1", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Net_Setup n;
        const char *why = read_join_address(c.text, &n);
        if (!c.address) {
            EXPECT_NE(why, nullptr);
            continue;
        }
        ASSERT_EQ(why, nullptr) << why;
        EXPECT_STREQ(n.address, c.address);
        EXPECT_EQ(n.port, c.port);
        EXPECT_EQ(n.host, 0);
    }
}

// IPv6 is refused as such, and only IPv6: a line with two colons that is
// no IPv6 address is told how a host is written.
TEST(NetGame, OnlyAnIPv6AddressIsCalledOne)
{
    const struct {
        const char *text;
        bool ipv6;
    } cases[] = {
        {"::1", true},
        {"[::1]:5000", true},
        {"fe80::1%eth0", true},
        {"2001:db8:0:0:0:0:0:1", true},
        {"::ffff:192.0.2.1", true},
        {"127.0.0.1:24680:1", false},
        {"box:24680:1", false},
        {"1:2:3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Net_Setup n;
        const char *why = read_join_address(c.text, &n);
        ASSERT_NE(why, nullptr);
        EXPECT_EQ(c.ipv6, std::strstr(why, "IPv6") != nullptr) << why;
    }
}

Net_Packet hello(int mode)
{
    Net_Packet p{};
    p.kind = PACKET_HELLO;
    std::strcpy(p.program, "1.0");
    p.simulation = SIMULATION_VERSION;
    p.datafile = 42;
    p.seed = mode ? 1234 : 0;
    p.mode = mode;
    return p;
}

TEST(NetGame, TheHandshakeAgreesOnlyWhenEverythingMatches)
{
    struct Case {
        const char *what;
        std::function<void(Net_Packet *)> change;  // to the guest's hello
        const char *line;                          // the host's; nullptr: they agree
    } cases[] = {
        {"the same game", [](Net_Packet *) {}, nullptr},
        {"another version", [](Net_Packet *p) { std::strcpy(p->program, "1.1"); },
         "Versions differ: 1.1 there, 1.0 here"},
        {"other rules", [](Net_Packet *p) { p->simulation = 9; }, "Rules differ: 9 there, 1 here"},
        {"another datafile", [](Net_Packet *p) { p->datafile++; }, "The two zelbrik.dat files differ"},
        {"two hosts", [](Net_Packet *p) { p->mode = 2; }, "The other game is hosting too"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Net_Packet host = hello(2), guest = hello(0);
        c.change(&guest);
        char line[80];
        const char *at_host = compare_hello(&host, &guest, line, sizeof line);
        std::string host_line = at_host ? at_host : "";
        const char *at_guest = compare_hello(&guest, &host, line, sizeof line);
        if (!c.line) {
            EXPECT_EQ(at_host, nullptr);
            EXPECT_EQ(at_guest, nullptr);
            continue;
        }
        // Both sides see it, each with its own line; each fits the screen.
        ASSERT_NE(at_host, nullptr);
        ASSERT_NE(at_guest, nullptr);
        EXPECT_LE(host_line.size(), 40u);
        EXPECT_LE(std::strlen(at_guest), 40u);
        EXPECT_EQ(host_line, c.line);
    }
    // Two guests: each says the other does not host.
    Net_Packet a = hello(0), b = hello(0);
    char line[80];
    EXPECT_STREQ(compare_hello(&a, &b, line, sizeof line), "The other game is not hosting");
}

}  // namespace
