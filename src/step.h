// The one step of a match. Every way of driving a match (live play, a
// replay shown or checked, the network loop's rollback, the tests'
// scripted players) takes each tick's record from its own source and
// hands it to step_match; nothing else runs a tick.
//
// Live play runs the loss test after each frame it draws, not inside a
// tick; the record of the next tick says whether it ran. play_tick and
// after_frame are that hand-off, shared by the live loop and the scripted
// players, so that both record the same bytes for the same inputs.
#ifndef ZELBRIK_STEP_H
#define ZELBRIK_STEP_H

#include "gamestate.h"
#include "replay.h"

// A tick from its record: the loss test first when the record says it ran
// after the tick before (running it twice with no tick between changes
// nothing more), then the tick; the record into rec unless it is NULL.
// Returns 1 when the match is over.
int step_match(Match *m, const Tick_Input *in, Replay *rec);

// The live hand-off: in carries what the sides hold and whether a second
// event is due; the loss-test mark is set from the frames drawn since the
// tick before. When the match is over, rec is ended as decided.
int play_tick(Match *m, Tick_Input *in, Replay *rec);
// After a frame is drawn in play, the loss test runs.
void after_frame(Match *m);

#endif
