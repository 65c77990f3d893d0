// The server's settings: where it listens, its place in the games' server
// list, and its limits. Read from a config file of "key = value" lines,
// then from the command line.
#ifndef ZELBRIK_SERVER_CONFIG_H
#define ZELBRIK_SERVER_CONFIG_H

#include <cstddef>

struct Server_Config {
    char address[64];               // the address to listen on; empty: every address
    int port;
    int index;                      // 1..31: this server's place in the games' list
    int max_hosts;                  // registered hosts (codes) at once
    int max_hosts_per_address;
    int max_sessions;               // joins being punched or relayed at once
    int max_relays;                 // of which relayed
    int requests_per_second;        // rendezvous datagrams from one address
    int request_burst;
    int failed_joins_per_minute;    // joins by an unknown code from one address
    long session_bytes_per_second;  // relayed, each way of one match
    long relay_bytes_per_second;    // relayed, all matches together
};

extern Server_Config config;

// The defaults, as the manual page gives them.
void default_config(Server_Config *c);

// Sets key to value: 0, or -1 with why filled (an unknown key, a value
// out of range).
int set_config(Server_Config *c, const char *key, const char *value, char *why, size_t why_size);

// Reads a config file: 0, or -1 with why naming the line.
int read_config_file(Server_Config *c, const char *path, char *why, size_t why_size);

#endif
