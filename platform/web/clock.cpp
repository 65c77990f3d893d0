// The monotonic clock in the browser. A page cannot sleep: the native
// loop's sleep is where the browser takes the passes over.
#include "clock.h"

#include "web.h"

#include <emscripten.h>

long long now_ns(void)
{
    return (long long)(emscripten_get_now() * 1e6);
}

void sleep_until(long long)
{
    refresh_screen();
    hand_loop_to_browser();
}
