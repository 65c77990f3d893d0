// The asset generator's one random source: a small fixed generator, so that
// every build paints and synthesises the same bytes.
#ifndef ZELBRIK_NOISE_H
#define ZELBRIK_NOISE_H

void seed_noise(unsigned s);
unsigned next_random(void);
float random_unit(void);  // 0 <= v < 1

// White noise for the sounds, -1 <= v < 1.
inline double white(void)
{
    return next_random() / 2147483648.0 - 1.0;
}

#endif
