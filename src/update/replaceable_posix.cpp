// The replaceability check on POSIX terms.
#ifndef _WIN32

#include "update/replaceable.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kemsa {

bool CanReplaceExecutable(const QString& file, QString* why)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (file.isEmpty() || stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(QStringLiteral("it is not a file"));
    // Root may write any file, so the permission bit is read itself: a
    // file without it was made read-only on purpose.
    if ((st.st_mode & S_IWUSR) == 0)
        return fail(QStringLiteral("the file is read-only"));
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    // The effective user decides, as it will for the upgrader's renames; a
    // read-only file system fails here for root as well.
    if (faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return fail(QStringLiteral("its folder cannot be written: ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
    // In a sticky folder (such as /tmp) only the owner of a file or of the
    // folder may rename or delete it.
    struct stat dir {};
    const uid_t me = geteuid();
    if (stat(folder.constData(), &dir) == 0 && (dir.st_mode & S_ISVTX) && me != 0 &&
        st.st_uid != me && dir.st_uid != me)
        return fail(QStringLiteral("its folder lets only the file's owner replace it"));
    return true;
}

bool IsSystemInstallFolder(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty())
        return false;
    static const char* const prefixes[] = {"/usr", "/opt",   "/bin",   "/sbin",
                                           "/lib", "/lib32", "/lib64", "/libx32"};
    bool system = false;
    for (const char* prefix : prefixes) {
        const QString p = QLatin1String(prefix);
        if (real == p || real.startsWith(p + QLatin1Char('/')))
            system = true;
    }
    if (!system)
        return false;
    struct stat st {};
    return stat(QFile::encodeName(real).constData(), &st) == 0 && st.st_uid == 0;
}

}  // namespace kemsa

#endif
