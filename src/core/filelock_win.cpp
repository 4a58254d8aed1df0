// The file lock on Windows: the lock file opened without sharing and deleted
// when its handle closes (also when the process dies).
#include "core/filelock.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

#include <windows.h>

namespace kemsa {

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
    if (handle_ >= 0)
        return true;
    const std::wstring path = lockPath_.toStdWString();
    const QDeadlineTimer deadline(timeoutMs);
    unsigned pause = 1;
    for (;;) {
        HANDLE h =
            ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<long long>(h);
            return true;
        }
        const DWORD error = ::GetLastError();
        // Held by another handle, or being deleted by the previous holder.
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pause + QRandomGenerator::global()->bounded(pause + 1));
        pause = pause < 16 ? pause * 2 : 16;
    }
}

void FileLock::Release()
{
    if (handle_ < 0)
        return;
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

}  // namespace kemsa
