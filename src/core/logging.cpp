/*
 * Defines the program's logging categories, each showing warnings by default, and the helpers that
 * shape log lines. LogCaught gets the text of the exception being handled and writes one warning
 * or debug line, showing the subject through LogPath in native separators. FileWriteProblem
 * guesses why a write failed from the file system as it is now. LogAddress removes the user info
 * and query from a web address before it is shown.
 */
#include "core/logging.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace kemsa {

Q_LOGGING_CATEGORY(lcCore, "kemsa.core", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCli, "kemsa.cli", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "kemsa.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "kemsa.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGateway, "kemsa.gateway", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHttp, "kemsa.http", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdate, "kemsa.update", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "kemsa.ui", QtWarningMsg)

namespace {

// Rethrowing the current exception inside a try is the only way to reach its what(). When no
// exception is being handled, or it does not derive from std::exception, the fixed text is
// returned instead.
const char* CurrentExceptionText() noexcept
{
    try {
        const std::exception_ptr current = std::current_exception();
        if (current)
            std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "an exception of unknown type";
}

}  // namespace

void LogCaught(const QLoggingCategory& category, QtMsgType type, const char* what,
               const QString& subject) noexcept
{
    try {
        const bool debug = type == QtDebugMsg;
        // Returns before any text is built when the category would drop the line anyway.
        if (debug ? !category.isDebugEnabled() : !category.isWarningEnabled())
            return;
        const char* text = CurrentExceptionText();
        QMessageLogger logger;
        if (subject.isEmpty()) {
            if (debug)
                logger.debug(category, "%s: %s", what, text);
            else
                logger.warning(category, "%s: %s", what, text);
            return;
        }
        const QByteArray shown = LogPath(subject).toLocal8Bit();
        if (debug)
            logger.debug(category, "%s (%s): %s", what, shown.constData(), text);
        else
            logger.warning(category, "%s (%s): %s", what, shown.constData(), text);
    } catch (...) {
        // Nothing is left to report it with.
    }
}

// Checks run from the folder down: a missing folder, a parent that is not a folder, a folder with
// the file's name, a read-only existing file, then an unwritable folder. For example, a read-only
// file in a writable folder gives "the file is read-only". Anything else falls through to the
// last, general guess.
QString FileWriteProblem(const QString& file)
{
    const QFileInfo target(file);
    const QString folder = target.absolutePath();
    const QFileInfo dir(folder);
    if (!dir.exists())
        return QStringLiteral("the folder \"%1\" does not exist").arg(LogPath(folder));
    if (!dir.isDir())
        return QStringLiteral("\"%1\" is not a folder").arg(LogPath(folder));
    if (target.isDir())
        return QStringLiteral("a folder of that name is in the way");
    if (target.exists() && !target.isWritable())
        return QStringLiteral("the file is read-only");
    if (!dir.isWritable())
        return QStringLiteral("there is no permission to write in \"%1\"").arg(LogPath(folder));
    return QStringLiteral("the file is locked by another program or the disk refused the write");
}

QString LogPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString LogAddress(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

QString LogAddress(std::string_view address)
{
    return LogAddress(
        QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))));
}

}  // namespace kemsa
