// Whether this user can replace the program's executable. Asked before a
// newer build is fetched: a hand-over that cannot install would only close
// the window and fetch the same build again at the next start.
#pragma once

#include <QFileInfo>
#include <QString>

namespace kemsa {

// The file an executable path stands for: through a link (or a chain of
// them) the file it names. That file carries the release stamp and is the
// one an update replaces; the link stays as it is. Empty when there is none.
inline QString InstalledExecutable(const QString& exePath)
{
    return QFileInfo(exePath).canonicalFilePath();
}

// True when this user can replace `file` (a resolved path): it is a file
// that is not read-only (it has its owner's write permission; on Windows,
// no read-only attribute), and its folder takes new names and loses old
// ones (the old file is kept beside it as a backup). Otherwise false, with
// the reason in `why`.
bool CanReplaceExecutable(const QString& file, QString* why = nullptr);

// True when `folder` is where the system installs programs: under /usr,
// /opt, /bin, /sbin or /lib*, and owned by root. A program there belongs to
// the package manager (or the administrator's install): it never replaces
// itself and keeps no data beside itself. Writability alone cannot tell, as
// root may write /usr/bin; a folder a user unpacked under /opt for
// themselves stays a portable folder. Always false on Windows.
bool IsSystemInstallFolder(const QString& folder);

}  // namespace kemsa
