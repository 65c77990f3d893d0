// Registered hosts and their codes. A code's five random characters give
// 31^5 (28 million) codes a server; with the failed-join allowance of an
// address (10 a minute), one address finds one of 1000 waiting hosts about
// once in two days, and a code lives an hour.
#include "codes.h"

#include "config.h"
#include "limits.h"

#include <cstring>
#include <unordered_map>

// Hosts sit in a vector whose length start_hosts sets, and their indexes are the slots handed to
// callers. Beside it stand a stack of free slots and maps from code to slot, from public endpoint
// to slot and from address to its number of hosts. add_host and drop_host change all of these
// together. The maps are keyed by a host's code and pub, so neither may change while the host is
// in the table.
std::vector<Host> hosts;
int host_count;
static std::vector<int> free_slots;
static std::unordered_map<uint64_t, int> by_code;
static std::unordered_map<uint64_t, int> by_endpoint;
static std::unordered_map<uint32_t, int> per_address;

bool same_endpoint(const Rv_Endpoint *a, const Rv_Endpoint *b)
{
    return a->addr == b->addr && a->port == b->port;
}

uint64_t endpoint_key(const Rv_Endpoint *e)
{
    return (uint64_t)e->addr << 16 | e->port;
}

static uint64_t code_key(const char *code)
{
    // Reads exactly RV_CODE_SIZE bytes without looking for a terminator, so the caller must supply
    // that many. Six characters take 48 of the 64 bits, and no two codes share a key.
    uint64_t k = 0;
    for (int i = 0; i < RV_CODE_SIZE; i++)
        k = k << 8 | (unsigned char)code[i];
    return k;
}

void start_hosts(int max)
{
    hosts.assign((size_t)max, Host{});
    free_slots.clear();
    // Pushed from the highest down, so that slot 0 is the first taken; later the slot freed last
    // is reused first.
    for (int i = max - 1; i >= 0; i--)
        free_slots.push_back(i);
    host_count = 0;
    by_code.clear();
    by_endpoint.clear();
    per_address.clear();
    by_code.reserve((size_t)max);
    by_endpoint.reserve((size_t)max);
}

char code_start(int index)
{
    return RV_ALPHABET[(index - 1) % RV_ALPHABET_SIZE];
}

// Five characters, each from a byte below 248 (8 x 31), so that every
// character is as likely as every other.
static void make_code(char *code)
{
    code[0] = code_start(config.index);
    int n = 1;
    while (n < RV_CODE_SIZE) {
        unsigned char bytes[16];
        fill_random(bytes, sizeof bytes);
        // Bytes from 248 up are skipped: 250 % 31 is 2, which would favour the alphabet's first
        // eight characters.
        for (size_t i = 0; i < sizeof bytes && n < RV_CODE_SIZE; i++)
            if (bytes[i] < 8 * RV_ALPHABET_SIZE)
                code[n++] = RV_ALPHABET[bytes[i] % RV_ALPHABET_SIZE];
    }
    code[RV_CODE_SIZE] = 0;
}

int add_host(const Rv_Message *m, const Rv_Endpoint *from, long now_ms)
{
    if (free_slots.empty())
        return -1;
    auto share = per_address.find(from->addr);
    if (share != per_address.end() && share->second >= config.max_hosts_per_address)
        return -1;
    int slot = free_slots.back();
    free_slots.pop_back();
    Host *h = &hosts[(size_t)slot];
    *h = Host{};
    do
        make_code(h->code);
    while (by_code.count(code_key(h->code)));
    h->used = true;
    h->pub = *from;
    h->private_count = m->private_count;
    std::memcpy(h->privates, m->privates, sizeof h->privates);
    h->flags = m->flags;
    std::memcpy(h->program, m->program, RV_PROGRAM_SIZE);
    h->registered_ms = h->heard_ms = now_ms;
    h->state = RV_WAITING;
    h->session = -1;
    h->version = m->version;
    h->nonce = m->nonce;
    by_code[code_key(h->code)] = slot;
    by_endpoint[endpoint_key(from)] = slot;
    per_address[from->addr]++;
    host_count++;
    return slot;
}

int find_host(const char *code)
{
    auto it = by_code.find(code_key(code));
    return it == by_code.end() ? -1 : it->second;
}

int find_host_at(const Rv_Endpoint *e)
{
    auto it = by_endpoint.find(endpoint_key(e));
    return it == by_endpoint.end() ? -1 : it->second;
}

void drop_host(int slot)
{
    Host *h = &hosts[(size_t)slot];
    // A second drop of the same slot ends here; otherwise the slot would be on the free stack
    // twice and go to two hosts.
    if (!h->used)
        return;
    by_code.erase(code_key(h->code));
    by_endpoint.erase(endpoint_key(&h->pub));
    auto share = per_address.find(h->pub.addr);
    if (share != per_address.end() && --share->second <= 0)
        per_address.erase(share);
    h->used = false;
    free_slots.push_back(slot);
    host_count--;
}

void expire_hosts(long now_ms, void (*gone)(int slot))
{
    for (size_t i = 0; i < hosts.size(); i++) {
        Host *h = &hosts[i];
        if (h->used && (now_ms - h->registered_ms >= CODE_LIFETIME_MS ||
                        now_ms - h->heard_ms >= HOST_SILENCE_MS)) {
            // The host is still in the table here, so gone can read its record.
            if (gone)
                gone((int)i);
            drop_host((int)i);
        }
    }
}

int code_ttl(const Host *h, long now_ms)
{
    // Rounded up: 1500 ms left gives 2 seconds, 1 ms gives 1.
    long left = (h->registered_ms + CODE_LIFETIME_MS - now_ms + 999) / 1000;
    return left < 0 ? 0 : (int)left;
}
