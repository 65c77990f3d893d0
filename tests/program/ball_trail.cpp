// Measures the trail behind the balls of the end sequence, where each new
// frame is blended over the last: for every ball (its top-left corner "X Y"
// a line on standard input, as sprite_find prints them) and each of the
// four diagonals out of its centre, counts the pixels 5 to 9 steps away that
// are blended and lit: not a colour of the ball nor one of the plain colours
// given (the stars'), and with a channel of at least 32. (Old frames fade
// towards the darkest colour the palette's blends reach, near black; drawn
// too fast, that is all a ball leaves behind.) The status display's rows,
// the crossing sprite's and the paddles' columns are left out.
//
//   ball_trail SHOT BALL [R G B]...
//
// SHOT and BALL are binary PPM files. Prints the largest count, 0 to 5;
// exit status 0, or 2 on bad input.
#include "ppm.h"

#include <algorithm>
#include <array>
#include <set>

const char *probe_name = "ball_trail";

using Colour = std::array<unsigned char, 3>;

static Colour colour_at(const Image &im, int x, int y)
{
    const unsigned char *p = im.at(x, y);
    return {p[0], p[1], p[2]};
}

// Outside the field the trail is not looked for: the status display above
// row 30, the crossing sprite on rows 100 to 131, the paddles beside
// columns 20 and 300.
static bool in_field(const Image &shot, int x, int y)
{
    return x >= 20 && x < 300 && y >= 30 && y < shot.h && (y < 100 || y >= 132);
}

int main(int argc, char **argv)
{
    if (argc < 3 || (argc - 3) % 3 != 0) {
        std::fprintf(stderr, "usage: ball_trail SHOT BALL [R G B]... < BALL_POSITIONS\n");
        return 2;
    }
    Image shot = load_ppm(argv[1]);
    Image ball = load_ppm(argv[2]);
    std::set<Colour> plain;
    for (int y = 0; y < ball.h; y++)
        for (int x = 0; x < ball.w; x++)
            plain.insert(colour_at(ball, x, y));
    for (int i = 3; i < argc; i += 3)
        plain.insert({(unsigned char)std::atoi(argv[i]), (unsigned char)std::atoi(argv[i + 1]),
                      (unsigned char)std::atoi(argv[i + 2])});
    int best = 0, x, y;
    while (std::scanf("%d %d", &x, &y) == 2)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                int n = 0;
                for (int k = 5; k <= 9; k++) {
                    // The ball is 8 x 8: its centre lies between pixels 3 and 4.
                    int px = x + (sx < 0 ? 3 : 4) + sx * k;
                    int py = y + (sy < 0 ? 3 : 4) + sy * k;
                    if (!in_field(shot, px, py))
                        continue;
                    Colour c = colour_at(shot, px, py);
                    bool dark = c[0] < 32 && c[1] < 32 && c[2] < 32;
                    if (!plain.count(c) && !dark)
                        n++;
                }
                best = std::max(best, n);
            }
    std::printf("%d\n", best);
    return 0;
}
