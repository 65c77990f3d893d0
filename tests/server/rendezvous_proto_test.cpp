// The rendezvous datagrams: each kind comes back as it was sent; every
// datagram cut, padded, or with a field out of its limits is refused; the
// mark is one ENet drops; no request is smaller than a COOKIE.
#include "rendezvous_proto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// An empty result means that rv_encode refused the message: it returns 0 then, and tests of what
// must not be sent look for just that.
Bytes bytes_of(const Rv_Message &m)
{
    unsigned char out[RV_MAX_MESSAGE];
    size_t n = rv_encode(&m, out);
    return Bytes(out, out + n);
}

// A message with every field set to a value that its kind accepts, so that a test can change one
// field and know that a refusal comes from that change. The version stays 0, which rv_encode
// writes as one that carries the newer flags.
Rv_Message base(int kind)
{
    // Zeroed first, so that the bytes after the end of program are 0: the decoder refuses text
    // there, and same_message compares the whole array.
    Rv_Message m{};
    m.kind = kind;
    // The bytes of nonce, cookie and session are all different, so one lost, repeated or misplaced
    // on the way changes the value.
    m.nonce = 0x01020304;
    m.cookie = 0x1122334455667788ull;
    std::strcpy(m.program, "1.0");
    std::strcpy(m.code, "K7QF2M");
    m.session = 0xdeadbeef;
    m.seen = {0xc6336407, 40000};
    m.private_count = 2;
    m.privates[0] = {0xc0a80105, 24680};
    m.privates[1] = {0x0a000002, 24680};
    m.ttl = 3599;
    m.wait_ms = 1234;
    m.reason = RV_ERR_VERSION;
    m.role = RV_ROLE_GUEST;
    m.flags = RV_FLAG_NO_RELAY;
    m.state = 1;
    return m;
}

// One of each kind, filled as far as the kind goes.
std::vector<Rv_Message> one_of_each(void)
{
    std::vector<Rv_Message> all;
    // A new kind has to be added to this list and to the switch below by hand, or the round trip
    // does not cover it.
    for (int kind : {RV_REGISTER, RV_JOIN, RV_KEEP, RV_STATUS, RV_LEAVE, RV_COOKIE, RV_CODE, RV_PEER,
                     RV_STATE, RV_ERROR}) {
        Rv_Message m = base(kind);
        Rv_Message want{};
        // Only the fields of the kind travel.
        want.kind = kind;
        want.nonce = m.nonce;
        switch (kind) {
        case RV_JOIN:
            std::memcpy(want.code, m.code, sizeof want.code);
            // fall through
        case RV_REGISTER:
            std::memcpy(want.program, m.program, sizeof want.program);
            want.flags = m.flags;
            want.private_count = m.private_count;
            std::memcpy(want.privates, m.privates, sizeof want.privates);
            break;
        case RV_KEEP:
            std::memcpy(want.code, m.code, sizeof want.code);
            want.state = m.state;
            break;
        case RV_STATUS:
            want.session = m.session;
            want.state = m.state;
            break;
        case RV_LEAVE:
            std::memcpy(want.code, m.code, sizeof want.code);
            want.session = m.session;
            break;
        case RV_CODE:
            std::memcpy(want.code, m.code, sizeof want.code);
            want.ttl = m.ttl;
            want.seen = m.seen;
            break;
        case RV_PEER:
            want.session = m.session;
            want.role = m.role;
            want.flags = m.flags;
            want.seen = m.seen;
            want.private_count = m.private_count;
            std::memcpy(want.privates, m.privates, sizeof want.privates);
            break;
        case RV_STATE:
            want.session = m.session;
            want.state = m.state;
            want.wait_ms = m.wait_ms;
            break;
        case RV_ERROR:
            // The program travels here because base gives RV_ERR_VERSION as the reason; with
            // another reason it would come back empty.
            want.reason = m.reason;
            std::memcpy(want.program, m.program, sizeof want.program);
            break;
        }
        // The answers of the server, other than COOKIE itself, carry no cookie, so there it must
        // come back as 0.
        if (rv_is_request(kind) || kind == RV_COOKIE)
            want.cookie = m.cookie;
        all.push_back(want);
    }
    return all;
}

bool same_endpoint(const Rv_Endpoint &a, const Rv_Endpoint &b)
{
    return a.addr == b.addr && a.port == b.port;
}

// Field by field: the records have padding.
bool same_message(const Rv_Message &a, const Rv_Message &b)
{
    // The version is not compared: the messages of one_of_each hold 0 there. The version 1 test
    // looks at it instead.
    bool same = a.kind == b.kind && a.nonce == b.nonce && a.cookie == b.cookie &&
                std::memcmp(a.program, b.program, sizeof a.program) == 0 && a.flags == b.flags &&
                std::strcmp(a.code, b.code) == 0 && a.private_count == b.private_count &&
                same_endpoint(a.seen, b.seen) && a.state == b.state && a.session == b.session &&
                a.role == b.role && a.ttl == b.ttl && a.wait_ms == b.wait_ms && a.reason == b.reason;
    // The slots past private_count count too: with two endpoints sent, the others must come back
    // as zeros.
    for (int i = 0; i < RV_MAX_PRIVATE; i++)
        same = same && same_endpoint(a.privates[i], b.privates[i]);
    return same;
}

TEST(RendezvousProto, EachKindComesBackAsSent)
{
    for (const Rv_Message &m : one_of_each()) {
        SCOPED_TRACE(std::string(1, (char)m.kind));
        Bytes b = bytes_of(m);
        ASSERT_GT(b.size(), 0u);
        ASSERT_LE(b.size(), (size_t)RV_MAX_MESSAGE);
        // Not cleared here, so the decoder itself has to set the fields that the kind does not
        // carry.
        Rv_Message back;
        ASSERT_EQ(0, rv_decode(b.data(), b.size(), &back));
        EXPECT_TRUE(same_message(m, back));
        // Cut anywhere, or with a byte more, it is nothing.
        for (size_t n = 0; n < b.size(); n++)
            EXPECT_NE(0, rv_decode(b.data(), n, &back)) << "cut to " << n;
        // The extra byte is a 0, which could pass for padding: the length has to match exactly.
        Bytes longer = b;
        longer.push_back(0);
        EXPECT_NE(0, rv_decode(longer.data(), longer.size(), &back));
    }
}

TEST(RendezvousProto, VariablePartsHoldTheirCounts)
{
    for (int kind : {RV_REGISTER, RV_JOIN, RV_PEER})
        for (int count = 0; count <= RV_MAX_PRIVATE; count++) {
            Rv_Message m = base(kind), back;
            // With a count of 0 or 1, base's own endpoints are still in the array, but those past
            // the count must not travel.
            m.private_count = count;
            for (int i = 0; i < count; i++)
                m.privates[i] = {0x0a000001u + (uint32_t)i, (uint16_t)(1000 + i)};
            Bytes b = bytes_of(m);
            ASSERT_EQ(0, rv_decode(b.data(), b.size(), &back)) << (char)kind << count;
            EXPECT_EQ(count, back.private_count);
            // Only the last endpoint is checked, as a wrong step between entries shows most there:
            // with a count of 2 its port is 1001. A count of 0 has no last entry.
            if (count) {
                EXPECT_EQ(m.privates[count - 1].port, back.privates[count - 1].port);
            }
        }
    Rv_Message e = base(RV_ERROR), back;
    e.reason = RV_ERR_BUSY;
    Bytes b = bytes_of(e);
    ASSERT_EQ(0, rv_decode(b.data(), b.size(), &back));
    EXPECT_EQ(0, back.program[0]) << "only a version error names a version";
}

// Offsets from the start of each kind's bytes (5 bytes of head, 4 of nonce,
// 8 of cookie in a request); len bytes from there are set to value.
struct Corruption {
    const char *what;
    int kind;
    // The body starts at 17 in a request (5 + 4 + 8) and at 9 in an answer (5 + 4). In a REGISTER
    // the 16 bytes of program are at 17 to 32, the flags at 33, the count at 34 and the endpoints,
    // 6 bytes each, from 35. A JOIN has its code at 34 instead. When the layout changes, the table
    // must follow.
    size_t at, len;
    unsigned char value;
};

TEST(RendezvousProto, FieldsOutOfRangeAreRefused)
{
    const Corruption table[] = {
        {"another mark", RV_STATUS, 0, 1, 'Y'},
        {"a later protocol version", RV_STATUS, 3, 1, RV_VERSION + 1},
        {"a protocol version before the first", RV_STATUS, 3, 1, RV_OLDEST_VERSION - 1},
        {"a server's kind sent as a request", RV_STATUS, 4, 1, RV_COOKIE},
        {"no such kind", RV_STATUS, 4, 1, 'x'},
        {"a session of 0", RV_STATUS, 17, 4, 0},
        {"a status beyond connected", RV_STATUS, 21, 1, 2},
        {"an unprintable version", RV_REGISTER, 17, 1, 0x07},
        {"an empty version", RV_REGISTER, 17, 16, 0},
        {"a version without its end", RV_REGISTER, 17, 16, 'x'},
        {"text after a version's end", RV_REGISTER, 17 + 5, 1, 'x'},
        {"an unknown flag", RV_REGISTER, 33, 1, RV_FLAGS + 1},
        {"more private endpoints than allowed", RV_REGISTER, 34, 1, RV_MAX_PRIVATE + 1},
        {"fewer private endpoints than held", RV_REGISTER, 34, 1, 1},
        {"a private endpoint of address 0", RV_REGISTER, 35, 4, 0},
        {"a private endpoint on port 0", RV_REGISTER, 35 + 4, 2, 0},
        {"a code with a look-alike", RV_JOIN, 34, 1, 'O'},
        {"a code with a small letter", RV_JOIN, 35, 1, 'k'},
        {"a code with a one", RV_KEEP, 17, 1, '1'},
        {"a host state beyond playing", RV_KEEP, 23, 1, 2},
        {"a half-written code to leave", RV_LEAVE, 17, 1, 0},
        {"a seen endpoint of address 0", RV_CODE, 17, 4, 0},
        {"a seen endpoint on port 0", RV_CODE, 21, 2, 0},
        {"a role beyond guest", RV_PEER, 13, 1, 2},
        {"an unknown flag of the other side", RV_PEER, 14, 1, RV_FLAGS + 1},
        {"a state beyond ended", RV_STATE, 13, 1, RV_LAST_STATE + 1},
        {"no reason", RV_ERROR, 9, 1, 0},
        {"a reason beyond the last", RV_ERROR, 9, 1, RV_LAST_REASON + 1},
    };
    for (const Corruption &c : table) {
        SCOPED_TRACE(c.what);
        Rv_Message m = base(c.kind), back;
        Bytes b = bytes_of(m);
        // Keeps the memset below inside the buffer if a kind gets shorter.
        ASSERT_GE(b.size(), c.at + c.len);
        ASSERT_EQ(0, rv_decode(b.data(), b.size(), &back)) << "the uncorrupted bytes decode";
        // One change can break a rule elsewhere: a count of 1 over two endpoints leaves 6 bytes
        // unread, and those make the datagram too long.
        std::memset(b.data() + c.at, c.value, c.len);
        EXPECT_NE(0, rv_decode(b.data(), b.size(), &back));
    }
    Rv_Message neither = base(RV_LEAVE);
    // For the encoder a code that starts with 0 is no code. On the wire, the same 0 with the other
    // characters left behind it is refused, as the table has it.
    neither.code[0] = 0;
    neither.session = 0;
    EXPECT_EQ(0u, bytes_of(neither).size()) << "a LEAVE of nothing is not sent";
    Rv_Message bad_code = base(RV_JOIN);
    std::strcpy(bad_code.code, "K7QF2");
    EXPECT_EQ(0u, bytes_of(bad_code).size()) << "a short code is not sent";
}

// Version 1 is still read, and answered in its own bytes, which know
// neither the watcher nor the same-game flag.
TEST(RendezvousProto, VersionOneStillReadWithoutTheNewFlags)
{
    for (int kind : {RV_REGISTER, RV_JOIN, RV_PEER, RV_COOKIE, RV_ERROR}) {
        SCOPED_TRACE((char)kind);
        Rv_Message m = base(kind), back;
        m.version = 1;
        Bytes b = bytes_of(m);
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(1, b[3]);
        ASSERT_EQ(0, rv_decode(b.data(), b.size(), &back));
        EXPECT_EQ(1, back.version);
        // Encoding the decoded message again gives the same bytes only if the decoder kept the
        // version in it.
        EXPECT_EQ(b, bytes_of(back));
    }
    for (int flag : {RV_FLAG_AGAIN, RV_FLAG_WATCH}) {
        Rv_Message m = base(RV_JOIN), back;
        m.flags = flag;
        Bytes b = bytes_of(m);
        ASSERT_EQ(0, rv_decode(b.data(), b.size(), &back)) << "version 2 knows flag " << flag;
        EXPECT_EQ(flag, back.flags);
        // Only the version byte changes. Version 1 as such decodes, as the loop above shows, so
        // the flag is what gets refused.
        b[3] = 1;
        EXPECT_NE(0, rv_decode(b.data(), b.size(), &back)) << "version 1 knows no flag " << flag;
        m.version = 1;
        // The whole message is refused; the flag is not quietly dropped.
        EXPECT_TRUE(bytes_of(m).empty()) << "nor sends it";
    }
}

TEST(RendezvousProto, NoRequestIsSmallerThanACookie)
{
    Rv_Message cookie = base(RV_COOKIE);
    EXPECT_EQ((size_t)RV_COOKIE_SIZE, bytes_of(cookie).size());
    for (int kind : {RV_REGISTER, RV_JOIN, RV_KEEP, RV_STATUS, RV_LEAVE}) {
        Rv_Message m = base(kind);
        // The shortest form of a REGISTER or JOIN; the other kinds here have no endpoints.
        m.private_count = 0;
        EXPECT_GE(bytes_of(m).size(), (size_t)RV_MIN_REQUEST) << (char)kind;
    }
    // Closes the chain: a COOKIE is at most RV_MIN_REQUEST bytes and each request at least that,
    // so answering with a COOKIE never sends more than came in.
    EXPECT_LE((size_t)RV_COOKIE_SIZE, (size_t)RV_MIN_REQUEST);
}

TEST(RendezvousProto, TheMarkIsADatagramEnetDrops)
{
    // ENet's header: a big-endian word of flags, session and peer number.
    unsigned word = (unsigned)RV_MARK[0] << 8 | RV_MARK[1];
    // Either this flag or the peer number below is enough for ENet to drop the datagram, where no
    // intercept takes it first.
    EXPECT_TRUE(word & 0x4000) << "the compressed flag: a game sets no compressor";
    EXPECT_GE(word & 0x0fff, 2048u) << "a peer number beyond any game's peers";
    // 0x0fff is the number ENet accepts from a sender that has no peer yet, so it would pass the
    // check against the peer count.
    EXPECT_NE(0x0fffu, word & 0x0fff) << "not the number of a connect";
}

TEST(RendezvousProto, TheAlphabetHasNoLookAlikes)
{
    EXPECT_EQ((size_t)RV_ALPHABET_SIZE, std::strlen(RV_ALPHABET));
    for (char c : std::string("01ILO")) {
        // The check and the alphabet are tested apart, as a character could be missing from one
        // and not from the other.
        EXPECT_FALSE(rv_code_char(c)) << c;
        EXPECT_EQ(nullptr, std::strchr(RV_ALPHABET, c)) << c;
    }
    // strchr finds the first place of a character, so one that stood at 3 and again at 9 would
    // fail at 9.
    for (int i = 0; i < RV_ALPHABET_SIZE; i++)
        EXPECT_EQ(std::strchr(RV_ALPHABET, RV_ALPHABET[i]), RV_ALPHABET + i) << "twice: " << RV_ALPHABET[i];
    // strchr also finds the 0 that ends a string, so a check built on it alone would take 0 for a
    // code character.
    EXPECT_FALSE(rv_code_char(0));
}

}  // namespace
