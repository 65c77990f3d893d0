// The one step of a match and the live loss-test hand-off (step.h).
#include "step.h"

#include "rules.h"

int step_match(Match *m, const Tick_Input *in, Replay *rec)
{
    if (in->loss_test)
        check_loss(m);
    int over = run_tick(m, in);
    // By now m holds the state after the tick.
    if (rec)
        record_tick(rec, in, m);
    return over;
}

int play_tick(Match *m, Tick_Input *in, Replay *rec)
{
    // The mark is taken and cleared, so a second tick with no frame between them records 0.
    in->loss_test = m->loss_tested;
    m->loss_tested = 0;
    int over = step_match(m, in, rec);
    if (over && rec)
        end_replay(rec, MATCH_DECIDED, m);
    return over;
}

void after_frame(Match *m)
{
    // In other modes no mark is set, so the next record carries 0.
    if (game_mode == 1 || game_mode == 2) {
        check_loss(m);
        m->loss_tested = 1;
    }
}
