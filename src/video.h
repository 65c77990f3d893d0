// A replay made into a video file by Debian's ffmpeg: the frames the game
// shows at 70 Hz and the sound it plays, made offline, faster than real
// time and without a display.
#ifndef ZELBRIK_VIDEO_H
#define ZELBRIK_VIDEO_H

#include "replay.h"

#include <allegro.h>

enum { VIDEO_NONE, VIDEO_WEBM, VIDEO_MP4, VIDEO_GIF };

// The kind of video a file's name asks for (its ending, in any case), or
// VIDEO_NONE.
int video_format(const char *path);

// The number of 70 Hz frames of a match of ticks ticks: those that start
// before its end, so the video lasts ticks/30 s to within one frame.
long video_frames(long ticks);

// The replay r, played from its start, into out at scale (each pixel as
// scale x scale). Allegro, the datafile, the colour tables and the offline
// sound (setup_offline_sound) must be ready. 0, or 1 with one line on
// stderr saying why not.
int render_video(const Replay *r, const char *out, int scale, BITMAP *buffer1, BITMAP *buffer2);

#endif
