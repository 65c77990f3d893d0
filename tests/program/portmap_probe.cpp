// Drives the router mapping (platform/portmap.cpp) by lines on standard
// input, for the test against a router of its own:
//   map PORT   asks for PORT and says where it stands once it is known
//   drop       lets the mapping go, as a match's end does
//   end        removes it as the game's end does, and exits
// Each answer is one line on standard output.
#include "portmap.h"

#include <cstdio>
#include <cstring>
#include <thread>

static void say_where(void)
{
    Port_Mapping p = port_mapping();
    while (p.stage == MAP_ASKING) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p = port_mapping();
    }
    if (p.stage == MAP_MAPPED) {
        char text[24];
        net_address_text(&p.outside, text, sizeof text);
        std::printf("mapped %s by %s%s\n", text, p.by, p.permanent ? " permanent" : "");
    } else if (p.stage == MAP_FAILED) {
        std::printf("failed %s\n", p.why);
    } else {
        std::printf("off\n");
    }
}

int main(void)
{
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        int port;
        if (std::sscanf(line, "map %d", &port) == 1) {
            start_port_mapping(port);
            say_where();
        } else if (!std::strcmp(line, "drop\n")) {
            drop_port_mapping();
            say_where();
        } else if (!std::strcmp(line, "end\n")) {
            end_port_mapping();
            std::printf("ended\n");
            break;
        }
        std::fflush(stdout);
    }
    return 0;
}
