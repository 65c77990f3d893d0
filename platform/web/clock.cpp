// The monotonic clock in the browser, and sleeps that give the page the
// thread (so that it draws, plays and takes events) instead of spinning.
#include "clock.h"

#include "web.h"

#include <emscripten.h>

long long now_ns(void)
{
    return (long long)(emscripten_get_now() * 1e6);
}

// Whatever changed on `screen` meanwhile (a fade's palette) is shown.
void sleep_until(long long at)
{
    for (long long now = now_ns(); now < at; now = now_ns())
        yield_to_browser((int)((at - now) / 1000000));
    refresh_screen();
}
