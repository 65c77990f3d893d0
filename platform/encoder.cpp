// The encoder child and its two pipes (encoder.h).
#include "encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A queue beyond this waits for the child to take some.
static const size_t MOST_QUEUED = 4 << 20;

std::string find_program(const char *name)
{
    // An unset PATH falls back to the two usual directories. An empty entry means the current
    // directory, so "/a::/b" tries /a, then ".", then /b; `<=` in the loop lets a trailing colon
    // give such an entry too.
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        // Directories usually pass the X_OK test as well, hence the check for a regular file.
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
            return full;
        at = end + 1;
    }
    return "";
}

const char *start_encoder(Encoder *e, const std::string &program,
                          const std::vector<std::string> &args)
{
    int pipes[2][2];
    // Close-on-exec keeps the child from inheriting our write ends; holding them, it would never
    // see the end of its own input.
    if (pipe2(pipes[0], O_CLOEXEC) != 0)
        return std::strerror(errno);
    if (pipe2(pipes[1], O_CLOEXEC) != 0) {
        close(pipes[0][0]);
        close(pipes[0][1]);
        return std::strerror(errno);
    }
    // The array borrows the strings' memory and is built before the fork, so the child has nothing
    // to allocate.
    std::vector<char *> argv;
    argv.push_back((char *)program.c_str());
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(NULL);
    // A child that stops reading must not end us.
    std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0)
        return std::strerror(errno);
    if (pid == 0) {
        // Moved clear of 3 and 4 first: dup2 onto itself would keep
        // close-on-exec.
        int pictures = fcntl(pipes[0][0], F_DUPFD_CLOEXEC, 10);
        int sound = fcntl(pipes[1][0], F_DUPFD_CLOEXEC, 10);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(pictures, 3);
        dup2(sound, 4);
        execv(program.c_str(), argv.data());
        // A failed execv shows up only later, as status 127 from finish_encoder. _exit skips
        // flushing the stdio buffers copied from the parent.
        _exit(127);
    }
    // With our copies of the read ends gone, a write fails with EPIPE once the child closes its
    // own, which is how `broken` gets set.
    close(pipes[0][0]);
    close(pipes[1][0]);
    e->pid = (int)pid;
    e->fd[0] = pipes[0][1];
    e->fd[1] = pipes[1][1];
    e->broken = 0;
    for (int p = 0; p < 2; p++) {
        e->queue[p].clear();
        // Non-blocking, so that a write larger than the pipe's free room takes a part instead of
        // stalling.
        fcntl(e->fd[p], F_SETFL, fcntl(e->fd[p], F_GETFL) | O_NONBLOCK);
    }
    return NULL;
}

// One wait for either pipe to take bytes, and what it takes.
static void drain_once(Encoder *e)
{
    pollfd w[2];
    int n = 0, which[2];
    for (int p = 0; p < 2; p++)
        if (e->fd[p] >= 0 && !e->queue[p].empty()) {
            w[n].fd = e->fd[p];
            w[n].events = POLLOUT;
            which[n++] = p;
        }
    if (n == 0)
        return;
    if (poll(w, n, -1) < 0) {
        if (errno != EINTR)
            e->broken = 1;
        return;
    }
    for (int i = 0; i < n; i++) {
        // An error on a pipe also sets revents, and the write below then reports it.
        if (!w[i].revents)
            continue;
        std::vector<unsigned char> &q = e->queue[which[i]];
        ssize_t put = write(w[i].fd, q.data(), q.size());
        if (put > 0)
            q.erase(q.begin(), q.begin() + put);
        else if (put < 0 && errno != EAGAIN && errno != EINTR)
            e->broken = 1;
    }
}

// Up to 4 MiB just stays queued. With 5 MiB waiting, this returns after at least 1 MiB has gone;
// both pipes are served meanwhile, as the child may be waiting for the other one.
int send_encoder(Encoder *e, int pipe, const void *data, size_t size)
{
    if (e->broken || e->fd[pipe] < 0)
        return -1;
    const unsigned char *b = (const unsigned char *)data;
    e->queue[pipe].insert(e->queue[pipe].end(), b, b + size);
    while (!e->broken && e->queue[pipe].size() > MOST_QUEUED)
        drain_once(e);
    return e->broken ? -1 : 0;
}

void close_encoder_pipe(Encoder *e, int pipe)
{
    while (!e->broken && e->fd[pipe] >= 0 && !e->queue[pipe].empty())
        drain_once(e);
    if (e->fd[pipe] >= 0)
        close(e->fd[pipe]);
    // Marks the pipe closed: a second close does nothing and send_encoder refuses it. The queue
    // must be empty too, or finish_encoder's loop would never end.
    e->fd[pipe] = -1;
    e->queue[pipe].clear();
}

int finish_encoder(Encoder *e)
{
    // Both queues empty before either pipe closes; the closes then give the child its end of
    // input, so waitpid must come after them.
    while (!e->broken && (!e->queue[0].empty() || !e->queue[1].empty()))
        drain_once(e);
    close_encoder_pipe(e, 0);
    close_encoder_pipe(e, 1);
    int status;
    while (waitpid(e->pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
