// The rendezvous in one process, on a clock of the test's own: the cookie
// round, registering and joining, the relay decision, the relay and its
// limits, and what stays unanswered.
#include "rendezvous.h"

#include "codes.h"
#include "config.h"
#include "relay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Sent {
    Rv_Endpoint to;
    std::vector<unsigned char> bytes;
    int lane;  // the server's port it went from (relay.h)
};
std::vector<Sent> sent;

void capture_on_lane(int lane, const Rv_Endpoint *to, const unsigned char *data, size_t size)
{
    sent.push_back({*to, std::vector<unsigned char>(data, data + size), lane});
}

void capture(const Rv_Endpoint *to, const unsigned char *data, size_t size)
{
    capture_on_lane(0, to, data, size);
}

// A game as the server sees it: its public endpoint, its cookie once it
// has one, and the private endpoint it reports.
struct Side {
    Rv_Endpoint pub;
    uint64_t cookie;
};

class Rendezvous : public ::testing::Test {
protected:
    long now = 1000000;
    Side host = {{0xc6336401, 40001}, 0}, guest = {{0xcb007102, 50002}, 0};

    void SetUp() override
    {
        default_config(&config);
        config.max_relays = 4;
        send_datagram = capture;
        send_on_lane = capture_on_lane;
        for (int k = 0; k < RV_LANES; k++)
            lane_ports[k] = (uint16_t)(24690 + k);
        start_server(now);
        sent.clear();
    }

    void deliver(const Side &from, const std::vector<unsigned char> &b, int lane = 0)
    {
        receive_datagram(b.data(), b.size(), &from.pub, now, lane);
    }

    static std::vector<unsigned char> bytes_of(const Rv_Message &m)
    {
        unsigned char out[RV_MAX_MESSAGE];
        size_t n = rv_encode(&m, out);
        EXPECT_GT(n, 0u);
        return std::vector<unsigned char>(out, out + n);
    }

    // The messages sent to e since the last look.
    std::vector<Rv_Message> to(const Rv_Endpoint &e)
    {
        std::vector<Rv_Message> got;
        std::vector<Sent> rest;
        for (const Sent &s : sent) {
            if (!same_endpoint(&s.to, &e)) {
                rest.push_back(s);
                continue;
            }
            Rv_Message m;
            EXPECT_EQ(0, rv_decode(s.bytes.data(), s.bytes.size(), &m)) << "the server sends only well-formed datagrams";
            got.push_back(m);
        }
        sent = rest;
        return got;
    }

    // Sends m from side, showing its cookie (fetched first if it has none);
    // returns the one answer, or a message of kind 0 for none.
    Rv_Message ask(Side &side, Rv_Message m)
    {
        m.cookie = side.cookie;
        deliver(side, bytes_of(m));
        std::vector<Rv_Message> got = to(side.pub);
        if (got.size() == 1 && got[0].kind == RV_COOKIE) {
            side.cookie = got[0].cookie;
            m.cookie = side.cookie;
            deliver(side, bytes_of(m));
            got = to(side.pub);
        }
        EXPECT_LE(got.size(), 1u);
        return got.empty() ? Rv_Message{} : got[0];
    }

    static Rv_Message request(int kind, int flags = 0)
    {
        Rv_Message m{};
        m.kind = kind;
        m.nonce = 77;
        std::strcpy(m.program, "1.0");
        m.flags = flags;
        m.private_count = 1;
        m.privates[0] = {0xc0a80002, 24680};
        return m;
    }

    Rv_Message join(Side &side, const char *code, int flags = 0)
    {
        Rv_Message m = request(RV_JOIN, flags);
        std::strcpy(m.code, code);
        return ask(side, m);
    }

    Rv_Message status(Side &side, uint32_t session, int state = RV_TRYING)
    {
        Rv_Message m = request(RV_STATUS);
        m.session = session;
        m.state = state;
        return ask(side, m);
    }

    // A host registered and a guest joined: the session's id.
    uint32_t joined(int host_flags = 0, int guest_flags = 0)
    {
        Rv_Message code = ask(host, request(RV_REGISTER, host_flags));
        EXPECT_EQ(RV_CODE, code.kind);
        Rv_Message peer = join(guest, code.code, guest_flags);
        EXPECT_EQ(RV_PEER, peer.kind);
        to(host.pub);
        return peer.session;
    }

    void pass(long ms)
    {
        for (long t = 0; t < ms; t += 50) {
            now += 50;
            tick_server(now);
        }
    }
};

TEST_F(Rendezvous, AnUnverifiedSenderGetsOnlyACookieNoLarger)
{
    for (int kind : {RV_REGISTER, RV_JOIN, RV_KEEP, RV_STATUS, RV_LEAVE}) {
        Rv_Message m = request(kind);
        std::strcpy(m.code, "2BCDEF");
        m.session = 5;
        m.private_count = 0;
        m.cookie = 12345;
        std::vector<unsigned char> b = bytes_of(m);
        deliver(host, b);
        ASSERT_EQ(1u, sent.size()) << (char)kind;
        EXPECT_LE(sent[0].bytes.size(), b.size()) << (char)kind;
        std::vector<Rv_Message> got = to(host.pub);
        EXPECT_EQ(RV_COOKIE, got[0].kind);
        EXPECT_EQ(77u, got[0].nonce);
    }
    EXPECT_EQ(0, host_count) << "nothing was registered for an unverified sender";
    // A cookie is its endpoint's only.
    Rv_Message m = request(RV_REGISTER);
    ask(host, m);
    Side thief = {{host.pub.addr, (uint16_t)(host.pub.port + 1)}, host.cookie};
    m.cookie = host.cookie;
    deliver(thief, bytes_of(m));
    std::vector<Rv_Message> got = to(thief.pub);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(RV_COOKIE, got[0].kind);
}

TEST_F(Rendezvous, RegisterAndJoinGiveEachSideTheOther)
{
    Rv_Message code = ask(host, request(RV_REGISTER));
    ASSERT_EQ(RV_CODE, code.kind);
    EXPECT_EQ(77u, code.nonce);
    EXPECT_EQ(RV_ALPHABET[0], code.code[0]);
    EXPECT_EQ(3600, code.ttl);
    EXPECT_TRUE(same_endpoint(&host.pub, &code.seen)) << "the host learns its public endpoint";
    Rv_Message again = ask(host, request(RV_REGISTER));
    EXPECT_STREQ(code.code, again.code) << "a repeated REGISTER has the same code";

    Rv_Message peer = join(guest, code.code);
    ASSERT_EQ(RV_PEER, peer.kind);
    EXPECT_EQ(RV_ROLE_GUEST, peer.role);
    EXPECT_TRUE(same_endpoint(&host.pub, &peer.seen));
    ASSERT_EQ(1, peer.private_count);
    EXPECT_EQ(0xc0a80002u, peer.privates[0].addr);
    std::vector<Rv_Message> pushed = to(host.pub);
    ASSERT_EQ(1u, pushed.size());
    EXPECT_EQ(RV_PEER, pushed[0].kind);
    EXPECT_EQ(RV_ROLE_HOST, pushed[0].role);
    EXPECT_EQ(peer.session, pushed[0].session);
    EXPECT_TRUE(same_endpoint(&guest.pub, &pushed[0].seen));
    EXPECT_EQ(peer.session, join(guest, code.code).session) << "a repeated JOIN, the same session";

    // The push comes again until the host asks about the session.
    pass(600);
    EXPECT_GE(to(host.pub).size(), 2u);
    EXPECT_EQ(RV_STATE, status(host, peer.session).kind);
    pass(600);
    EXPECT_TRUE(to(host.pub).empty());
}

// A side registers or joins again once its router has mapped its port:
// the other side hears of the mapping, the host even while it punches.
TEST_F(Rendezvous, ARouterMappingMadeLaterReachesTheOtherSide)
{
    const Rv_Endpoint host_map = {0xcb00710b, 24680}, guest_map = {0xcb00710c, 40000};
    Rv_Message code = ask(host, request(RV_REGISTER));
    Rv_Message again = request(RV_REGISTER, RV_FLAG_MAPPED);
    again.privates[again.private_count++] = host_map;
    ASSERT_STREQ(code.code, ask(host, again).code) << "registered again, the same code";

    Rv_Message peer = join(guest, code.code);
    ASSERT_EQ(RV_PEER, peer.kind);
    EXPECT_EQ(RV_FLAG_MAPPED, peer.flags);
    ASSERT_EQ(2, peer.private_count);
    EXPECT_TRUE(same_endpoint(&host_map, &peer.privates[1]));
    to(host.pub);

    Rv_Message more = request(RV_JOIN, RV_FLAG_MAPPED);
    std::strcpy(more.code, code.code);
    more.privates[more.private_count++] = guest_map;
    EXPECT_EQ(peer.session, ask(guest, more).session);
    std::vector<Rv_Message> pushed = to(host.pub);
    ASSERT_EQ(1u, pushed.size()) << "the host hears of the guest's mapping at once";
    EXPECT_EQ(RV_FLAG_MAPPED, pushed[0].flags);
    ASSERT_EQ(2, pushed[0].private_count);
    EXPECT_TRUE(same_endpoint(&guest_map, &pushed[0].privates[1]));
    ask(guest, more);
    EXPECT_TRUE(to(host.pub).empty()) << "the same endpoints again push nothing";
}

TEST_F(Rendezvous, JoinsThatAreRefused)
{
    Rv_Message code = ask(host, request(RV_REGISTER));
    struct Case {
        const char *what, *code, *program;
        int reason;
    } table[] = {
        {"an unknown code", "2BCDEF", "1.0", RV_ERR_UNKNOWN_CODE},
        {"another server's code", "3BCDEF", "1.0", RV_ERR_WRONG_SERVER},
        {"another version", code.code, "0.9", RV_ERR_VERSION},
    };
    for (const Case &c : table) {
        Rv_Message m = request(RV_JOIN);
        std::strcpy(m.code, c.code);
        std::strcpy(m.program, c.program);
        Rv_Message r = ask(guest, m);
        EXPECT_EQ(RV_ERROR, r.kind) << c.what;
        EXPECT_EQ(c.reason, r.reason) << c.what;
    }
    EXPECT_EQ(RV_PEER, join(guest, code.code).kind);
    Side third = {{0x08080808, 1000}, 0};
    Rv_Message busy = join(third, code.code);
    EXPECT_EQ(RV_ERR_BUSY, busy.reason) << "a host takes one guest";
}

TEST_F(Rendezvous, TheRelayDecisionAfterThreeSeconds)
{
    struct Case {
        const char *what;
        int host_flags, guest_flags, max_relays;
        bool connected;
        int state;
    } table[] = {
        {"no side connected", 0, 0, 4, false, RV_RELAYED},
        {"a side connected", 0, 0, 4, true, RV_DIRECT},
        {"the host refuses the relay", RV_FLAG_NO_RELAY, 0, 4, false, RV_NO_RELAY},
        {"the guest refuses the relay", 0, RV_FLAG_NO_RELAY, 4, false, RV_NO_RELAY},
        {"the relay is full", 0, 0, 0, false, RV_RELAY_FULL},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.what);
        SetUp();
        config.max_relays = c.max_relays;
        uint32_t session = joined(c.host_flags, c.guest_flags);
        pass(1000);
        Rv_Message early = status(guest, session, c.connected ? RV_CONNECTED : RV_TRYING);
        EXPECT_EQ(c.connected ? RV_DIRECT : RV_PUNCH, early.state);
        if (!c.connected) {
            EXPECT_GT(early.wait_ms, 1500);
            EXPECT_LE(early.wait_ms, 2000);
        }
        to(host.pub);
        pass(2100);
        // Both are told, and asking again says the same.
        for (Side *side : {&host, &guest}) {
            std::vector<Rv_Message> told;
            for (const Rv_Message &m : to(side->pub))
                if (m.kind == RV_STATE)
                    told.push_back(m);
            if (c.connected) {
                EXPECT_TRUE(told.empty());
            } else {
                ASSERT_EQ(1u, told.size());
                EXPECT_EQ(RV_STATE, told[0].kind);
                EXPECT_EQ(c.state, told[0].state);
            }
            EXPECT_EQ(c.state, status(*side, session).state);
        }
    }
}

TEST_F(Rendezvous, TheRelayPassesDatagramsWithinItsAllowance)
{
    config.session_bytes_per_second = 2000;
    uint32_t session = joined();
    pass(3100);
    to(host.pub);
    to(guest.pub);
    std::vector<unsigned char> datagram(100, 0x80);
    deliver(host, datagram);
    std::vector<Sent> passed = sent;
    sent.clear();
    ASSERT_EQ(1u, passed.size());
    EXPECT_TRUE(same_endpoint(&guest.pub, &passed[0].to));
    EXPECT_EQ(datagram, passed[0].bytes);
    deliver(guest, datagram);
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(same_endpoint(&host.pub, &sent[0].to));
    sent.clear();

    Side stranger = {{0x01020304, 9}, 0};
    deliver(stranger, datagram);
    EXPECT_TRUE(sent.empty()) << "a stranger's datagram goes nowhere";
    // 2000 bytes a second each way: of 40 datagrams of 100 bytes at once,
    // about 19 more pass.
    for (int i = 0; i < 40; i++)
        deliver(host, datagram);
    EXPECT_GE(sent.size(), 18u);
    EXPECT_LE(sent.size(), 20u);
    sent.clear();
    deliver(guest, datagram);
    EXPECT_EQ(1u, sent.size()) << "the other way has its own allowance";
    sent.clear();

    // A relayed match outlives its host's code, then ends once silent.
    for (int i = 0; i < 70; i++) {
        pass(1000);
        deliver(guest, datagram);
        sent.clear();
    }
    EXPECT_EQ(0, host_count) << "the host said nothing to the rendezvous for a minute";
    deliver(host, datagram);
    EXPECT_EQ(1u, sent.size()) << "the relay goes on";
    sent.clear();
    pass(RELAY_SILENCE_MS + 100);
    for (Side *side : {&host, &guest}) {
        std::vector<Rv_Message> told = to(side->pub);
        ASSERT_EQ(1u, told.size());
        EXPECT_EQ(RV_ENDED, told[0].state) << "both are told";
    }
    deliver(host, datagram);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(RV_ERR_UNKNOWN_SESSION, status(host, session).reason);
    EXPECT_EQ(0, session_count);
}

TEST_F(Rendezvous, KeepAndLeave)
{
    Rv_Message code = ask(host, request(RV_REGISTER));
    Rv_Message keep = request(RV_KEEP);
    std::strcpy(keep.code, code.code);
    EXPECT_EQ(RV_CODE, ask(host, keep).kind);
    EXPECT_EQ(RV_ERR_EXPIRED, ask(guest, keep).reason) << "only the host keeps its code";
    Rv_Message leave = request(RV_LEAVE);
    std::strcpy(leave.code, code.code);
    ask(guest, leave);
    EXPECT_EQ(1, host_count) << "only the host drops its code";
    EXPECT_EQ(0, ask(host, leave).kind) << "a LEAVE has no answer";
    EXPECT_EQ(0, host_count);
    EXPECT_EQ(RV_ERR_EXPIRED, ask(host, keep).reason);
    EXPECT_EQ(RV_ERR_UNKNOWN_CODE, join(guest, code.code).reason);
}

// Watchers by code: each is introduced to the host, waiting or playing,
// as a guest is, but takes no guest's place; eight at a time; relayed at a
// watcher's allowance when punching fails.
TEST_F(Rendezvous, WatchersMeetTheHostBesideItsMatch)
{
    uint32_t match = joined();
    Rv_Message keep = request(RV_KEEP);
    std::strcpy(keep.code, hosts[(size_t)find_host_at(&host.pub)].code);
    keep.state = RV_PLAYING;
    ask(host, keep);
    std::vector<Side> watchers;
    for (int i = 0; i < RV_MAX_WATCHERS + 1; i++)
        watchers.push_back({{0x0a0b0c00u + (uint32_t)i, 6000}, 0});
    Rv_Message peer = join(watchers[0], keep.code, RV_FLAG_WATCH);
    ASSERT_EQ(RV_PEER, peer.kind) << "a host already playing takes a watcher";
    EXPECT_EQ(RV_ROLE_GUEST, peer.role);
    EXPECT_TRUE(same_endpoint(&host.pub, &peer.seen));
    EXPECT_NE(match, peer.session);
    std::vector<Rv_Message> pushed = to(host.pub);
    ASSERT_EQ(1u, pushed.size());
    EXPECT_EQ(RV_ROLE_HOST, pushed[0].role);
    EXPECT_EQ(RV_FLAG_WATCH, pushed[0].flags) << "the host learns it is a watcher";
    EXPECT_TRUE(same_endpoint(&watchers[0].pub, &pushed[0].seen));
    EXPECT_EQ(peer.session, join(watchers[0], keep.code, RV_FLAG_WATCH).session) << "again, the same session";
    for (int i = 1; i < RV_MAX_WATCHERS; i++)
        EXPECT_EQ(RV_PEER, join(watchers[(size_t)i], keep.code, RV_FLAG_WATCH).kind) << i;
    EXPECT_EQ(RV_ERR_WATCHERS, join(watchers[RV_MAX_WATCHERS], keep.code, RV_FLAG_WATCH).reason);
    Side second = {{0x08080808, 1000}, 0};
    EXPECT_EQ(RV_ERR_BUSY, join(second, keep.code).reason) << "a second guest is still refused";

    // The match went direct; the first watcher's punching failed: relayed,
    // at most about 1 KB a second each way.
    status(guest, match, RV_CONNECTED);
    pass(3100);
    sent.clear();
    EXPECT_EQ(RV_RELAYED, status(watchers[0], peer.session).state);
    std::vector<unsigned char> datagram(100, 0x80);
    for (int i = 0; i < 20; i++)
        deliver(host, datagram);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(same_endpoint(&watchers[0].pub, &sent[0].to));
    EXPECT_LE(sent.size() * datagram.size(), (size_t)WATCHER_BYTES_PER_SECOND);
    sent.clear();
    deliver(watchers[0], datagram);
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(same_endpoint(&host.pub, &sent[0].to));
    sent.clear();

    // Ended watchers' places come back.
    Rv_Message leave = request(RV_LEAVE);
    leave.session = peer.session;
    ask(watchers[0], leave);
    pass(DECIDED_KEEP_MS + 100);
    EXPECT_EQ(RV_PEER, join(watchers[RV_MAX_WATCHERS], keep.code, RV_FLAG_WATCH).kind);
}

// A host's one endpoint relayed to several peers at once: a watcher that
// came first, then the guest of the still waiting host, then another
// watcher. The first keeps the rendezvous port (lane 0, as every relay
// before lanes); each later one is told a lane's port of its own, which
// the host opens with a STATUS there from whatever endpoint its router
// gives it, and the host's datagrams reach the peer of the port they came to.
TEST_F(Rendezvous, AHostIsRelayedToItsGuestAndWatchersAtOnce)
{
    Rv_Message code = ask(host, request(RV_REGISTER));
    Side watcher = {{0x0a0b0c01, 6000}, 0}, second = {{0x0a0b0c02, 6000}, 0};
    uint32_t watching = join(watcher, code.code, RV_FLAG_WATCH).session;
    pass(3100);
    sent.clear();
    Rv_Message told = status(host, watching);
    EXPECT_EQ(RV_RELAYED, told.state);
    EXPECT_EQ(0, told.wait_ms) << "the first relayed session keeps the rendezvous port";

    uint32_t match = join(guest, code.code).session;
    ASSERT_NE(0u, match);
    uint32_t watching2 = join(second, code.code, RV_FLAG_WATCH).session;
    ASSERT_NE(0u, watching2);
    pass(3100);
    sent.clear();
    Rv_Message host_told = status(host, match), second_told = status(host, watching2);
    ASSERT_EQ(RV_RELAYED, host_told.state) << "the guest is relayed beside the relayed watcher";
    ASSERT_EQ(RV_RELAYED, second_told.state);
    EXPECT_EQ(lane_ports[1], host_told.wait_ms) << "the host is told the guest's lane";
    EXPECT_EQ(lane_ports[2], second_told.wait_ms);
    EXPECT_EQ(0, status(guest, match).wait_ms) << "the guest sends to the rendezvous port";

    std::vector<unsigned char> datagram(60, 0x80);
    deliver(guest, datagram);
    EXPECT_TRUE(sent.empty()) << "nothing reaches the host before it opened the lane";
    // The host's router maps its endpoint towards each lane apart (a
    // symmetric router), and only the host's address and the session's
    // id open a lane.
    Side host_at_1 = {{host.pub.addr, 41111}, 0}, host_at_2 = {{host.pub.addr, 42222}, 0};
    Side thief = {{0x01020304, 41111}, 0};
    struct Case {
        const char *what;
        Side *from;
        uint32_t session;
        int lane;
        bool opens;
    } table[] = {
        {"another address", &thief, match, 1, false},
        {"another session's lane", &host_at_1, watching2, 1, false},
        {"the rendezvous port's session", &host_at_1, watching, 1, false},
        {"the guest's lane", &host_at_1, match, 1, true},
        {"the same again", &host_at_1, match, 1, true},
        {"the second watcher's lane", &host_at_2, watching2, 2, true},
        {"an opened lane from elsewhere", &host_at_2, match, 1, false},
    };
    for (const Case &c : table) {
        Rv_Message m = request(RV_STATUS);
        m.session = c.session;
        std::vector<unsigned char> b = bytes_of(m);
        deliver(*c.from, b, c.lane);
        std::vector<Sent> got = sent;
        sent.clear();
        if (!c.opens) {
            EXPECT_TRUE(got.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(1u, got.size()) << c.what;
        EXPECT_EQ(c.lane, got[0].lane) << c.what;
        EXPECT_TRUE(same_endpoint(&c.from->pub, &got[0].to)) << c.what;
        EXPECT_LE(got[0].bytes.size(), b.size()) << c.what << ": no larger than the STATUS";
    }

    // Each peer's datagrams to the host go out on its lane, and the host's
    // come back to the peer of the port they came to.
    struct Path {
        const char *what;
        Side *from;
        int lane;
        Side *to;
        int out_lane;
    } paths[] = {
        {"the guest's", &guest, 0, &host_at_1, 1},
        {"the first watcher's", &watcher, 0, &host, 0},
        {"the second watcher's", &second, 0, &host_at_2, 2},
        {"the host's to the guest", &host_at_1, 1, &guest, 0},
        {"the host's to the first watcher", &host, 0, &watcher, 0},
        {"the host's to the second watcher", &host_at_2, 2, &second, 0},
    };
    for (const Path &p : paths) {
        deliver(*p.from, datagram, p.lane);
        ASSERT_EQ(1u, sent.size()) << p.what;
        EXPECT_TRUE(same_endpoint(&p.to->pub, &sent[0].to)) << p.what;
        EXPECT_EQ(p.out_lane, sent[0].lane) << p.what;
        EXPECT_EQ(datagram, sent[0].bytes) << p.what;
        sent.clear();
    }
    deliver(host, datagram, 1);
    EXPECT_TRUE(sent.empty()) << "the lane knows the host only where it opened it";

    // The guest's session ends: its lane is free for the next one.
    Rv_Message leave = request(RV_LEAVE);
    leave.session = match;
    ask(guest, leave);
    deliver(host_at_1, datagram, 1);
    EXPECT_TRUE(sent.empty());
    Side third = {{0x0a0b0c03, 6000}, 0};
    uint32_t watching3 = join(third, code.code, RV_FLAG_WATCH).session;
    pass(3100);
    sent.clear();
    EXPECT_EQ(lane_ports[1], status(host, watching3).wait_ms);
}

// A game started again at the endpoint of one killed mid-match: its first
// REGISTER replaces the old entry, which would stay busy until it lapsed.
// The same game registering again keeps its code.
TEST_F(Rendezvous, ANewGameAtAnEndpointReplacesTheOld)
{
    joined();
    Rv_Message old_code = ask(host, request(RV_REGISTER));
    Rv_Message again = request(RV_REGISTER, RV_FLAG_AGAIN);
    again.nonce = 78;
    EXPECT_STREQ(old_code.code, ask(host, again).code) << "the same game, flagged so";
    Rv_Message old_game = request(RV_REGISTER);
    old_game.version = 1;
    old_game.nonce = 79;
    EXPECT_STREQ(old_code.code, ask(host, old_game).code) << "version 1 always registers again";
    Side second = {{0x08080808, 1000}, 0};
    EXPECT_EQ(RV_ERR_BUSY, join(second, old_code.code).reason);

    Rv_Message fresh = request(RV_REGISTER);
    fresh.nonce = 80;
    Rv_Message code = ask(host, fresh);
    ASSERT_EQ(RV_CODE, code.kind);
    EXPECT_STRNE(old_code.code, code.code);
    EXPECT_EQ(1, host_count);
    EXPECT_EQ(0, session_count) << "the old match's session went with it";
    EXPECT_EQ(RV_ERR_UNKNOWN_CODE, join(second, old_code.code).reason);
    EXPECT_EQ(RV_PEER, join(second, code.code).kind) << "the new game takes a guest at once";
}

TEST_F(Rendezvous, AllowancesOfAnAddress)
{
    // Guessing: ten failed joins a minute, then silence even for a right code.
    Rv_Message code = ask(host, request(RV_REGISTER));
    Side guesser = {{0x05060708, 1}, 0};
    for (int i = 0; i < config.failed_joins_per_minute; i++)
        EXPECT_EQ(RV_ERR_UNKNOWN_CODE, join(guesser, "2ZZZZZ").reason);
    EXPECT_EQ(0, join(guesser, code.code).kind);
    EXPECT_EQ(RV_PEER, join(guest, code.code).kind) << "another address is not held back";

    // Flooding: past the burst, nothing is answered.
    Side flooder = {{0x09090909, 1}, 0};
    Rv_Message m = request(RV_REGISTER);
    std::vector<unsigned char> b = bytes_of(m);
    for (int i = 0; i < 1000; i++)
        deliver(flooder, b);
    EXPECT_EQ((size_t)config.request_burst, to(flooder.pub).size());
    now += 1000;
    deliver(flooder, b);
    EXPECT_EQ(1u, to(flooder.pub).size()) << "the allowance comes back with time";
}

}  // namespace
