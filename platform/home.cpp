// The installed data directory and the player's own directory.
#include "home.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <allegro.h>

#ifndef ZELBRIK_DATA_FROM_GAMESDIR
#define ZELBRIK_DATA_FROM_GAMESDIR "../share/games/zelbrik"
#endif

static const char DATAFILE_NAME[] = "zelbrik.dat";
static const char HOME_NAME[] = "zelbrik";
static const mode_t PRIVATE_DIR_MODE = 0700;

static bool is_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory of the running executable, links resolved.
static std::string executable_dir(void)
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    if (!slash)
        return "";
    *slash = '\0';
    return path;
}

std::string installed_data_dir(void)
{
    std::string exe_dir = executable_dir();
    if (exe_dir.empty())
        return "";
    std::string dir = exe_dir + "/" + ZELBRIK_DATA_FROM_GAMESDIR;
    if (!is_file(dir + "/" + DATAFILE_NAME))
        return "";
    char real[PATH_MAX];
    return realpath(dir.c_str(), real) ? std::string(real) : dir;
}

// The XDG base directory rules: a relative path in the variable is invalid
// and ignored.
static std::string user_data_home(void)
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = std::getenv("HOME");
    if (!home || !home[0]) {
        struct passwd *pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : NULL;
    }
    if (!home || !home[0])
        return "";
    return std::string(home) + "/.local/share";
}

std::string default_home(void)
{
    std::string base = user_data_home();
    return base.empty() ? "" : base + "/" + HOME_NAME;
}

// mkdir -p with mode 0700 for every directory it makes. Returns false with
// errno set when one cannot be made.
static bool make_dirs(const std::string &dir)
{
    for (size_t end = 1; end <= dir.size(); end++) {
        if (end < dir.size() && dir[end] != '/')
            continue;
        std::string part = dir.substr(0, end);
        if (mkdir(part.c_str(), PRIVATE_DIR_MODE) == 0) {
            // The umask may have taken bits that the owner needs.
            chmod(part.c_str(), PRIVATE_DIR_MODE);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return true;
}

std::string enter_home(const std::string &dir)
{
    if (dir.empty())
        return "No directory for the player's files (HOME is not set)";
    if (!make_dirs(dir))
        return "Cannot create the directory '" + dir + "': " + std::strerror(errno);
    if (chdir(dir.c_str()) != 0)
        return "Cannot enter the directory '" + dir + "': " + std::strerror(errno);
    return "";
}

static void program_path(char *output, int size)
{
    ssize_t n = size > 0 ? readlink("/proc/self/exe", output, size - 1) : -1;
    if (n < 0)
        n = 0;
    if (size > 0)
        output[n] = '\0';
}

void name_program_for_allegro(void)
{
    if (system_driver)
        system_driver->get_executable_name = program_path;
}
