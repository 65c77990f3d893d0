// Runs a program and writes down how it ended, from its raw wait status,
// which a shell's $? cannot tell apart: "exit N", or "signal N" with
// " core" when it dumped one.
//
//   wait_status FILE PROGRAM [ARGS...]
//
// The line goes to FILE once PROGRAM has ended; the exit status is 0, or
// 2 when PROGRAM could not be started or waited for. Signals sent to this
// process are not passed on: a test signals the program itself.
#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wait_status FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("wait_status: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::perror("wait_status: exec");
        _exit(127);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            std::perror("wait_status: waitpid");
            return 2;
        }
    FILE *f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    if (WIFSIGNALED(status))
        std::fprintf(f, "signal %d%s\n", WTERMSIG(status), WCOREDUMP(status) ? " core" : "");
    else
        std::fprintf(f, "exit %d\n", WEXITSTATUS(status));
    return std::fclose(f) == 0 ? 0 : 2;
}
