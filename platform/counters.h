// Counts for the benchmarks: frames presented and logic ticks run. Off
// unless ZELBRIK_COUNTS names a file; then a line "MS FRAMES TICKS" (the
// wall clock in ms since the epoch and the two running totals) is appended
// to it at every tick, at the first frame and at most ten times a second
// for later frames, and at exit.
#ifndef ZELBRIK_COUNTERS_H
#define ZELBRIK_COUNTERS_H

void count_frame(void);
void count_tick(void);

#endif
