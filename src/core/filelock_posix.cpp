// The file lock on POSIX systems: flock(2) on the lock file.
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

FileLock::FileLock(const QString& targetPath) : lockPath_(targetPath + QStringLiteral(".lock")) {}

FileLock::~FileLock()
{
    Release();
}

bool FileLock::Acquire(int timeoutMs)
{
    if (handle_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockPath_);
    const QDeadlineTimer deadline(timeoutMs);
    unsigned pause = 1;
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;  // no folder, or no right to write there: waiting won't help
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before us removes the lock file as it releases; a lock
            // on a file that is no longer at the path locks nothing.
            struct stat held {};
            struct stat atPath {};
            if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &atPath) == 0 &&
                held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino) {
                handle_ = fd;
                return true;
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && error != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        // Short, jittered steps: a write takes a millisecond or two, and two
        // waiters should not retry in lockstep.
        QThread::msleep(pause + QRandomGenerator::global()->bounded(pause + 1));
        pause = pause < 16 ? pause * 2 : 16;
    }
}

void FileLock::Release()
{
    if (handle_ < 0)
        return;
    ::unlink(QFile::encodeName(lockPath_).constData());
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace kemsa
