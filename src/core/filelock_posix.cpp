// The file lock on POSIX systems: flock(2) on the lock file and on the target.
#include "core/filelock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kemsa {

namespace {

// Opens `path` and locks it, waiting until `deadline`. The lock counts only
// while the path still names the file that was locked: the lock file's
// holder removes it as it releases, and a target may be replaced by a
// rename, so a waiter that finally locks what it opened may hold a file no
// longer at the path; it then starts again with what the path names now.
// Returns the descriptor, or -1 with errno set (EWOULDBLOCK when the wait
// ran out, EINVAL for something other than a regular file).
int LockAtPath(const QByteArray& path, int openFlags, const QDeadlineTimer& deadline)
{
    unsigned pause = 1;
    for (;;) {
        const int fd = ::open(path.constData(), openFlags | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0)
            return -1;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        // The same descriptor is tried again while waiting: the file it opened
        // is the one the holder before us locked.
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            const int error = errno;
            if ((error != EWOULDBLOCK && error != EINTR) || deadline.hasExpired()) {
                ::close(fd);
                errno = error == EINTR ? EWOULDBLOCK : error;
                return -1;
            }
            // Short, jittered steps: a write takes a millisecond or two, and two
            // waiters should not retry in lockstep.
            QThread::msleep(pause + QRandomGenerator::global()->bounded(pause + 1));
            pause = pause < 16 ? pause * 2 : 16;
        }
        struct stat atPath {};
        if (::stat(path.constData(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
            held.st_ino == atPath.st_ino)
            return fd;
        ::close(fd);
    }
}

bool FolderTakesNoFile(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace

FileLock::FileLock(const QString& targetPath)
    : targetPath_(targetPath), lockPath_(targetPath + QStringLiteral(".lock"))
{
}

FileLock::~FileLock()
{
    Release();
}

bool FileLock::Acquire(int timeoutMs)
{
    if (handle_ >= 0 || targetHandle_ >= 0)
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    const int lockFd = LockAtPath(QFile::encodeName(lockPath_), O_RDWR | O_CREAT, deadline);
    // No lock file where the folder takes none: the target's lock is all there
    // is, and enough, since such a copy cannot create the target either.
    if (lockFd < 0 && !FolderTakesNoFile(errno))
        return false;  // no folder, held too long, or something in the lock file's place
    handle_ = lockFd;
    const int targetFd = LockAtPath(QFile::encodeName(targetPath_), O_RDONLY, deadline);
    if (targetFd >= 0) {
        targetHandle_ = targetFd;
        return true;
    }
    // A missing target is created under the lock file alone.
    if (errno == ENOENT && handle_ >= 0)
        return true;
    Release();
    return false;
}

void FileLock::Release()
{
    if (targetHandle_ >= 0) {
        ::close(static_cast<int>(targetHandle_));
        targetHandle_ = -1;
    }
    if (handle_ < 0)
        return;
    ::unlink(QFile::encodeName(lockPath_).constData());
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace kemsa
