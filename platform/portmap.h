// A port mapping on the home router for the link's UDP port, asked for by
// NAT-PMP and then UPnP IGD, so that the other side's datagrams come in
// unasked. The asking runs on a thread of its own: each call to the router
// is given 2 s, after which the game stops waiting for it, and the loop
// only ever looks at where it stands. The mapping is removed at the end.
#ifndef ZELBRIK_PORTMAP_H
#define ZELBRIK_PORTMAP_H

#include "net.h"

enum Portmap_Stage {
    MAP_OFF,      // never asked for
    MAP_ASKING,   // the router is being asked
    MAP_MAPPED,   // the router forwards its public endpoint to the link's port
    MAP_FAILED    // no router mapped it (why says why)
};

struct Port_Mapping {
    int stage;
    Net_Address outside;  // MAP_MAPPED: the router's public endpoint
    int lan_port;         // the link's port it was asked for
    const char *by;       // MAP_MAPPED: "NAT-PMP" or "UPnP"
    int permanent;        // UPnP took only a lease of no end (error 725)
    char why[120];        // MAP_FAILED
};

// Asks the router to map UDP port of this machine (the link's), on the
// asking thread. A mapping of the same port asked before is kept; one of
// another port is removed.
void start_port_mapping(int port);

// Where the mapping stands now; never waits.
Port_Mapping port_mapping(void);

// Has the mapping removed and the asking stopped, without waiting: when
// a match ends or hosting stops. Where it stands is then MAP_OFF.
void drop_port_mapping(void);

// Removes the mapping and stops the asking, waiting 2.5 s at most for a
// router that may hold a mapping: at the end of the run (shutdown.cpp
// calls it).
void end_port_mapping(void);

#endif
