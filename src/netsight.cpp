// The figures of a network match over its picture: drawn on the screen
// after the frame, so that they never reach a composed buffer (and so no
// replay or trail ever holds them).
#include "netsight.h"

#include "input.h"
#include "net.h"

Net_Sight sight;

// A box of six lines at the foot of the picture, between the paddles.
static const int BOX_X = 76, BOX_Y = 142, BOX_W = 168, BOX_H = 56;
static const int TEXT = 255, BOX = 0;

static void take_counts(const Sync *s, long now)
{
    sight.second_at = now;
    sight.resimulated = s->resimulated;
    sight.sent = net_bytes_sent();
    sight.received = net_bytes_received();
}

void start_net_sight(const Sync *s)
{
    sight = Net_Sight{};
    take_counts(s, net_clock_ms());
}

void update_net_sight(const Sync *s)
{
    int held = button_held(BUTTON_F3);
    if (held && !sight.f3_held)
        sight.shown = !sight.shown;
    sight.f3_held = held;
    long now = net_clock_ms();
    long ms = now - sight.second_at;
    if (ms < 1000)
        return;
    sight.rolled_per_s = (s->resimulated - sight.resimulated) * 1000 / ms;
    sight.sent_per_s = (net_bytes_sent() - sight.sent) * 1000 / ms;
    sight.received_per_s = (net_bytes_received() - sight.received) * 1000 / ms;
    take_counts(s, now);
}

void draw_net_sight(BITMAP *b, const Sync *s)
{
    if (!sight.shown)
        return;
    int rtt = net_rtt_ms();
    long lead = sync_lead(s, rtt);
    rectfill(b, BOX_X, BOX_Y, BOX_X + BOX_W - 1, BOX_Y + BOX_H - 1, BOX);
    int x = BOX_X + 4, y = BOX_Y + 4;
    textprintf_ex(b, font, x, y, TEXT, -1, "round trip %4d ms", rtt);
    textprintf_ex(b, font, x, y + 8, TEXT, -1, "rollback %3ld ticks/s", sight.rolled_per_s);
    if (lead == 0)
        textprintf_ex(b, font, x, y + 16, TEXT, -1, "level");
    else
        textprintf_ex(b, font, x, y + 16, TEXT, -1, "%s %ld tick%s", lead > 0 ? "ahead" : "behind",
                      lead > 0 ? lead : -lead, lead == 1 || lead == -1 ? "" : "s");
    textprintf_ex(b, font, x, y + 24, TEXT, -1, "delay %d tick%s", s->delay, s->delay == 1 ? "" : "s");
    textprintf_ex(b, font, x, y + 32, TEXT, -1, "sent %5ld bytes/s", sight.sent_per_s);
    textprintf_ex(b, font, x, y + 40, TEXT, -1, "got  %5ld bytes/s", sight.received_per_s);
}
