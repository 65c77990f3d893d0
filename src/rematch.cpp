// After a network match that ran to its end: the question of another one
// on the same link. A yes is a fresh hello (the host's names the new
// match's seed), a no is the quit datagram; sides stay as they were.
#include "netgame.h"

#include "zelbrik.h"

#include "display.h"
#include "input.h"
#include "meeting.h"
#include "net.h"
#include "window.h"

#include <cstdio>

// How long the question waits for both answers.
static const int REMATCH_MS = 30000;

static void draw_question(BITMAP *b, int answered, long left)
{
    char line[40];
    std::snprintf(line, sizeof line, "%ld s to answer", left);
    blit(b, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    rectfill(screen, 0, 84, SCREEN_WIDTH - 1, 124, 0);
    textout_centre_ex(screen, font, answered ? "Waiting for the other player" : "Rematch? (Y/N)", 160, 90,
                      255, -1);
    textout_centre_ex(screen, font, line, 160, 106, 255, -1);
    present_screen();
}

int agree_rematch(const Net_Setup *n, BITMAP *b)
{
    if (!rematch.open)
        return 0;
    rematch.open = 0;
    int mine = 0, theirs = rematch.heard, no = rematch.refused;
    long start = net_clock_ms();
    clear_keys();
    while (!no && !(mine && theirs)) {
        long waited = net_clock_ms() - start;
        if (waited >= REMATCH_MS) {
            std::fprintf(stderr, "Zelbrik: no rematch: no answer in %d s\n", REMATCH_MS / 1000);
            break;
        }
        // A relay carries the link on; a failing server ends nothing.
        meeting_tick(1, 1);
        Net_Packet p;
        Net_Event e;
        while ((e = net_poll(&p)) != NET_NOTHING) {
            if (e == NET_GONE || (e == NET_PACKET && p.kind == PACKET_QUIT))
                no = 1;
            else if (e == NET_PACKET && p.kind == PACKET_HELLO)
                rematch.theirs = p, theirs = 1;
        }
        if (!mine && button_held(BUTTON_YES)) {
            make_hello(&rematch.mine, n->host, (unsigned)session_rand());
            net_send(&rematch.mine);
            mine = 1;
        }
        if (button_held(BUTTON_NO) || button_held(BUTTON_ESCAPE) || close_requested()) {
            take_close_request();
            break;
        }
        draw_question(b, mine, (REMATCH_MS - waited + 999) / 1000);
        rest(10);
    }
    clear_keys();
    char line[80];
    if (mine && theirs && !no && !compare_hello(&rematch.mine, &rematch.theirs, line, sizeof line)) {
        std::printf("Rematch: agreed\n");
        rematch.agreed = 1;
        return 1;
    }
    if (!no) {
        Net_Packet q{};
        q.kind = PACKET_QUIT;
        net_send(&q);
    }
    std::printf("Rematch: none\n");
    meeting_leave();
    net_close(1000);
    return 0;
}
