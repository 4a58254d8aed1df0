/*
 * Removes the work folders that earlier runs left in the temporary folder. RemoveLeftWorkFolders
 * lists the folder once and uses WorkFolderPid to turn each name into a process id. A folder is
 * removed only when it is a real directory owned by the effective user and ProcessExists reports
 * its process gone. RemoveLeftWorkFoldersOnce runs this through std::call_once, so repeated or
 * concurrent calls scan only once.
 */
#include "update/workfolders.h"

#include "core/logging.h"
#include "update/smartupdate.h"

#include <QDir>

#include <cerrno>
#include <mutex>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kemsa {
namespace {

// The process id in a work folder's name, or 0 when the name is not one.
int64_t WorkFolderPid(std::string_view name)
{
    const std::string_view prefix = kWorkFolderPrefix;
    if (name.substr(0, prefix.size()) != prefix)
        return 0;
    name.remove_prefix(prefix.size());
    const size_t dash = name.find('-');
    // After the prefix there must be 1 to 10 digits, a dash and exactly six letters or digits. For
    // "1234-ab12CD" the dash is at 4 and the size is 11 = 4 + 7. Ten digits cannot overflow
    // int64_t.
    if (dash == 0 || dash == std::string_view::npos || dash > 10 || name.size() != dash + 7)
        return 0;
    int64_t pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = dash + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return 0;
    }
    return pid;
}

}  // namespace

bool ProcessExists(int64_t pid)
{
    // Ids of 0 or below would address process groups with kill. An id that changes when narrowed
    // to pid_t would reach some other process. Signal 0 only checks that the target exists.
    if (pid <= 0 || pid != int64_t(pid_t(pid)))
        return false;
    // EPERM: it exists, under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int RemoveLeftWorkFolders(const QString& folder)
{
    const QString path = folder.isEmpty() ? QDir::tempPath() : folder;
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    // A folder that cannot be opened counts as nothing removed.
    if (!dir)
        return 0;
    int removed = 0;
    const int64_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const int64_t pid = WorkFolderPid(entry->d_name);
        // A name that is not a work folder gives 0; the current run's own folder is never touched.
        if (pid == 0 || pid == self)
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW stats the entry itself, so a link to a folder is skipped, not
        // followed. The process check comes last, after the cheaper tests.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || ProcessExists(pid))
            continue;
        const QString left = path + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        if (QDir(left).removeRecursively()) {
            ++removed;
            qCDebug(lcUpdate, "removed the work folder %s of an earlier run",
                    qPrintable(LogPath(left)));
        } else {
            qCWarning(lcUpdate, "the work folder %s of an earlier run was not removed",
                      qPrintable(LogPath(left)));
        }
    }
    ::closedir(dir);
    return removed;
}

void RemoveLeftWorkFoldersOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { RemoveLeftWorkFolders(); });
}

}  // namespace kemsa
