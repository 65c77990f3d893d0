// What lives beside a match and is never rolled back: the sound events a
// tick raises for the loop to play, and the portraits' sizes, fixed when
// the match is set up. Playing a tick again changes neither.
#ifndef ZELBRIK_NONGAMESTATE_H
#define ZELBRIK_NONGAMESTATE_H

#include "facts.h"

// The sizes the loss test starts a losing side's portrait shrink from: the
// loaded pictures' own, set before a match; until then (and for a replay
// that does not say) those the asset generator paints.
extern int portrait_w[NUM_PLAYERS];
extern int portrait_h[NUM_PLAYERS];

// The simulation says what is to be heard, in order, and the loop plays
// it: a sample started panned by a column, or the end of a tick, where the
// effect slots that have ended are freed. A tick played again in a
// rollback, or in a check without sound, has its events dropped.
enum { EVENT_SOUND, EVENT_TICK_END };
struct Game_Event {
    int kind;
    int sample;  // EVENT_SOUND: the datafile's sample
    int x, y;    // where it comes from
};
enum { MAX_EVENTS = 64 };
struct Event_List {
    int count;
    Game_Event ev[MAX_EVENTS];
};
extern Event_List events;

// Appends to events; beyond MAX_EVENTS a request is dropped, as the effect
// slots drop what they cannot hold.
void raise_sound(int sample, int x, int y);
void raise_tick_end(void);
// Forgets the events raised since the list held count of them.
void drop_events_after(int count);

#endif
