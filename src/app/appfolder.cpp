/*
 * Picks the folder where the program keeps its data and makes sure it exists. ApplicationFolder
 * tries KEMSA_HOME, then the executable's own folder, then the user's data folder, and returns the
 * choice through WithSlash so callers can append file names directly. On Windows a missing
 * KEMSA_HOME folder is made with QDir::mkpath. Elsewhere the helpers check whether the
 * executable's folder is writable, find the home folder, and create each missing folder piece by
 * piece with mode 0700. On failure the result is empty, and the reason goes into the optional
 * error string.
 */
#include "app/appfolder.h"

#include "update/replaceable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kemsa {

namespace {

QString WithSlash(const QString& folder)
{
    // cleanPath removes repeated and trailing separators, so "/a//b/" becomes "/a/b" and then
    // "/a/b/", with exactly one slash appended.
    return QDir::cleanPath(folder) + QLatin1Char('/');
}

#ifndef Q_OS_WIN

QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    // Used only when HOME is empty: the password entry of the effective user, the same user whose
    // rights decide every write.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return QFile::decodeName(pw->pw_dir);
    return {};
}

// Makes `folder` and every missing folder above it, each readable only by
// this user (the data may hold account passwords and phone numbers). An
// existing folder keeps its permissions.
bool MakeOwnerOnly(const QString& folder, QString* error)
{
    const QString clean = QDir::cleanPath(folder);
    QString path;
    // For "/home/u" the parts are "", "home" and "u". The empty first part is skipped, and mkdir
    // then runs on "/home" and "/home/u" in turn.
    const QStringList parts = clean.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += QLatin1Char('/');
        path += parts[i];
        if (path.isEmpty() || parts[i].isEmpty())
            continue;
        const QByteArray native = QFile::encodeName(path);
        // EEXIST is accepted even when the existing entry is not a folder; the final stat below
        // catches that case for the last part.
        if (mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        if (error)
            *error = QStringLiteral("the folder %1 cannot be made: %2")
                         .arg(QDir::toNativeSeparators(path),
                              QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    // The loop only proves that each mkdir succeeded or hit an existing name, so this check
    // confirms the target really is a folder.
    if (stat(QFile::encodeName(clean).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error)
            *error = QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(clean));
        return false;
    }
    return true;
}

bool IsPortableFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    // The effective user decides, as it does for every file written there.
    return faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0 &&
           !IsSystemInstallFolder(folder);
}

#endif

}  // namespace

QString ApplicationFolder(const QString& exePath, QString* error)
{
    const QString exeFolder = QFileInfo(exePath).absolutePath();
    const QString home = qEnvironmentVariable("KEMSA_HOME");
#ifdef Q_OS_WIN
    if (!home.isEmpty()) {
        const QString folder = QFileInfo(home).absoluteFilePath();
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("the folder %1 cannot be made")
                             .arg(QDir::toNativeSeparators(folder));
            return {};
        }
        return WithSlash(folder);
    }
    return WithSlash(exeFolder);
#else
    QString folder;
    if (!home.isEmpty()) {
        folder = QFileInfo(home).absoluteFilePath();
    } else if (IsPortableFolder(exeFolder)) {
        return WithSlash(exeFolder);
    } else {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        // An empty or relative XDG_DATA_HOME is ignored, and the home folder is used instead.
        if (!QDir::isAbsolutePath(data)) {
            const QString userHome = HomeFolder();
            if (userHome.isEmpty()) {
                if (error)
                    *error = QStringLiteral("this user has no home folder for the program's data");
                return {};
            }
            data = userHome + QStringLiteral("/.local/share");
        }
        folder = data + QStringLiteral("/kemsa");
    }
    // Only the KEMSA_HOME and data-folder choices reach this point; a portable executable folder
    // is returned above without being created or checked.
    if (!MakeOwnerOnly(folder, error))
        return {};
    return WithSlash(folder);
#endif
}

}  // namespace kemsa
