// Everything the upgrader asks of the operating system, on POSIX terms.
#include "upgrader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace kemsa::upgrader {
namespace {

std::string ErrnoText(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// A zombie has ended; only its parent has not collected it yet. Without
// /proc the answer is "not a zombie", which only makes the wait longer.
bool IsZombie(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The command name in parentheses may hold anything, so the state is
    // the first field after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    return line[close + 2] == 'Z';
}

bool ProcessRuns(pid_t pid)
{
    if (kill(pid, 0) != 0 && errno != EPERM)  // EPERM: it exists, as someone else
        return false;
    return !IsZombie(pid);
}

int g_lastRenameErrno = 0;

}  // namespace

void SleepMs(long long ms)
{
    if (ms <= 0)
        return;
    timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

bool WaitForProcessEnd(long long pid, long long pollMs, long long limitMs)
{
    // 0 and negative numbers address process groups in kill(), and waiting
    // for ourselves could never end: none of them is a process to wait for.
    if (pid <= 0 || pid > INT_MAX || pid == getpid())
        return true;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (!ProcessRuns(static_cast<pid_t>(pid)))
            return true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long elapsed =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= limitMs)
            return false;
        SleepMs(pollMs);
    }
}

std::string RealPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string out(resolved);
    free(resolved);
    return out;
}

std::string OwnFolder()
{
    const std::string self = RealPath("/proc/self/exe");
    return self.empty() ? self : FolderOf(self);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NameExists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void MakeOwnerWritable(const std::string& path)
{
    struct stat st {};
    // lstat: a link is never followed, so a planted link cannot make some
    // other file writable.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR))
        return;
    chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

bool TakeModeOf(const std::string& model, const std::string& path, std::string& error)
{
    struct stat old {};
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file: " + path;
        return false;
    }
    // Without a model the owner can at least run it. Set-id bits are never
    // carried over: the new file is not the one they were granted to.
    mode_t mode = (st.st_mode & 0777) | S_IXUSR;
    if (lstat(model.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = (old.st_mode & 0777) | S_IRUSR | S_IWUSR | S_IXUSR;
    if ((st.st_mode & 07777) != mode && chmod(path.c_str(), mode) != 0) {
        error = ErrnoText("cannot set the permissions of", path);
        return false;
    }
    return true;
}

bool RemoveName(const std::string& path, std::string& error)
{
    if (unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    error = ErrnoText("cannot delete", path);
    return false;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& error)
{
    if (rename(from.c_str(), to.c_str()) == 0) {
        g_lastRenameErrno = 0;
        return true;
    }
    g_lastRenameErrno = errno;
    error = "cannot rename " + from + " to " + to + ": " + std::strerror(errno);
    return false;
}

bool LastRenameCrossedFileSystems()
{
    return g_lastRenameErrno == EXDEV;
}

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& error)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = ErrnoText("cannot open", from);
        return false;
    }
    struct stat st {};
    if (fstat(in, &st) != 0) {
        error = ErrnoText("cannot read", from);
        close(in);
        return false;
    }
    // The temporary name is unique and created exclusively with owner-only
    // permissions, next to the target so the final rename stays on one file
    // system and replaces the target in one step.
    const auto slash = to.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : to.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? to : to.substr(slash + 1);
    std::string temp = dir + "." + base + ".upgrading-XXXXXX";
    const int out = mkstemp(temp.data());
    if (out < 0) {
        error = ErrnoText("cannot create a temporary file beside", to);
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = ErrnoText("cannot read", from);
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                error = ErrnoText("cannot write", temp);
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    close(in);
    // Permission bits only: a copy never gains set-id bits.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (ok &&
        (fchmod(out, st.st_mode & 0777) != 0 || futimens(out, times) != 0 || fsync(out) != 0)) {
        error = ErrnoText("cannot finish", temp);
        ok = false;
    }
    if (close(out) != 0 && ok) {
        error = ErrnoText("cannot write", temp);
        ok = false;
    }
    if (ok && rename(temp.c_str(), to.c_str()) != 0) {
        error = ErrnoText("cannot move into place", to);
        ok = false;
    }
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool RemoveFolderWithFiles(const std::string& folder, std::string& error)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        error = "not a folder of this user: " + folder;
        return false;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        error = ErrnoText("cannot read", folder);
        return false;
    }
    // Names first, removals after: what readdir returns while entries go
    // is unspecified.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // unlinkat without AT_REMOVEDIR removes files and links only.
    for (const auto& name : names)
        unlinkat(dirfd(dir), name.c_str(), 0);
    closedir(dir);
    if (rmdir(folder.c_str()) != 0) {
        error = ErrnoText("cannot remove", folder);
        return false;
    }
    return true;
}

std::vector<std::string> CurrentEnvironment()
{
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e)
        out.emplace_back(*e);
    return out;
}

bool StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  std::string& error)
{
    if (argv.empty()) {
        error = "nothing to start";
        return false;
    }
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& a : argv)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    std::vector<char*> env;
    env.reserve(environment.size() + 1);
    for (const auto& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the exact path, never a search of PATH
    // and never a shell.
    const int rc = posix_spawn(&pid, raw[0], nullptr, &attr, raw.data(), env.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

}  // namespace kemsa::upgrader
