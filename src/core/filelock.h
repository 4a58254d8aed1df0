// An exclusive lock that serialises the read-modify-write of one file between
// threads and between running copies of the program. It is held with the
// operating system's own file locks, so a copy that dies never leaves a lock
// behind.
//
// The lock has two parts. A lock file beside the target ("<target>.lock"),
// removed again on release, serialises the creation of a missing target.
// On POSIX systems the target itself, when it exists, is locked too: a
// folder that takes no new file (a shared folder whose files may be written,
// but not its list) cannot hold a lock file, and a copy working there locks
// only the target and writes it in place; copies that can create the lock
// file still meet it on the target. Readers share the target's lock (see
// ini.cpp), so they never read a file half written in place.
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
    // (held elsewhere for too long; the folder cannot hold a lock file and the
    // target does not exist; the target is not a regular file).
    bool Acquire(int timeoutMs);
    void Release();

private:
    QString targetPath_;
    QString lockPath_;
    long long handle_ = -1;        // the lock file's descriptor or Windows HANDLE while held
    long long targetHandle_ = -1;  // the target's descriptor while locked (POSIX)
};

}  // namespace kemsa
