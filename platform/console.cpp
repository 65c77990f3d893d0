// Standard streams that are always there, and no death by SIGPIPE.
#include "console.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void guard_console(void)
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        // open takes the lowest free number, which is fd.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
    }
    signal(SIGPIPE, SIG_IGN);
}

void write_stderr(const char *text)
{
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= (size_t)w;
    }
}
