// What the desktop gives the game and a page does not need or cannot
// have: the window's dressing and close button, signals, a mixer thread,
// Allegro's X event thread, and UDP with its router mapping. The page has
// no close button the game could answer, and its tab is taken to have the
// keys.
#include "background.h"
#include "clock.h"
#include "lan.h"
#include "mixer_thread.h"
#include "net.h"
#include "portmap.h"
#include "signals.h"
#include "web.h"
#include "window.h"

#include <xalleg.h>

#include <cstdio>

Web_X_Driver _xwin;

// The library's system driver is the page's; this is the one moment
// before allegro_init where the game hands the platform a turn.
void serve_background_apart(void)
{
    install_web_system();
}

void run_mixer_apart(void) {}
void ask_short_slice(void) {}

void catch_signals(void) {}

// A page is never told to stop by a signal: nothing is kept for one.
void (*before_signal_end)(void);
void catch_crashes(void) {}
void check_signals(void) {}
void watch_display(void) {}
void limit_display_wait(void) {}
void answer_display_wait(void) {}

void name_window(void) {}
void blacken_window(void) {}
void place_window(int, int) {}
void dress_window(void) {}
void step_aside(void) {}
int close_requested(void) { return 0; }
void take_close_request(void) {}
int window_focused(void) { return 1; }
int window_outlives_replay(void) { return 1; }

static int no_link(char *why, size_t why_size)
{
    std::snprintf(why, why_size, "a web page cannot send datagrams");
    return -1;
}

int net_listen(int, char *why, size_t why_size) { return no_link(why, why_size); }
int net_connect(const char *, int, char *why, size_t why_size) { return no_link(why, why_size); }
Net_Event net_poll(Net_Packet *) { return NET_GONE; }
void net_send(const Net_Packet *) {}
int net_rtt_ms(void) { return 0; }
long net_clock_ms(void) { return (long)(now_ns() / 1000000); }
long net_bytes_sent(void) { return 0; }
long net_bytes_received(void) { return 0; }
long net_dropped(void) { return 0; }
void net_close(int) {}
int net_resolve(const char *, int, Net_Address *) { return -1; }
void net_address_text(const Net_Address *, char *text, size_t size)
{
    if (size)
        text[0] = 0;
}
int net_open(int, int, char *why, size_t why_size) { return no_link(why, why_size); }
int net_port(void) { return 0; }
int net_lan_addresses(uint32_t *, int) { return 0; }
int net_try(const Net_Address *) { return -1; }
void net_drop_tries(void) {}
int net_link_address(Net_Address *) { return -1; }
void net_send_raw(const Net_Address *, const void *, size_t) {}
void net_set_ttl(int) {}
void net_set_intercept(Net_Intercept) {}
void net_keep_link(void) {}
long net_datagrams(void) { return 0; }
Net_Watcher net_watchers[NET_MAX_WATCHERS];
void net_set_greeting(const Net_Packet *) {}
void net_drop_link(void) {}
void net_send_watcher(int, const Net_Packet *) {}
int net_watcher_busy(int) { return 0; }
void net_flush_watchers(int) {}
uint64_t net_token_share(void) { return 1; }
void net_use_token(uint64_t, uint64_t) {}
void net_send_token(void) {}

int lan_answer_start(char *why, size_t why_size) { return no_link(why, why_size); }
void lan_answer(int, int) {}
void lan_answer_stop(void) {}
int lan_look_start(char *why, size_t why_size) { return no_link(why, why_size); }
void lan_probe(void) {}
int lan_games(Lan_Game *, int, long) { return 0; }
void lan_look_stop(void) {}
long lan_clock_ms(void) { return (long)(now_ns() / 1000000); }

// No router to ask from a page.
void start_port_mapping(int) {}
Port_Mapping port_mapping(void) { return Port_Mapping{}; }
void drop_port_mapping(void) {}
void end_port_mapping(void) {}
