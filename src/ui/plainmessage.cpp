// A plain message box for the command line, loaded only when a display exists.
#include "ui/uientry.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace {
// A display that is named but cannot be reached must not abort the program
// before it writes its result file: fall back to a platform that draws
// nowhere, and let the caller print the text instead.
void AllowFallbackPlatform()
{
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        platforms = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb" : "wayland;xcb";
    if (!platforms.contains("offscreen"))
        platforms += ";offscreen";
    qputenv("QT_QPA_PLATFORM", platforms);
}
}  // namespace

// Returns 1 when the text was shown, 0 when no message box could be shown.
int kemsa::ui::ShowPlainMessageEntry(const char* utf8)
{
    if (!utf8 || !*utf8)
        return 1;
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) {
        AllowFallbackPlatform();
        static int argc = 1;
        static char name[] = "kemsa";
        static char* argv[] = {name, nullptr};
        ownApp = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return 0;  // a non-widget application object is running
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return 0;
    QString text = QString::fromUtf8(utf8);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.exec();
    return 1;
}
