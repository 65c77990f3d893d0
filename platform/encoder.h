// An encoder in a child process (Debian's ffmpeg), fed through two pipes:
// the pictures on the child's fd 3, the sound (or a second input) on its
// fd 4. Writes are queued and drained with poll, so that neither pipe can
// stall the other however the child reads them.
#ifndef ZELBRIK_ENCODER_H
#define ZELBRIK_ENCODER_H

#include <cstddef>
#include <string>
#include <vector>

struct Encoder {
    int pid;
    int fd[2];                          // our ends: pictures, sound
    std::vector<unsigned char> queue[2];  // written to the pipes as they take it
    int broken;                         // a pipe closed early: the child has failed
};

enum { ENCODER_PICTURES = 0, ENCODER_SOUND = 1 };

// The program's path on PATH, or "" when it is not there.
std::string find_program(const char *name);

// Starts program with args (argv[1] on); NULL, or why not.
const char *start_encoder(Encoder *e, const std::string &program,
                          const std::vector<std::string> &args);

// Queues bytes for one pipe; returns -1 once the child has stopped reading.
int send_encoder(Encoder *e, int pipe, const void *data, size_t size);

// Closes one pipe after all that is queued for it has gone.
void close_encoder_pipe(Encoder *e, int pipe);

// Sends what is left, closes both pipes and waits for the child: its exit
// status, or -1 when it did not exit by itself.
int finish_encoder(Encoder *e);

#endif
