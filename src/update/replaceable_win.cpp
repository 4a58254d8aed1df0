// The replaceability check on Windows terms: the read-only attribute, and a
// probe file, because only an attempt tells what a folder's access control
// list allows this user.
#ifdef _WIN32

#include "update/replaceable.h"

#include <QCoreApplication>
#include <QDir>

#include <string>

#include <windows.h>

namespace kemsa {

// Reads the attributes first, then proves the folder writable by creating a probe file in it; the
// probe is opened with DELETE access and delete-on-close, so closing the handle removes it again.
bool CanReplaceExecutable(const QString& file, QString* why)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
    const DWORD attributes =
        file.isEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    // A folder, or a path whose attributes cannot be read, counts as not a file; an empty path
    // never reaches GetFileAttributesW.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(QStringLiteral("it is not a file"));
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return fail(QStringLiteral("the file is read-only"));
    // The probe's name carries this process's id, so two running copies probing one folder do not
    // meet; with CREATE_NEW an existing file of that name also fails the check.
    const QString probe = QFileInfo(file).absolutePath() + QStringLiteral("/.kemsa-write-probe-") +
                          QString::number(QCoreApplication::applicationPid());
    const std::wstring probePath = QDir::toNativeSeparators(probe).toStdWString();
    const HANDLE handle =
        CreateFileW(probePath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(QStringLiteral("its folder cannot be written (error %1)").arg(GetLastError()));
    CloseHandle(handle);
    return true;
}

// On Windows every folder is treated as portable.
bool IsSystemInstallFolder(const QString&)
{
    return false;
}

}  // namespace kemsa

#endif
