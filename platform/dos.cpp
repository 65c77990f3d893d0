#include "dos.h"

#include <cstdio>
#include <unistd.h>

int dpmi_lock_data(void *, unsigned long) { return 0; }

int dpmi_lock_code(void *, unsigned long) { return 0; }

void clrscr(void)
{
    if (!isatty(STDOUT_FILENO))
        return;
    // Erase the screen and put the cursor at the top left.
    std::fputs("\033[2J\033[H", stdout);
    std::fflush(stdout);
}
