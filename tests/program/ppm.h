// Reading binary PPM pictures (screenshots, sprites) for the shell tests'
// small probes, each of which includes this once.
#ifndef ZELBRIK_TEST_PPM_H
#define ZELBRIK_TEST_PPM_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // 8 bits a channel, row by row

    const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * w + x) * 3]; }
};

// The probe's name, for its messages.
extern const char *probe_name;

[[noreturn]] static void die(const char *message, const char *name)
{
    std::fprintf(stderr, "%s: %s: %s\n", probe_name, name, message);
    std::exit(2);
}

// Skips white space and comments between the fields of a PPM header.
static int read_header_number(FILE *f)
{
    int c = std::fgetc(f);
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c != EOF)
                c = std::fgetc(f);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            c = std::fgetc(f);
        } else {
            break;
        }
    }
    int n = 0, digits = 0;
    while (c >= '0' && c <= '9') {
        n = n * 10 + (c - '0');
        digits++;
        c = std::fgetc(f);
    }
    return digits ? n : -1;
}

// Reads the file name, or standard input for "-"; ends the probe with
// status 2 on anything but a binary PPM of 8 or 16 bits a channel.
static Image load_ppm(const char *name)
{
    bool piped = !std::strcmp(name, "-");
    FILE *f = piped ? stdin : std::fopen(name, "rb");
    if (!f)
        die("cannot open", name);
    Image im;
    if (std::fgetc(f) != 'P' || std::fgetc(f) != '6')
        die("not a binary PPM file", name);
    im.w = read_header_number(f);
    im.h = read_header_number(f);
    int maxval = read_header_number(f);
    if (im.w <= 0 || im.h <= 0 || (maxval != 255 && maxval != 65535))
        die("unsupported PPM header", name);
    // Screenshots come with 16 bits a channel, each the 8-bit value times
    // 257: the high byte is the value.
    int bytes = maxval == 255 ? 1 : 2;
    std::vector<unsigned char> raw((size_t)im.w * im.h * 3 * bytes);
    if (std::fread(raw.data(), 1, raw.size(), f) != raw.size())
        die("short pixel data", name);
    if (!piped)
        std::fclose(f);
    im.rgb.resize((size_t)im.w * im.h * 3);
    for (size_t i = 0; i < im.rgb.size(); i++)
        im.rgb[i] = raw[i * bytes];
    return im;
}

#endif
