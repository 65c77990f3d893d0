// The code table: codes are this server's and random, found by code and
// by endpoint, bounded in number overall and per address, and gone after
// an hour or a minute of silence.
#include "codes.h"

#include "config.h"
#include "limits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The braces zero whatever is not set here, so the message offers no private endpoints and carries
// nonce and cookie 0.
Rv_Message registration(void)
{
    Rv_Message m{};
    m.kind = RV_REGISTER;
    std::strcpy(m.program, "1.0");
    return m;
}

class Codes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults come first, as they would overwrite the two settings the tests depend on.
        default_config(&config);
        config.index = 3;
        config.max_hosts_per_address = 4;
        start_limits();
        start_hosts(1000);
    }
    Rv_Message m = registration();
};

TEST_F(Codes, EachCodeIsThisServersAndItsOwn)
{
    std::set<std::string> seen;
    std::vector<int> count_at(RV_ALPHABET_SIZE);
    for (uint32_t i = 0; i < 1000; i++) {
        Rv_Endpoint e = {0x0a000000u + i, 24680};
        int slot = add_host(&m, &e, 0);
        ASSERT_GE(slot, 0);
        const char *code = hosts[(size_t)slot].code;
        ASSERT_EQ((size_t)RV_CODE_SIZE, std::strlen(code));
        EXPECT_EQ(RV_ALPHABET[2], code[0]) << "the third server's codes start with its character";
        for (int j = 1; j < RV_CODE_SIZE; j++) {
            ASSERT_TRUE(rv_code_char(code[j])) << code;
            // The character's place in the alphabet is its counter. The loop starts at 1 because
            // the first character is fixed by the server's index and would skew the counts.
            count_at[(size_t)(std::strchr(RV_ALPHABET, code[j]) - RV_ALPHABET)]++;
        }
        EXPECT_TRUE(seen.insert(code).second) << "twice: " << code;
        EXPECT_EQ(slot, find_host(code));
        EXPECT_EQ(slot, find_host_at(&e));
    }
    // 5000 characters over 31: each about 161 times; a fixed or skewed
    // source stands far outside these bounds.
    for (int n : count_at) {
        EXPECT_GT(n, 100);
        EXPECT_LT(n, 230);
    }
    Rv_Endpoint one_more = {0x0b000001, 1};
    EXPECT_EQ(-1, add_host(&m, &one_more, 0)) << "the table is full";
}

TEST_F(Codes, AnAddressHasItsShareOnly)
{
    std::vector<int> slots;
    for (uint16_t port = 1; port <= 4; port++) {
        Rv_Endpoint e = {0xc0000201, port};
        slots.push_back(add_host(&m, &e, 0));
        ASSERT_GE(slots.back(), 0);
    }
    // Both use port 5 and differ in the address alone, so the two results below show what the
    // limit goes by.
    Rv_Endpoint fifth = {0xc0000201, 5}, other = {0xc0000202, 5};
    EXPECT_EQ(-1, add_host(&m, &fifth, 0));
    EXPECT_GE(add_host(&m, &other, 0), 0);
    drop_host(slots[0]);
    EXPECT_GE(add_host(&m, &fifth, 0), 0) << "a host gone gives its place back";
}

// note_gone is handed nothing but a slot, so the list it fills lives outside the test, which
// clears it before use.
std::vector<int> dropped;
void note_gone(int slot)
{
    dropped.push_back(slot);
}

TEST_F(Codes, ACodeLivesAnHourAndAHostAMinuteOfSilence)
{
    Rv_Endpoint talker = {0x0a000001, 1}, silent = {0x0a000002, 1};
    int t = add_host(&m, &talker, 0), s = add_host(&m, &silent, 0);
    std::string talker_code = hosts[(size_t)t].code;
    EXPECT_EQ(3600, code_ttl(&hosts[(size_t)t], 0));
    dropped.clear();
    long now = 0;
    // The loop leaves now one second short of the hour, at 3599000 ms, which is why code_ttl then
    // gives 1.
    for (; now < CODE_LIFETIME_MS - 1000; now += 1000) {
        // Set before expire_hosts runs, so the talker has been silent for 0 ms at each check,
        // while the other host's time stays as add_host left it.
        hosts[(size_t)t].heard_ms = now;
        expire_hosts(now, note_gone);
        if (now == HOST_SILENCE_MS - 1000) {
            EXPECT_TRUE(dropped.empty()) << "silent for less than a minute";
        }
    }
    EXPECT_EQ(std::vector<int>{s}, dropped) << "only the silent one went, after its minute";
    EXPECT_EQ(-1, find_host_at(&silent));
    EXPECT_EQ(t, find_host(talker_code.c_str()));
    EXPECT_EQ(1, code_ttl(&hosts[(size_t)t], now));
    // Heard at this very moment, so age is the one reason left to drop it.
    hosts[(size_t)t].heard_ms = CODE_LIFETIME_MS;
    expire_hosts(CODE_LIFETIME_MS, note_gone);
    EXPECT_EQ(-1, find_host(talker_code.c_str())) << "an hour old, though it still talks";
    EXPECT_EQ(0, host_count);
}

}  // namespace
