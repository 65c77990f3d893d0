// The server's settings: each key with its range, one table for the file
// and the command line alike.
#include "config.h"

#include "rendezvous_proto.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fills a Server_Config from built-in defaults, from a file of key = value lines and from single
// pairs of key and value. read_config_file cuts each line in two and passes the halves to
// set_config, which finds the key's row, checks the range and writes through the row's pointer.
// default_config has to come first, as it clears the whole struct. A failure returns -1 with its
// reason in why, and settings made before it stay.
Server_Config config;

struct Setting {
    const char *key;
    // Both ends are allowed values.
    long low, high;
    int *as_int;    // one of the two, in config
    long *as_long;
};

// Hard ceilings keep every table allocated at start within a few tens of
// megabytes, whatever the file says.
static Setting settings(Server_Config *c, int i)
{
    // Built anew on each call, because the pointers lead into the c given. The row with the NULL
    // key ends the table, and i must not go past it.
    const Setting all[] = {
        {"port", 0, 65535, &c->port, NULL},
        {"index", 1, RV_ALPHABET_SIZE, &c->index, NULL},
        {"max_hosts", 1, 200000, &c->max_hosts, NULL},
        {"max_hosts_per_address", 1, 1000, &c->max_hosts_per_address, NULL},
        {"max_sessions", 1, 50000, &c->max_sessions, NULL},
        {"max_relays", 0, 50000, &c->max_relays, NULL},
        {"requests_per_second", 1, 100000, &c->requests_per_second, NULL},
        {"request_burst", 1, 100000, &c->request_burst, NULL},
        {"failed_joins_per_minute", 1, 100000, &c->failed_joins_per_minute, NULL},
        {"session_bytes_per_second", 1000, 100000000, NULL, &c->session_bytes_per_second},
        {"relay_bytes_per_second", 1000, 10000000000L, NULL, &c->relay_bytes_per_second},
        {NULL, 0, 0, NULL, NULL}};
    return all[i];
}

void default_config(Server_Config *c)
{
    std::memset(c, 0, sizeof *c);
    c->port = RV_DEFAULT_PORT;
    c->index = 1;
    c->max_hosts = 10000;
    c->max_hosts_per_address = 16;
    c->max_sessions = 2000;
    c->max_relays = 500;
    c->requests_per_second = 20;
    c->request_burst = 60;
    c->failed_joins_per_minute = 10;
    c->session_bytes_per_second = 20000;
    c->relay_bytes_per_second = 10000000;
}

int set_config(Server_Config *c, const char *key, const char *value, char *why, size_t why_size)
{
    // The one setting that is text, so it is handled before the table. An empty value is accepted
    // and stored; the length check keeps the strcpy below within the field.
    if (std::strcmp(key, "address") == 0) {
        struct in_addr parsed;
        if (*value && (std::strlen(value) >= sizeof c->address || inet_pton(AF_INET, value, &parsed) != 1)) {
            std::snprintf(why, why_size, "address: '%.40s' is not an IPv4 address", value);
            return -1;
        }
        std::strcpy(c->address, value);
        return 0;
    }
    for (int i = 0; settings(c, i).key; i++) {
        Setting s = settings(c, i);
        if (std::strcmp(key, s.key) != 0)
            continue;
        char *end;
        // strtol sets errno on overflow but never clears it, so an old error would otherwise
        // reject a good number.
        errno = 0;
        long v = std::strtol(value, &end, 10);
        // end == value catches an empty value, and *end catches trailing text such as the k in
        // "20k".
        if (errno || end == value || *end || v < s.low || v > s.high) {
            std::snprintf(why, why_size, "%s: '%.40s' is not a number from %ld to %ld", key, value,
                          s.low, s.high);
            return -1;
        }
        // The cast loses nothing: the highest limit of an int row is 200000.
        if (s.as_int)
            *s.as_int = (int)v;
        else
            *s.as_long = v;
        return 0;
    }
    std::snprintf(why, why_size, "no setting is called '%.40s'", key);
    return -1;
}

static char *trim(char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    char *end = s + std::strlen(s);
    // Cuts the end off in place, so s must be writable; the result points into the same buffer.
    while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
        *--end = 0;
    return s;
}

int read_config_file(Server_Config *c, const char *path, char *why, size_t why_size)
{
    FILE *f = std::fopen(path, "r");
    if (!f) {
        std::snprintf(why, why_size, "%.200s: %s", path, std::strerror(errno));
        return -1;
    }
    char line[512], inner[256];
    int number = 0, result = 0;
    while (result == 0 && std::fgets(line, sizeof line, f)) {
        number++;
        char *hash = std::strchr(line, '#');
        if (hash)
            *hash = 0;
        char *text = trim(line);
        if (!*text)
            continue;
        // The first '=' divides the line, and later ones belong to the value. "port = 4000"
        // becomes "port " and " 4000", which trim then strips.
        char *eq = std::strchr(text, '=');
        if (!eq) {
            std::snprintf(why, why_size, "%.200s:%d: no '=' in this line", path, number);
            result = -1;
            break;
        }
        *eq = 0;
        if (set_config(c, trim(text), trim(eq + 1), inner, sizeof inner) != 0) {
            // The reason comes through inner because snprintf may not read from the buffer it
            // writes to.
            std::snprintf(why, why_size, "%.200s:%d: %s", path, number, inner);
            result = -1;
        }
    }
    std::fclose(f);
    return result;
}
