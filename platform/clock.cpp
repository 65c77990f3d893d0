// The monotonic clock of clock.h.
#include "clock.h"

#include <cerrno>
#include <ctime>

// Reads CLOCK_MONOTONIC as one nanosecond count and sleeps to an absolute time on it, so an
// interrupted sleep resumes without drifting.
long long now_ns(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * NS_PER_S + t.tv_nsec;
}

void sleep_until(long long at)
{
    timespec t = {(time_t)(at / NS_PER_S), (long)(at % NS_PER_S)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
    }
}
