// The program's logging categories, in one place.
//
// Every category reports warnings by default, on standard error: a warning
// means something failed that a user or a calling program would want to
// know. Debug lines (failures that are an expected, handled outcome, and
// diagnostic texts) are off until switched on, e.g. with
// QT_LOGGING_RULES="kemsa.*.debug=true".
//
// No line ever holds a password, a settings value, a request body or a
// packet (each of them may carry the password): lines name the fields and
// give sizes instead.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <string_view>

namespace kemsa {

Q_DECLARE_LOGGING_CATEGORY(lcCore)      // kemsa.core: application state, shared routines
Q_DECLARE_LOGGING_CATEGORY(lcCli)       // kemsa.cli: the command-line runs
Q_DECLARE_LOGGING_CATEGORY(lcFiles)     // kemsa.files: list, group, result and INI files
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // kemsa.settings: keys of the settings file
Q_DECLARE_LOGGING_CATEGORY(lcGateway)   // kemsa.gateway: the gateway's TCP exchanges
Q_DECLARE_LOGGING_CATEGORY(lcHttp)      // kemsa.http: form posts (send route, service pages)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)    // kemsa.update: update check, downloads, hand-over
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // kemsa.ui: the windows and the web view

// Logs the exception being handled: "<what> (<subject>): <its what()>", or
// "an exception of unknown type" when it is no std::exception. Call it only
// inside a catch block. `type` is QtWarningMsg or QtDebugMsg. Never throws: a
// line that cannot be made (out of memory) is dropped.
void LogCaught(const QLoggingCategory& category, QtMsgType type, const char* what,
               const QString& subject = QString()) noexcept;

// Why writing `file` may have failed, judged from the file system as it is
// now (a missing or read-only folder, a read-only file, a folder in the way),
// for a line about a write whose own error text is not at hand.
QString FileWriteProblem(const QString& file);

// A path as the user would type it, for a log line.
QString LogPath(const QString& path);

// A web address for a log line: without user name, password or query, any of
// which may carry the account's secrets.
QString LogAddress(const QUrl& url);
QString LogAddress(std::string_view address);

}  // namespace kemsa
