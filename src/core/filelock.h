// An exclusive lock that serialises the read-modify-write of one file between
// threads and between running copies of the program. It lives in a lock file
// beside the target ("<target>.lock"), held with the operating system's own
// file lock, so a copy that dies never leaves a lock behind; the lock file is
// removed again on release.
#pragma once

#include <QString>

namespace kemsa {

class FileLock {
public:
    explicit FileLock(const QString& targetPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits up to `timeoutMs` for the lock. False when it was not obtained
    // (held elsewhere for too long, or the folder cannot hold a lock file).
    bool Acquire(int timeoutMs);
    void Release();

private:
    QString lockPath_;
    long long handle_ = -1;  // file descriptor or Windows HANDLE while held
};

}  // namespace kemsa
