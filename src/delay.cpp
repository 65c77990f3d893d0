// The handshake's timing of the link and the input delay it agrees on.
#include "delay.h"

#include <cstring>

// One ping each this many milliseconds, and no more than this many
// pings: a link that loses most of them is decided on what came back.
static const int PING_EVERY_MS = 30;
static const int MOST_PINGS = 40;

int delay_for_round_trip(int rtt_ms)
{
    if (rtt_ms <= 0)
        return 0;
    // rtt / 2 / (1000 / 30 ms) ticks, rounded to the nearest.
    int d = (rtt_ms * 30 + 1000) / 2000;
    return d > MAX_INPUT_DELAY ? MAX_INPUT_DELAY : d;
}

void start_delay_talk(Delay_Talk *d, int host, int setting)
{
    std::memset(d, 0, sizeof *d);
    d->host = host;
    d->setting = setting < DELAY_AUTO ? DELAY_AUTO : setting > MAX_INPUT_DELAY ? MAX_INPUT_DELAY : setting;
    d->delay = -1;
}

int delay_talk_rtt(const Delay_Talk *d)
{
    if (d->timed == 0)
        return -1;
    int sorted[DELAY_ROUND_TRIPS];
    for (int i = 0; i < d->timed; i++) {
        int j = i;
        for (; j > 0 && sorted[j - 1] > d->rtt[i]; j--)
            sorted[j] = sorted[j - 1];
        sorted[j] = d->rtt[i];
    }
    return sorted[d->timed / 2];
}

int delay_talk_send(Delay_Talk *d, long now_ms, int fallback_rtt_ms, Net_Packet *out)
{
    if (!d->host || d->told)
        return 0;
    std::memset(out, 0, sizeof *out);
    if (d->timed < DELAY_ROUND_TRIPS && d->pings < MOST_PINGS) {
        if (d->pings > 0 && now_ms - d->last_ping < PING_EVERY_MS)
            return 0;
        out->kind = PACKET_PING;
        out->stamp = (uint32_t)now_ms;
        d->pings++;
        d->last_ping = now_ms;
        return 1;
    }
    // The last pings may still be on their way: a lost one is not waited for.
    int rtt = delay_talk_rtt(d);
    if (rtt < 0)
        rtt = fallback_rtt_ms;
    d->delay = d->setting == DELAY_AUTO ? delay_for_round_trip(rtt) : d->setting;
    d->told = 1;
    out->kind = PACKET_DELAY;
    out->delay = d->delay;
    return 1;
}

int delay_talk_receive(Delay_Talk *d, long now_ms, const Net_Packet *p, Net_Packet *reply)
{
    if (d->host) {
        // A stamp from more than a minute ago (or from the future) is no
        // echo of this handshake's pings.
        uint32_t age = (uint32_t)now_ms - p->stamp;
        if (p->kind == PACKET_PONG && !d->told && d->timed < DELAY_ROUND_TRIPS && age < 60000u)
            d->rtt[d->timed++] = (int)age;
        return 0;
    }
    if (p->kind == PACKET_PING) {
        std::memset(reply, 0, sizeof *reply);
        reply->kind = PACKET_PONG;
        reply->stamp = p->stamp;
        return 1;
    }
    if (p->kind == PACKET_DELAY && d->delay < 0)
        d->delay = p->delay;
    return 0;
}
