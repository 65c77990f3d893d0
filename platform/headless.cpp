// Allegro under SYSTEM_NONE, with the pieces that system leaves out
// (headless.h).
#include "headless.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

static void executable_name(char *output, int size)
{
    // readlink writes no terminator, so one byte is held back: a size of 1024 reads at most 1023
    // characters. On failure (-1) the name becomes empty.
    ssize_t n = readlink("/proc/self/exe", output, (size_t)size - 1);
    output[n > 0 ? n : 0] = '\0';
}

static void *create_mutex(void)
{
    return new std::mutex;
}

static void destroy_mutex(void *m)
{
    delete (std::mutex *)m;
}

static void lock_mutex(void *m)
{
    ((std::mutex *)m)->lock();
}

static void unlock_mutex(void *m)
{
    ((std::mutex *)m)->unlock();
}

int start_headless_allegro(void)
{
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0)
        return -1;
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);
    // install_allegro sets system_driver, so this has to follow it.
    system_driver->get_executable_name = executable_name;
    // The four go in as a set: the others cast their pointer back to the std::mutex that
    // create_mutex made.
    if (!system_driver->create_mutex) {
        system_driver->create_mutex = create_mutex;
        system_driver->destroy_mutex = destroy_mutex;
        system_driver->lock_mutex = lock_mutex;
        system_driver->unlock_mutex = unlock_mutex;
    }
    return 0;
}
