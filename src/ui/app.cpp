// The windowed application: its entry from the executable.
#include "ui/InputBX.h"
#include "ui/SMSform.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/formstorage.h"
#include "ui/uikit.h"

#include <QApplication>
#include <QEvent>
#include <QString>

#include <cstdio>
#include <memory>

namespace {
// Whether a window can be shown at all. A platform chosen on purpose (the
// offscreen one of the tests and benchmarks included) is used as it is;
// otherwise a display must be named, and one that cannot be reached must
// end the start with a message rather than abort inside Qt.
bool PrepareDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                   ? "xcb;offscreen"
                                   : "wayland;xcb;offscreen");
    return true;
}

// Flags of kemsa_ui_run_windowed_ex.
constexpr int kQuitWhenShown = 1;  // end the run once the main window has been painted

// Ends the application after the first paint of the window it watches: the
// start-up benchmark measures the way to a window on the screen.
class QuitWhenShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
};

int RunWindowed(int argc, char** argv, const QString* exePath, int flags)
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    const bool chosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!PrepareDisplay()) {
        std::fputs("kemsa: no display to show the window on (DISPLAY is not set)\n", stderr);
        return 1;
    }
#else
    const bool chosen = true;
#endif
    QApplication app(argc, argv);
    if (!chosen && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fputs("kemsa: the display cannot be reached\n", stderr);
        return 1;
    }
    if (!exePath)
        return 1;
    kemsa::ui::ApplyKoreanFont();

    // The windows, in the order the application has always created them;
    // the main window first, so that it is the application's main window.
    kemsa::TSMSFo mainWindow(*exePath);

    // The setup dialog comes here, between the main window and the list
    // window: it opens from mainWindow.openSetupDialog, reports its
    // visibility through mainWindow.setupDialogVisible and turns to its
    // recipients page through mainWindow.showSetupRecipientsPage.

    kemsa::ui::FormStorage listPlacement(QStringLiteral("UserListForm"));
    listPlacement.SetIniFile(mainWindow.Core().SettingsPath);
    listPlacement.SetActive(true);  // used only while the window is shown
    kemsa::TUserListForm listWindow(mainWindow.Core().ExeDir);
    // Closing the main window ends the application, open list window or not.
    listWindow.setAttribute(Qt::WA_QuitOnClose, false);
    listWindow.restorePlacement = [&listPlacement](QWidget& w) { listPlacement.Restore(w); };
    listWindow.storePlacement = [&listPlacement](const QWidget& w) { listPlacement.Store(w); };

    kemsa::TUserADF entryDialog(mainWindow.Core().ExeDir, &mainWindow);
    listWindow.SetEntryDialog(&entryDialog);

    kemsa::TInpf prompt(&mainWindow);
    mainWindow.SetPrompt(&prompt);

    QuitWhenShown quitWhenShown;
    if (flags & kQuitWhenShown)
        mainWindow.installEventFilter(&quitWhenShown);

    mainWindow.show();
    const int result = app.exec();
    // The other windows go before the main window (reverse order of
    // creation), the list window storing its placement if it is still shown.
    if (listWindow.isVisible())
        listWindow.close();
    return result;
}
}  // namespace

extern "C" Q_DECL_EXPORT int kemsa_ui_run_windowed(int argc, char** argv, const QString* exePath)
{
    return RunWindowed(argc, argv, exePath, 0);
}

// The same start with `flags` (kQuitWhenShown): for the start-up benchmark,
// which loads this library as the executable does.
extern "C" Q_DECL_EXPORT int kemsa_ui_run_windowed_ex(int argc, char** argv,
                                                      const QString* exePath, int flags)
{
    return RunWindowed(argc, argv, exePath, flags);
}
