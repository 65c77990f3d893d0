// The sound card of the music benchmark. ALSA's file plugin pipes the game's
// mixed output to this program (raw signed 16-bit stereo, 44100 Hz); it
// notes the wall-clock time of every piece that arrives and keeps the sound
// itself as a WAV file, so that a run can be judged afterwards:
//
//   audio_clock record LOG WAV     reads standard input until it ends
//   audio_clock judge LOG FROM TO  prints, for the arrivals between the two
//                                  moments (ms since the epoch):
//                                  PRODUCED_PERCENT STALLS_OVER_20MS LONGEST_MS
//
// A stall is time in which a card that played each piece as soon as it
// arrived would have had nothing left to play. The mixer sends one period
// at a time, so a healthy run has none; a late mixer shows as a stall, and
// the sound it never made as a produced share under 100 %.
//
// Recording runs at a real-time priority when the system allows it, so that
// under full load the clock notes arrivals, not its own scheduling.
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

static const int RATE = 44100;
static const int FRAME_BYTES = 4;
static const double STALL_MS = 20.0;

static double now_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void put_le(std::FILE *f, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        std::fputc((v >> (8 * i)) & 0xFF, f);
}

static void write_wav_header(std::FILE *f, std::uint32_t data_bytes)
{
    std::fwrite("RIFF", 1, 4, f);
    put_le(f, 36 + data_bytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_le(f, 16, 4);
    put_le(f, 1, 2);                      // PCM
    put_le(f, 2, 2);                      // stereo
    put_le(f, RATE, 4);
    put_le(f, RATE * FRAME_BYTES, 4);
    put_le(f, FRAME_BYTES, 2);
    put_le(f, 16, 2);
    std::fwrite("data", 1, 4, f);
    put_le(f, data_bytes, 4);
}

static void raise_priority(void)
{
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_FIFO);
    sched_setscheduler(0, SCHED_FIFO, &p);   // quietly stays as it is otherwise
}

static int record(const char *log_name, const char *wav_name)
{
    raise_priority();
    std::FILE *log = std::fopen(log_name, "w");
    std::FILE *wav = std::fopen(wav_name, "wb");
    if (!log || !wav) {
        std::perror("audio_clock");
        return 2;
    }
    write_wav_header(wav, 0);
    static unsigned char buf[1 << 16];
    std::uint64_t total = 0;
    ssize_t n;
    while ((n = read(0, buf, sizeof buf)) > 0) {
        std::fprintf(log, "%.3f %zd\n", now_ms(), n);
        std::fwrite(buf, 1, n, wav);
        total += n;
    }
    std::fseek(wav, 0, SEEK_SET);
    write_wav_header(wav, (std::uint32_t)total);
    std::fclose(wav);
    std::fclose(log);
    return 0;
}

struct Arrival {
    double ms;
    long bytes;
};

static int judge(const char *log_name, double from, double to)
{
    std::FILE *log = std::fopen(log_name, "r");
    if (!log) {
        std::perror("audio_clock");
        return 2;
    }
    std::vector<Arrival> a;
    Arrival x;
    while (std::fscanf(log, "%lf %ld", &x.ms, &x.bytes) == 2)
        if (x.ms >= from && x.ms <= to)
            a.push_back(x);
    std::fclose(log);
    if (a.size() < 2) {
        std::printf("0 0 0\n");
        return 0;
    }
    // The card starts with the first piece; each later one is either queued
    // behind what is still playing or arrives after a stretch of silence.
    double play_end = a[0].ms + a[0].bytes / FRAME_BYTES * 1000.0 / RATE;
    double produced = a[0].bytes / FRAME_BYTES * 1000.0 / RATE;
    double longest = 0;
    int stalls = 0;
    for (size_t i = 1; i < a.size(); i++) {
        double gap = a[i].ms - play_end;
        if (gap > longest)
            longest = gap;
        if (gap > STALL_MS)
            stalls++;
        double len = a[i].bytes / FRAME_BYTES * 1000.0 / RATE;
        play_end = (gap > 0 ? a[i].ms : play_end) + len;
        produced += len;
    }
    // Measured up to the end of the last piece's sound, so that a run that
    // keeps up reads 100 %.
    double wall = a.back().ms + a.back().bytes / FRAME_BYTES * 1000.0 / RATE - a[0].ms;
    std::printf("%.2f %d %.0f\n", 100.0 * produced / wall, stalls, longest > 0 ? longest : 0);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "record"))
        return record(argv[2], argv[3]);
    if (argc == 5 && !std::strcmp(argv[1], "judge"))
        return judge(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    std::fprintf(stderr, "usage: audio_clock record LOG WAV | judge LOG FROM_MS TO_MS\n");
    return 2;
}
