// The installed data directory and the player's own directory.
#include "home.h"

#include "files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

std::string home_dir(void)
{
    const char *home = std::getenv("HOME");
    if (!home || !home[0]) {
        struct passwd *pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : NULL;
    }
    return home && home[0] ? home : "";
}

// The XDG base directory rules: a relative path in the variable is invalid
// and ignored; without it, the place under the home directory.
static std::string user_dir(const char *variable, const char *under_home)
{
    const char *xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/" + HOME_NAME;
    std::string home = home_dir();
    return home.empty() ? "" : home + "/" + under_home + "/" + HOME_NAME;
}

std::string default_home(void)
{
    return user_dir("XDG_DATA_HOME", ".local/share");
}

std::string default_config_dir(void)
{
    return user_dir("XDG_CONFIG_HOME", ".config");
}

std::string below_home(const std::string &dir)
{
    std::string home = home_dir();
    if (home.empty() || dir.compare(0, home.size(), home) != 0 || dir[home.size()] != '/')
        return "";
    struct stat st;
    if (stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "";
    return "The home directory '" + home + "' is not there to keep the player's files in";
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

std::string make_home(const std::string &dir)
{
    if (dir.empty())
        return "No directory for the player's files (HOME is not set)";
    if (!make_dirs(dir))
        return "Cannot create the directory '" + dir + "': " + std::strerror(errno);
    return "";
}

std::string enter_home(const std::string &dir)
{
    std::string why = make_home(dir);
    if (!why.empty())
        return why;
    if (chdir(dir.c_str()) != 0)
        return "Cannot enter the directory '" + dir + "': " + std::strerror(errno);
    return "";
}

// A file moved to another file system: copied whole, then the old one
// removed. Returns false with errno, the old one left, on a failure.
static bool copy_over(const std::string &from, const std::string &to)
{
    std::vector<unsigned char> bytes;
    if (read_whole_file(from.c_str(), 1 << 20, &bytes) != 0)
        return false;
    if (save_player_file(to.c_str(), bytes.data(), bytes.size()) != 0)
        return false;
    return unlink(from.c_str()) == 0 || errno == ENOENT;
}

std::string move_to_place(const std::string &from, const std::string &to)
{
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 || errno != ENOENT || lstat(from.c_str(), &st) != 0)
        return "";
    if (rename(from.c_str(), to.c_str()) == 0 || (errno == EXDEV && copy_over(from, to)))
        return "Zelbrik: moved '" + from + "' to '" + to + "', where it is kept from now on";
    return "Zelbrik: could not move '" + from + "' to '" + to + "': " + std::strerror(errno) +
           "; it is read where it is";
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
