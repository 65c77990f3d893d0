// The rendezvous datagrams' bytes: the mark "ZRV", the protocol version,
// the kind, then fixed fields in little-endian order (an address as its
// four bytes a, b, c, d). Nothing is trusted before the datagram is read
// whole and each field is found within its limits.
#include "rendezvous_proto.h"

#include "bytes.h"

#include <cstring>

// Turns an Rv_Message into datagram bytes and back, one layout per kind. Encoding first passes the
// message through sendable, then writes the head, the nonce, the cookie where the kind has one,
// and the kind's own fields. Decoding reads the same fields in the same order, so a change to a
// layout must be made in rv_encode, rv_decode and the size constants together. The small readers
// move a shared pointer forward without knowing where the data ends; rv_decode has to compare
// sizes before it calls them. No state is kept between calls.
const unsigned char RV_MARK[3] = {'Z', 'R', 'V'};
// Leaves out 0, 1, I, L and O, and has no lower case, so a code typed in small letters is refused
// unless the caller raises it first.
const char RV_ALPHABET[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

// The sizes are sums in wire order. The FIXED ones stop after the count of private endpoints, to
// which 6 bytes per endpoint are added: a REGISTER with two is 35 + 12 = 47 bytes.
static const size_t ENDPOINT_SIZE = 6;
static const size_t REGISTER_FIXED = RV_HEAD + 4 + 8 + RV_PROGRAM_SIZE + 1 + 1;
static const size_t JOIN_FIXED = REGISTER_FIXED + RV_CODE_SIZE;
static const size_t KEEP_SIZE = RV_HEAD + 4 + 8 + RV_CODE_SIZE + 1;
static const size_t STATUS_SIZE = RV_HEAD + 4 + 8 + 4 + 1;
static const size_t LEAVE_SIZE = RV_HEAD + 4 + 8 + RV_CODE_SIZE + 4;
static const size_t COOKIE_SIZE = RV_HEAD + 4 + 8;
static const size_t CODE_SIZE = RV_HEAD + 4 + RV_CODE_SIZE + 2 + ENDPOINT_SIZE;
static const size_t PEER_FIXED = RV_HEAD + 4 + 4 + 1 + 1 + ENDPOINT_SIZE + 1;
static const size_t STATE_SIZE = RV_HEAD + 4 + 4 + 1 + 2;
static const size_t ERROR_SIZE = RV_HEAD + 4 + 1;

static_assert(STATUS_SIZE == RV_MIN_REQUEST, "the smallest request is a STATUS");
static_assert(COOKIE_SIZE == RV_COOKIE_SIZE, "a COOKIE's size");
// At 17 bytes against at least 22, a COOKIE reply cannot make more traffic than the request that
// drew it.
static_assert(COOKIE_SIZE <= STATUS_SIZE, "a COOKIE is no larger than any request");
// A JOIN with all its endpoints takes 41 + 4 * 6 = 65 of the 80 bytes, so a caller's buffer of
// RV_MAX_MESSAGE holds any message rv_encode writes.
static_assert(JOIN_FIXED + RV_MAX_PRIVATE * ENDPOINT_SIZE <= RV_MAX_MESSAGE, "the largest datagram");

static void put_endpoint(Writer *w, const Rv_Endpoint *e)
{
    // The address goes out highest byte first, unlike the other numbers: 0x0A000001 becomes 10, 0,
    // 0, 1.
    for (int i = 3; i >= 0; i--)
        put(w, (e->addr >> (8 * i)) & 0xff, 1);
    put(w, e->port, 2);
}

// An endpoint names a host and a port: neither is 0.
static int get_endpoint(const unsigned char **p, Rv_Endpoint *e)
{
    // Needs six readable bytes at *p, and moves past all six even when it returns -1.
    e->addr = 0;
    for (int i = 0; i < 4; i++)
        e->addr = e->addr << 8 | (uint32_t)get(p, 1);
    e->port = (uint16_t)get(p, 2);
    return e->addr != 0 && e->port != 0 ? 0 : -1;
}

static void put_text(Writer *w, const char *text, size_t size)
{
    // Clearing the whole field first leaves NULs after a short text, which get_program insists on.
    // A text that fills the field, as a code does, is written without a terminator.
    std::memset(w->out + w->n, 0, size);
    std::memcpy(w->out + w->n, text, strnlen(text, size));
    w->n += size;
}

bool rv_code_char(int c)
{
    // strchr also finds the string's own terminator, so without the first test 0 would count as a
    // code character.
    return c != 0 && std::strchr(RV_ALPHABET, c) != NULL;
}

// Looks one byte beyond the six characters, so the code must end exactly there: a shorter or
// longer one fails before its characters are checked.
static bool valid_code(const char *code)
{
    if (strnlen(code, RV_CODE_SIZE + 1) != RV_CODE_SIZE)
        return false;
    for (int i = 0; i < RV_CODE_SIZE; i++)
        if (!rv_code_char(code[i]))
            return false;
    return true;
}

// A code on the wire: six code characters.
static int get_code(const unsigned char **p, char *code)
{
    std::memcpy(code, *p, RV_CODE_SIZE);
    code[RV_CODE_SIZE] = 0;
    *p += RV_CODE_SIZE;
    return valid_code(code) ? 0 : -1;
}

// A version is printable text, at least one character, then NULs only.
static int get_program(const unsigned char **p, char *program)
{
    const unsigned char *at = *p;
    *p += RV_PROGRAM_SIZE;
    // With no NUL in the 16 bytes n is 16 and the text is refused, so a version has at most 15
    // characters and m->program is always terminated after success.
    size_t n = strnlen((const char *)at, RV_PROGRAM_SIZE);
    if (n == 0 || n == RV_PROGRAM_SIZE)
        return -1;
    for (size_t i = 0; i < RV_PROGRAM_SIZE; i++)
        if ((i < n && (at[i] < 0x20 || at[i] > 0x7e)) || (i >= n && at[i] != 0))
            return -1;
    std::memcpy(program, at, RV_PROGRAM_SIZE);
    return 0;
}

// The sending side's counterpart of get_program. It ignores what follows the first NUL, because
// put_text writes zeros there whatever the array holds.
static bool valid_program(const char *program)
{
    size_t n = strnlen(program, RV_PROGRAM_SIZE);
    if (n == 0 || n == RV_PROGRAM_SIZE)
        return false;
    for (size_t i = 0; i < n; i++)
        if (program[i] < 0x20 || program[i] > 0x7e)
            return false;
    return true;
}

// The count is checked first, since it bounds the loop over the four-element array. A count of 0
// passes.
static bool valid_endpoints(const Rv_Message *m)
{
    if (m->private_count < 0 || m->private_count > RV_MAX_PRIVATE)
        return false;
    for (int i = 0; i < m->private_count; i++)
        if (m->privates[i].addr == 0 || m->privates[i].port == 0)
            return false;
    return true;
}

bool rv_is_request(int kind)
{
    return kind == RV_REGISTER || kind == RV_JOIN || kind == RV_KEEP || kind == RV_STATUS ||
           kind == RV_LEAVE;
}

bool rv_is_rendezvous(const unsigned char *data, size_t size)
{
    return data && size >= 3 && std::memcmp(data, RV_MARK, 3) == 0;
}

// The flags a version knows.
static int known_flags(int version)
{
    // Version 1 gives 3 and version 2 gives 15. RV_FLAG_WATCH (8) in a version 1 message therefore
    // leaves 8 & ~3 = 8 and the message is refused.
    return version == 1 ? RV_FLAGS_1 : RV_FLAGS;
}

// A message cleared to zero goes out in the current version; a reply to an older sender must carry
// that sender's version.
static int send_version(const Rv_Message *m)
{
    return m->version ? m->version : RV_VERSION;
}

// Whether m can be sent as it is: the same checks decoding makes.
static bool sendable(const Rv_Message *m)
{
    bool seen_ok = m->seen.addr != 0 && m->seen.port != 0;
    int v = send_version(m);
    // The flags are tested for every kind, even those that don't put them on the wire, so a
    // leftover bit unknown to the version stops a KEEP as well.
    if (v < RV_OLDEST_VERSION || v > RV_VERSION || (m->flags & ~known_flags(v)) != 0)
        return false;
    switch (m->kind) {
    case RV_REGISTER:
        return valid_program(m->program) && valid_endpoints(m);
    case RV_JOIN:
        return valid_program(m->program) &&
               valid_code(m->code) && valid_endpoints(m);
    case RV_KEEP:
        return valid_code(m->code) && (m->state == RV_WAITING || m->state == RV_PLAYING);
    case RV_STATUS:
        return m->session != 0 && (m->state == RV_TRYING || m->state == RV_CONNECTED);
    case RV_LEAVE:
        // A LEAVE may name a code, a session or both, but not neither.
        return (m->code[0] == 0 || valid_code(m->code)) && (m->code[0] != 0 || m->session != 0);
    case RV_COOKIE:
        return true;
    case RV_CODE:
        return valid_code(m->code) && m->ttl >= 0 && m->ttl <= 0xffff && seen_ok;
    case RV_PEER:
        return m->session != 0 && (m->role == RV_ROLE_HOST || m->role == RV_ROLE_GUEST) &&
               seen_ok && valid_endpoints(m);
    case RV_STATE:
        return m->session != 0 && m->state >= 0 && m->state <= RV_LAST_STATE && m->wait_ms >= 0 &&
               m->wait_ms <= 0xffff;
    case RV_ERROR:
        // Only a version refusal carries a program, so the other reasons pass with that field
        // empty.
        return m->reason >= 1 && m->reason <= RV_LAST_REASON &&
               (m->reason != RV_ERR_VERSION || valid_program(m->program));
    default:
        return false;
    }
}

size_t rv_encode(const Rv_Message *m, unsigned char *out)
{
    // Nothing is written to out before this passes, so a return of 0 leaves the buffer untouched.
    if (!sendable(m))
        return 0;
    Writer w = {out, 0};
    for (int i = 0; i < 3; i++)
        put(&w, RV_MARK[i], 1);
    put(&w, (uint64_t)send_version(m), 1);
    put(&w, (unsigned char)m->kind, 1);
    put(&w, m->nonce, 4);
    if (rv_is_request(m->kind) || m->kind == RV_COOKIE)
        put(&w, m->cookie, 8);
    switch (m->kind) {
    case RV_REGISTER:
    case RV_JOIN:
        put_text(&w, m->program, RV_PROGRAM_SIZE);
        put(&w, (uint64_t)m->flags, 1);
        if (m->kind == RV_JOIN)
            put_text(&w, m->code, RV_CODE_SIZE);
        put(&w, (uint64_t)m->private_count, 1);
        for (int i = 0; i < m->private_count; i++)
            put_endpoint(&w, &m->privates[i]);
        break;
    case RV_KEEP:
        put_text(&w, m->code, RV_CODE_SIZE);
        put(&w, (uint64_t)m->state, 1);
        break;
    case RV_STATUS:
        put(&w, m->session, 4);
        put(&w, (uint64_t)m->state, 1);
        break;
    case RV_LEAVE:
        // An empty code becomes six NULs here, which rv_decode reads back as no code.
        put_text(&w, m->code, RV_CODE_SIZE);
        put(&w, m->session, 4);
        break;
    case RV_CODE:
        put_text(&w, m->code, RV_CODE_SIZE);
        put(&w, (uint64_t)m->ttl, 2);
        put_endpoint(&w, &m->seen);
        break;
    case RV_PEER:
        put(&w, m->session, 4);
        put(&w, (uint64_t)m->role, 1);
        put(&w, (uint64_t)m->flags, 1);
        put_endpoint(&w, &m->seen);
        put(&w, (uint64_t)m->private_count, 1);
        for (int i = 0; i < m->private_count; i++)
            put_endpoint(&w, &m->privates[i]);
        break;
    case RV_STATE:
        put(&w, m->session, 4);
        put(&w, (uint64_t)m->state, 1);
        put(&w, (uint64_t)m->wait_ms, 2);
        break;
    case RV_ERROR:
        put(&w, (uint64_t)m->reason, 1);
        if (m->reason == RV_ERR_VERSION)
            put_text(&w, m->program, RV_PROGRAM_SIZE);
        break;
    default:
        break;
    }
    return w.n;
}

// A count of private endpoints, and that many, filling the datagram to
// its end exactly.
static int get_privates(const unsigned char **at, const unsigned char *end, Rv_Message *m)
{
    m->private_count = (int)get(at, 1);
    // The limit keeps the loop inside m->privates, and the exact length refuses both missing and
    // trailing bytes: a count of 2 needs 12 bytes left, no more and no fewer.
    if (m->private_count > RV_MAX_PRIVATE || (size_t)(end - *at) != m->private_count * ENDPOINT_SIZE)
        return -1;
    for (int i = 0; i < m->private_count; i++)
        if (get_endpoint(at, &m->privates[i]) != 0)
            return -1;
    return 0;
}

int rv_decode(const unsigned char *data, size_t size, Rv_Message *m)
{
    // Fields the kind does not carry stay 0. After a return of -1, m may be partly filled and
    // should not be used.
    std::memset(m, 0, sizeof *m);
    // The lower bound of 9 bytes covers the version, the kind and the nonce read below; longer
    // fields need the checks that follow.
    if (!rv_is_rendezvous(data, size) || size < RV_HEAD + 4 || size > RV_MAX_MESSAGE ||
        data[3] < RV_OLDEST_VERSION || data[3] > RV_VERSION)
        return -1;
    m->version = data[3];
    m->kind = data[4];
    const unsigned char *at = data + RV_HEAD, *end = data + size;
    m->nonce = (uint32_t)get(&at, 4);
    if (rv_is_request(m->kind) || m->kind == RV_COOKIE) {
        // The earlier check promised only 9 bytes, and the cookie ends at byte 17.
        if (size < COOKIE_SIZE)
            return -1;
        m->cookie = get(&at, 8);
    }
    switch (m->kind) {
    case RV_REGISTER:
    case RV_JOIN:
        // The size test must stand first: the || stops get_program from reading past a short
        // datagram. The minimum also covers the flags, a JOIN's code and the endpoint count.
        if (size < (m->kind == RV_JOIN ? JOIN_FIXED : REGISTER_FIXED) || get_program(&at, m->program) != 0)
            return -1;
        m->flags = (int)get(&at, 1);
        if (m->flags & ~known_flags(m->version))
            return -1;
        if (m->kind == RV_JOIN && get_code(&at, m->code) != 0)
            return -1;
        return get_privates(&at, end, m);
    case RV_KEEP:
        if (size != KEEP_SIZE || get_code(&at, m->code) != 0)
            return -1;
        m->state = (int)get(&at, 1);
        return m->state == RV_WAITING || m->state == RV_PLAYING ? 0 : -1;
    case RV_STATUS:
        if (size != STATUS_SIZE)
            return -1;
        m->session = (uint32_t)get(&at, 4);
        m->state = (int)get(&at, 1);
        return m->session != 0 && (m->state == RV_TRYING || m->state == RV_CONNECTED) ? 0 : -1;
    case RV_LEAVE: {
        if (size != LEAVE_SIZE)
            return -1;
        // No code is six NULs.
        static const unsigned char none[RV_CODE_SIZE] = {0};
        // m->code is still empty from the memset, so only the read position has to move.
        if (std::memcmp(at, none, RV_CODE_SIZE) == 0)
            at += RV_CODE_SIZE;
        else if (get_code(&at, m->code) != 0)
            return -1;
        m->session = (uint32_t)get(&at, 4);
        return m->code[0] != 0 || m->session != 0 ? 0 : -1;
    }
    case RV_COOKIE:
        return size == COOKIE_SIZE ? 0 : -1;
    case RV_CODE:
        if (size != CODE_SIZE || get_code(&at, m->code) != 0)
            return -1;
        m->ttl = (int)get(&at, 2);
        return get_endpoint(&at, &m->seen);
    case RV_PEER:
        // 22 bytes reach through the endpoint count; get_privates then checks the rest, up to 46
        // bytes in all.
        if (size < PEER_FIXED)
            return -1;
        m->session = (uint32_t)get(&at, 4);
        m->role = (int)get(&at, 1);
        m->flags = (int)get(&at, 1);
        if (m->session == 0 || (m->role != RV_ROLE_HOST && m->role != RV_ROLE_GUEST) ||
            (m->flags & ~known_flags(m->version)) || get_endpoint(&at, &m->seen) != 0)
            return -1;
        return get_privates(&at, end, m);
    case RV_STATE:
        if (size != STATE_SIZE)
            return -1;
        m->session = (uint32_t)get(&at, 4);
        m->state = (int)get(&at, 1);
        m->wait_ms = (int)get(&at, 2);
        // The state comes from a single unsigned byte, so unlike in sendable no test for negative
        // values is needed.
        return m->session != 0 && m->state <= RV_LAST_STATE ? 0 : -1;
    case RV_ERROR:
        if (size < ERROR_SIZE)
            return -1;
        m->reason = (int)get(&at, 1);
        if (m->reason < 1 || m->reason > RV_LAST_REASON)
            return -1;
        // The reason decides the length: 10 bytes for most, 26 for a version refusal with its
        // program.
        if (m->reason != RV_ERR_VERSION)
            return size == ERROR_SIZE ? 0 : -1;
        if (size != ERROR_SIZE + RV_PROGRAM_SIZE)
            return -1;
        return get_program(&at, m->program);
    default:
        return -1;
    }
}
