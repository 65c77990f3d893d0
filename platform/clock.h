// The monotonic clock that the platform's pacing and waits share.
#ifndef ZELBRIK_CLOCK_H
#define ZELBRIK_CLOCK_H

static const long long NS_PER_S = 1000000000LL;

// Nanoseconds on CLOCK_MONOTONIC.
long long now_ns(void);

// Sleeps until the monotonic clock reads at; signals do not cut it short.
void sleep_until(long long at);

#endif
