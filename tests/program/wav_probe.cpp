// Reads a 16-bit stereo PCM WAV file and prints the loudness of each channel
// in consecutive windows, so that shell tests can tell "left", "right" and
// "silence" apart in what the game played.
//
//   wav_probe FILE                    prints: RATE SECONDS closed|open
//   wav_probe FILE FROM TO [STEP]     one line per window of STEP seconds
//                                     (default: the whole span) from FROM
//                                     to TO: START LEFT_RMS RIGHT_RMS
//   wav_probe FILE clicks FROM TO STEP
//                                     counts short sounds of one kind (the
//                                     typing clicks, one per STEP seconds)
//                                     between FROM and TO:
//                                     COUNT BURSTS MOST RUN, see count_clicks
//
// RMS values are in sample units (0 to 32767). A data chunk whose size was
// never filled in ("open": the writer did not close the file) is read up to
// the end of the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static std::vector<int16_t> samples; // interleaved left, right
static long rate = 0;
static bool closed = false;

static uint32_t read_le32(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint16_t read_le16(const unsigned char *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static void die(const char *message, const char *name)
{
    std::fprintf(stderr, "wav_probe: %s: %s\n", name, message);
    std::exit(2);
}

static std::vector<unsigned char> read_file(const char *name)
{
    FILE *f = std::fopen(name, "rb");
    if (!f)
        die("cannot open", name);
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

static void load_wav(const char *name)
{
    std::vector<unsigned char> b = read_file(name);
    if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4))
        die("not a RIFF WAVE file", name);
    bool have_format = false;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        uint32_t size = read_le32(&b[pos + 4]);
        const unsigned char *body = &b[pos + 8];
        size_t left = b.size() - (pos + 8);
        if (!std::memcmp(&b[pos], "fmt ", 4)) {
            if (size < 16 || left < 16)
                die("short format chunk", name);
            if (read_le16(body) != 1 || read_le16(body + 2) != 2 || read_le16(body + 14) != 16)
                die("not 16-bit stereo PCM", name);
            rate = read_le32(body + 4);
            have_format = true;
        } else if (!std::memcmp(&b[pos], "data", 4)) {
            if (!have_format)
                die("data before format", name);
            closed = size != 0 && size <= left;
            if (!closed)
                size = (uint32_t)left;
            samples.resize(size / 4 * 2);
            for (size_t i = 0; i < samples.size(); i++)
                samples[i] = (int16_t)read_le16(body + 2 * i);
            return;
        }
        pos += 8 + size + (size & 1);
    }
    die("no data chunk", name);
}

static double rms(long first, long last, int channel)
{
    if (last <= first)
        return 0.0;
    double sum = 0.0;
    for (long i = first; i < last; i++) {
        double v = samples[2 * i + channel];
        sum += v * v;
    }
    return std::sqrt(sum / (double)(last - first));
}

// Short sounds, each followed by digital silence: a burst is a run of
// samples that no 2 ms of silence interrupts. Sounds that overlap (started
// in the same or the next mixer fragment) add up sample by sample, so a
// burst's sum of magnitudes is close to a whole multiple of one sound's.
// One sound is the smallest burst that every burst is such a multiple of
// (twice a sound may fit too, where most bursts hold an even number).
// Prints the number of sounds, of bursts, the most sounds that started
// together (a burst's peak over one sound's peak), and the most sounds in a
// run heard in full: one that never falls more than BEHIND steps behind one
// sound a step (STEP seconds). Where the mixer keeps up, every step is
// heard, alone or with the next when the game makes up a late tick; a sound
// dropped every few steps falls further behind with each one dropped.
static const int SILENT = 2;
static const double FIT = 0.1;  // mean distance from whole multiples
static const double BEHIND = 2.0;

static double misfit(const std::vector<double> &bursts, double unit)
{
    double off = 0;
    for (double b : bursts) {
        double n = b / unit;
        if (std::lround(n) == 0)
            return 1.0;
        off += std::fabs(n - std::lround(n));
    }
    return off / bursts.size();
}

static int count_clicks(long first, long last, double step)
{
    long quiet_run = rate / 500;
    std::vector<double> bursts, peaks;
    std::vector<long> starts;
    double sum = 0, peak = 0;
    long quiet = quiet_run;
    for (long i = first; i < last; i++) {
        int l = std::abs(samples[2 * i]), r = std::abs(samples[2 * i + 1]);
        if (l > SILENT || r > SILENT) {
            if (sum == 0)
                starts.push_back(i);
            sum += l + r;
            peak = std::max(peak, (double)std::max(l, r));
            quiet = 0;
        } else if (++quiet == quiet_run && sum > 0) {
            bursts.push_back(sum);
            peaks.push_back(peak);
            sum = peak = 0;
        }
    }
    if (sum > 0) {
        bursts.push_back(sum);
        peaks.push_back(peak);
    }
    std::vector<double> units = bursts;
    std::sort(units.begin(), units.end());
    double one = 0;
    for (double u : units)
        if (misfit(bursts, u) < FIT) {
            one = u;
            break;
        }
    if (one == 0) {
        std::fprintf(stderr, "wav_probe: the bursts are not multiples of one sound\n");
        return 2;
    }
    long count = 0;
    double one_peak = 0, most = 0;
    for (size_t i = 0; i < bursts.size(); i++) {
        count += std::lround(bursts[i] / one);
        if (bursts[i] == one)
            one_peak = peaks[i];
    }
    for (double p : peaks)
        most = std::max(most, p / one_peak);
    // The longest run: from each burst on, as long as the sounds heard
    // since then keep within BEHIND steps of one a step.
    long longest = 0, allowed = std::lround(BEHIND * step * rate);
    for (size_t i = 0; i < bursts.size(); i++) {
        long heard = 0;
        for (size_t j = i; j < bursts.size(); j++) {
            if ((starts[j] - starts[i]) - heard * step * rate > allowed)
                break;
            heard += std::lround(bursts[j] / one);
        }
        longest = std::max(longest, heard);
    }
    std::printf("%ld %zu %ld %ld\n", count, bursts.size(), std::lround(most), longest);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 6 && !std::strcmp(argv[2], "clicks")) {
        load_wav(argv[1]);
        long frames = (long)samples.size() / 2;
        long first = std::lround(std::atof(argv[3]) * rate);
        long last = std::min(frames, std::lround(std::atof(argv[4]) * rate));
        double step = std::atof(argv[5]);
        if (step <= 0)
            die("bad step", argv[1]);
        return count_clicks(std::max(0L, first), last, step);
    }
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: wav_probe FILE [FROM TO [STEP]]\n");
        return 2;
    }
    load_wav(argv[1]);
    long frames = (long)samples.size() / 2;
    if (argc == 2) {
        std::printf("%ld %.3f %s\n", rate, (double)frames / rate, closed ? "closed" : "open");
        return 0;
    }
    double from = std::atof(argv[2]), to = std::atof(argv[3]);
    double step = argc == 5 ? std::atof(argv[4]) : to - from;
    if (step <= 0 || to <= from)
        die("bad time span", argv[1]);
    // Windows are laid out by index so that rounding never drops or adds one.
    long count = std::lround((to - from) / step);
    if (count < 1)
        count = 1;
    for (long w = 0; w < count; w++) {
        double start = from + w * step;
        long first = std::lround(start * rate);
        long last = std::lround((start + step) * rate);
        if (first < 0)
            first = 0;
        if (last > frames)
            last = frames;
        std::printf("%.3f %.1f %.1f\n", start, rms(first, last, 0), rms(first, last, 1));
    }
    return 0;
}
