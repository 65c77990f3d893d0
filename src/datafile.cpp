// Zelbrik: the checks on the asset datafile. Allegro's loader trusts every
// size and count it reads, so a damaged datafile crashes it, hangs it in its
// error path or makes it take gigabytes; and a zelbrik.dat in the current
// directory is outside input. So the file is read here first, through
// Allegro's packfile routines, and refused unless every object is whole
// and of a size the game can hold. After loading, every object must be of
// the kind the game expects at its position.
#include "zelbrik.h"

#include "modplayer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

// ---------------------------------------------------------------- limits

// The whole datafile, unpacked; ours is about 1 MB.
static const long MAX_DATAFILE_MB = 4;
static const long MAX_DATAFILE_BYTES = MAX_DATAFILE_MB * 1024 * 1024;
// Pictures: the 320 x 200 screen and a little more.
static const long MAX_PICTURE_W = 384;
static const long MAX_PICTURE_H = 240;
static const long MAX_GLYPH_SIZE = 64;
static const long MAX_FONT_GLYPHS = 4096;
static const long LAST_UNICODE = 0x10FFFF;
static const long MIN_SAMPLE_FREQ = 1000;
static const long MAX_SAMPLE_SECONDS = 10;
static const long MAX_PROPERTY_BYTES = 1024;
static const long PALETTE_BYTES = PAL_SIZE * 4;
static const int MAX_PALETTE_VALUE = 63;
static const int MONO_GLYPHS = 1;
static const int COLOUR_GLYPHS = 8;

// The grabber's own record, loaded as plain data.
#define DAT_GRABBER_INFO DAT_ID('i', 'n', 'f', 'o')

static const char CUT_SHORT[] = "is cut short";
static const char TOO_LONG[] = "is longer than its contents";
static const char NOT_A_DATAFILE[] = "it is not a datafile";
static const char CANNOT_READ[] = "it cannot be read";

// Room for a reason that carries numbers.
static char detail[80];

// ---------------------------------------------------------------- reading

// What is left of the bytes being checked.
struct Bytes {
    const unsigned char *p;
    long left;
};

static bool skip(Bytes *b, long n)
{
    if (n < 0 || n > b->left)
        return false;
    b->p += n;
    b->left -= n;
    return true;
}

// An unsigned number of n bytes, big-endian like everything in a datafile.
static bool get_number(Bytes *b, int n, long *v)
{
    if (b->left < n)
        return false;
    // Read unsigned: a long may be 32 bits (the web page's), and four
    // bytes with the top bit set must not shift into its sign.
    uint32_t u = 0;
    for (int i = 0; i < n; i++)
        u = u << 8 | b->p[i];
    *v = (long)u;
    return skip(b, n);
}

static long as_signed_16(long v)
{
    return v >= 0x8000 ? v - 0x10000 : v;
}

static long as_signed_32(long v)
{
    return (long)(int32_t)(uint32_t)v;
}

static const char *check_end(const Bytes &b)
{
    return b.left > 0 ? TOO_LONG : NULL;
}

// ---------------------------------------------------------------- contents

// 256 colours of red, green, blue and a pad byte; the colour tables are
// built from the three components, which must be 0 to 63.
static const char *check_palette(Bytes b)
{
    if (b.left < PALETTE_BYTES)
        return CUT_SHORT;
    for (int i = 0; i < PAL_SIZE; i++)
        for (int c = 0; c < 3; c++)
            if (b.p[4 * i + c] > MAX_PALETTE_VALUE)
                return "is a palette with a colour above 63";
    skip(&b, PALETTE_BYTES);
    return check_end(b);
}

// Colour depth, width and height, then a byte a pixel.
static const char *check_bitmap(Bytes b)
{
    long bits, w, h;
    if (!get_number(&b, 2, &bits) || !get_number(&b, 2, &w) || !get_number(&b, 2, &h))
        return CUT_SHORT;
    bits = as_signed_16(bits);
    if (bits != 8) {
        std::snprintf(detail, sizeof detail, "is a bitmap of %ld bits, not 8", bits);
        return detail;
    }
    if (w < 1 || h < 1)
        return "is an empty bitmap";
    if (w > MAX_PICTURE_W || h > MAX_PICTURE_H) {
        std::snprintf(detail, sizeof detail, "is a bitmap larger than %ld x %ld", MAX_PICTURE_W,
                      MAX_PICTURE_H);
        return detail;
    }
    if (!skip(&b, w * h))
        return CUT_SHORT;
    return check_end(b);
}

// Each glyph: width, height, then its rows, a bit or a byte a pixel.
static const char *check_glyphs(Bytes *b, int kind, long count)
{
    for (long i = 0; i < count; i++) {
        long w, h;
        if (!get_number(b, 2, &w) || !get_number(b, 2, &h))
            return CUT_SHORT;
        if (w < 1 || h < 1 || w > MAX_GLYPH_SIZE || h > MAX_GLYPH_SIZE) {
            std::snprintf(detail, sizeof detail, "is a font with a glyph of %ld x %ld pixels", w, h);
            return detail;
        }
        long row = kind == MONO_GLYPHS ? (w + 7) / 8 : w;
        if (!skip(b, row * h))
            return CUT_SHORT;
    }
    return NULL;
}

// The current font format (0), the number of ranges, then each range: its
// kind of glyphs, its first and last character and a glyph for each.
static const char *check_font(Bytes b)
{
    long format, ranges;
    if (!get_number(&b, 2, &format) || !get_number(&b, 2, &ranges))
        return CUT_SHORT;
    if (format != 0)
        return "is a font of an old format";
    if (ranges == 0)
        return "is a font with no characters";
    long last = -1, glyphs = 0, font_kind = 0;
    for (long r = 0; r < ranges; r++) {
        long kind, start, end;
        if (!get_number(&b, 1, &kind) || !get_number(&b, 4, &start) || !get_number(&b, 4, &end))
            return CUT_SHORT;
        start = as_signed_32(start);
        end = as_signed_32(end);
        if (kind != MONO_GLYPHS && kind != COLOUR_GLYPHS)
            return "is a font of an unknown kind";
        if (font_kind != 0 && kind != font_kind)
            return "is a font of mixed kinds";
        if (start < 0 || end > LAST_UNICODE)
            return "is a font with characters outside Unicode";
        if (start > end || start <= last)
            return "is a font with ranges out of order";
        glyphs += end - start + 1;
        if (glyphs > MAX_FONT_GLYPHS) {
            std::snprintf(detail, sizeof detail, "is a font of more than %ld characters",
                          MAX_FONT_GLYPHS);
            return detail;
        }
        if (const char *why = check_glyphs(&b, (int)kind, end - start + 1))
            return why;
        font_kind = kind;
        last = end;
    }
    return check_end(b);
}

// Bits (negative for stereo), frequency and length in frames, then the
// frames.
static const char *check_sample(Bytes b)
{
    long bits, freq, len;
    if (!get_number(&b, 2, &bits) || !get_number(&b, 2, &freq) || !get_number(&b, 4, &len))
        return CUT_SHORT;
    bits = as_signed_16(bits);
    long channels = bits < 0 ? 2 : 1;
    if (bits < 0)
        bits = -bits;
    if (bits != 8 && bits != 16) {
        std::snprintf(detail, sizeof detail, "is a sample of %ld bits", bits);
        return detail;
    }
    if (freq < MIN_SAMPLE_FREQ) {
        std::snprintf(detail, sizeof detail, "is a sample at %ld Hz", freq);
        return detail;
    }
    if (len == 0)
        return "is an empty sample";
    if (len > freq * MAX_SAMPLE_SECONDS) {
        std::snprintf(detail, sizeof detail, "is a sample longer than %ld seconds",
                      MAX_SAMPLE_SECONDS);
        return detail;
    }
    if (!skip(&b, len * channels * (bits / 8)))
        return CUT_SHORT;
    return check_end(b);
}

// The kinds the game can use, and plain data, which the loader copies as
// it is. Allegro has readers of its own for other kinds (nested datafiles,
// MIDI, sprites, ...) that the game never needs, so those are refused.
static const char *check_contents(long type, Bytes b)
{
    switch (type) {
    case DAT_PALETTE:
        return check_palette(b);
    case DAT_BITMAP:
        return check_bitmap(b);
    case DAT_FONT:
        return check_font(b);
    case DAT_SAMPLE:
        return check_sample(b);
    case DAT_MOD:
        // Checked with sound or without: the file is good or bad either way.
        return check_mod(b.p, b.left);
    case DAT_DATA:
    case DAT_GRABBER_INFO:
        return NULL;
    default:
        return "is of a kind the game does not read";
    }
}

// ---------------------------------------------------------------- objects

// Packed objects unpack from memory: Allegro's LZSS reader takes a packfile.
struct Memory_File {
    const unsigned char *p;
    long left;
};

static int memory_getc(void *userdata)
{
    Memory_File *m = (Memory_File *)userdata;
    if (m->left <= 0)
        return EOF;
    m->left--;
    return *m->p++;
}

static int memory_ungetc(int c, void *userdata)
{
    (void)userdata;
    (void)c;
    return EOF;
}

static long memory_fread(void *p, long n, void *userdata)
{
    Memory_File *m = (Memory_File *)userdata;
    if (n > m->left)
        n = m->left;
    std::memcpy(p, m->p, n);
    m->p += n;
    m->left -= n;
    return n;
}

static int memory_putc(int c, void *userdata)
{
    (void)c;
    (void)userdata;
    return EOF;
}

static long memory_fwrite(const void *p, long n, void *userdata)
{
    (void)p;
    (void)n;
    (void)userdata;
    return 0;
}

static int memory_fseek(void *userdata, int offset)
{
    Memory_File *m = (Memory_File *)userdata;
    if (offset < 0 || offset > m->left)
        return -1;
    m->p += offset;
    m->left -= offset;
    return 0;
}

static int memory_feof(void *userdata)
{
    return ((Memory_File *)userdata)->left <= 0;
}

static int memory_ferror(void *userdata)
{
    (void)userdata;
    return 0;
}

static int memory_fclose(void *userdata)
{
    (void)userdata;
    return 0;
}

static const PACKFILE_VTABLE memory_vtable = {
    memory_fclose, memory_getc,  memory_ungetc, memory_fread, memory_putc,
    memory_fwrite, memory_fseek, memory_feof,   memory_ferror,
};

// True when the packed bytes give size bytes into out and not one packed
// byte is left over: the loader goes on to the next object where unpacking
// stopped, not where the stored size says.
static bool unpack(Bytes packed, long size, std::vector<unsigned char> *out)
{
    Memory_File m = {packed.p, packed.left};
    out->assign(size, 0);
    PACKFILE *f = pack_fopen_vtable(&memory_vtable, &m);
    LZSS_UNPACK_DATA *lzss = create_lzss_unpack_data();
    long got = 0;
    if (f && lzss && size > 0)
        got = lzss_read(f, lzss, (int)size, out->data());
    if (lzss)
        free_lzss_unpack_data(lzss);
    if (f)
        pack_fclose(f);
    return f && lzss && got == size && m.left == 0;
}

// Properties ("prop", their kind, size and text) come before the object.
static const char *check_properties(Bytes *b)
{
    while (b->left >= 4 && std::memcmp(b->p, "prop", 4) == 0) {
        long id, size;
        if (!skip(b, 4) || !get_number(b, 4, &id) || !get_number(b, 4, &size) || !skip(b, size))
            return CUT_SHORT;
        if (size > MAX_PROPERTY_BYTES)
            return "has a property too long";
    }
    return NULL;
}

// One object: its properties, type, stored size and full size (negative
// when the object is packed), then its data. unpacked counts the bytes of
// all objects so far; buffer holds the data of a packed object.
static const char *check_object(Bytes *b, long *unpacked, std::vector<unsigned char> *buffer)
{
    if (const char *why = check_properties(b))
        return why;
    long type, stored, full;
    if (!get_number(b, 4, &type) || !get_number(b, 4, &stored) || !get_number(b, 4, &full))
        return CUT_SHORT;
    stored = as_signed_32(stored);
    full = as_signed_32(full);
    Bytes data = {b->p, stored};
    if (!skip(b, stored))
        return CUT_SHORT;
    if (full >= 0 && full != stored)
        return "has sizes that disagree";
    if (full < 0) {
        full = -full;
        if (*unpacked + full > MAX_DATAFILE_BYTES)
            return "is too large";
        if (!unpack(data, full, buffer))
            return "does not unpack to its size";
        data = Bytes{buffer->data(), full};
    }
    *unpacked += full;
    return check_contents(type, data);
}

static const char *check_objects(Bytes b)
{
    static char why[128];
    long magic, count;
    if (!get_number(&b, 4, &magic) || magic != DAT_MAGIC)
        return NOT_A_DATAFILE;
    if (!get_number(&b, 4, &count))
        return "it is cut short";
    long unpacked = 0;
    std::vector<unsigned char> buffer;
    for (long n = 0; n < count; n++) {
        if (const char *problem = check_object(&b, &unpacked, &buffer)) {
            std::snprintf(why, sizeof why, "object %ld %s", n, problem);
            return why;
        }
    }
    return NULL;
}

// ---------------------------------------------------------------- files

static bool is_appended(const char *name)
{
    return std::strcmp(name, "#") == 0;
}

static const char *too_large(void)
{
    std::snprintf(detail, sizeof detail, "it is larger than %ld MB", MAX_DATAFILE_MB);
    return detail;
}

// The datafile's bytes after the pack magic, unpacked when the file is
// packed: at most one byte more than a datafile may hold is read.
static const char *read_datafile(const char *name, std::vector<unsigned char> *data)
{
    static const long BLOCK = 64 * 1024;
    errno = 0;
    PACKFILE *f = pack_fopen(name, F_READ_PACKED);
    if (!f)
        return errno == EDOM ? NOT_A_DATAFILE : CANNOT_READ;
    std::vector<unsigned char> block(BLOCK);
    long got;
    while ((long)data->size() <= MAX_DATAFILE_BYTES && (got = pack_fread(block.data(), BLOCK, f)) > 0)
        data->insert(data->end(), block.begin(), block.begin() + got);
    pack_fclose(f);
    if ((long)data->size() > MAX_DATAFILE_BYTES)
        return too_large();
    return NULL;
}

int datafile_exists(const char *name)
{
    if (is_appended(name)) {
        PACKFILE *f = pack_fopen(name, F_READ);
        if (f)
            pack_fclose(f);
        return f != NULL;
    }
    struct stat st;
    return stat(name, &st) == 0 || errno != ENOENT;
}

const char *check_datafile_file(const char *name)
{
    if (!is_appended(name)) {
        // Only a regular file is opened: a FIFO or a device could block
        // start-up or never end.
        struct stat st;
        if (stat(name, &st) != 0)
            return CANNOT_READ;
        if (!S_ISREG(st.st_mode))
            return "it is not a regular file";
        if (st.st_size > MAX_DATAFILE_BYTES + 4)
            return too_large();
    }
    std::vector<unsigned char> data;
    if (const char *why = read_datafile(name, &data))
        return why;
    return check_objects(Bytes{data.data(), (long)data.size()});
}

// ---------------------------------------------------------------- kinds

// The kind that must stand at each position of zelbrik.dat.
static int expected_type(int n)
{
    static const int kinds[DAT_OBJECT_COUNT] = {
#define ZELBRIK_OBJECT_KIND(name, kind, file) kind,
        ZELBRIK_OBJECTS(ZELBRIK_OBJECT_KIND)
#undef ZELBRIK_OBJECT_KIND
    };
    return kinds[n];
}

static const char *type_name(int type)
{
    switch (type) {
    case DAT_PALETTE:
        return "a palette";
    case DAT_FONT:
        return "a font";
    case DAT_SAMPLE:
        return "a sample";
    case DAT_MOD:
        return "a music module";
    default:
        return "a bitmap";
    }
}

// Returns why the datafile cannot serve the game, or NULL when it can: it
// must hold every object the game uses, each of the right kind, with
// pictures in the game's 8-bit colour.
const char *check_datafile(const DATAFILE *d)
{
    static char why[80];
    int count = 0;
    while (count < DAT_OBJECT_COUNT && d[count].type != DAT_END)
        count++;
    if (count < DAT_OBJECT_COUNT) {
        std::snprintf(why, sizeof why, "it holds %d objects, not %d", count, DAT_OBJECT_COUNT);
        return why;
    }
    for (int n = 0; n < DAT_OBJECT_COUNT; n++) {
        int type = expected_type(n);
        bool ok = d[n].type == type && d[n].dat != NULL;
        if (ok && type == DAT_BITMAP)
            ok = bitmap_color_depth((BITMAP *)d[n].dat) == 8;
        if (!ok) {
            std::snprintf(why, sizeof why, "object %d is not %s", n, type_name(type));
            return why;
        }
    }
    return NULL;
}

// ---------------------------------------------------------------- hash

static void mix_bytes(uint64_t *h, const void *data, size_t n)
{
    const unsigned char *p = (const unsigned char *)data;
    for (size_t i = 0; i < n; i++) {
        *h ^= p[i];
        *h *= 1099511628211ull;
    }
}

static void mix_word(uint64_t *h, uint32_t v)
{
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    mix_bytes(h, b, 4);
}

// The kind and size of every object, with the pixels, samples and colours
// themselves: the parts that decide a match or what is seen and heard.
uint64_t hash_datafile(const DATAFILE *d)
{
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; d && d[i].type != DAT_END; i++) {
        mix_word(&h, (uint32_t)d[i].type);
        mix_word(&h, (uint32_t)d[i].size);
        if (d[i].type == DAT_BITMAP) {
            const BITMAP *b = (const BITMAP *)d[i].dat;
            mix_word(&h, (uint32_t)b->w);
            mix_word(&h, (uint32_t)b->h);
            for (int y = 0; y < b->h; y++)
                mix_bytes(&h, b->line[y], (size_t)b->w);
        } else if (d[i].type == DAT_SAMPLE) {
            const SAMPLE *s = (const SAMPLE *)d[i].dat;
            mix_word(&h, (uint32_t)s->freq);
            size_t bytes = (size_t)s->len * (s->bits / 8) * (s->stereo ? 2 : 1);
            mix_bytes(&h, s->data, bytes);
        } else if (d[i].type == DAT_PALETTE) {
            mix_bytes(&h, d[i].dat, sizeof(RGB) * PAL_SIZE);
        }
    }
    return h;
}
