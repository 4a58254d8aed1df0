// The windowed application: its entry from the executable.
#include "ui/InputBX.h"
#include "ui/Setupf.h"
#include "ui/display.h"
#include "ui/servicepages.h"
#include "ui/webform.h"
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
    bool chosen = false;
    if (!kemsa::ui::PrepareDisplay(chosen)) {
        std::fputs("kemsa: no display to show the window on (DISPLAY is not set)\n", stderr);
        return 1;
    }
    // The browser engine, started with the first page, shares its graphics
    // contexts with the application's; that must be asked for now.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (!kemsa::ui::DisplayReached(chosen)) {
        std::fputs("kemsa: the display cannot be reached\n", stderr);
        return 1;
    }
    if (!exePath)
        return 1;
    kemsa::ui::ApplyKoreanFont();

    // The windows, in the order the application has always created them;
    // the main window first, so that it is the application's main window.
    kemsa::TSMSFo mainWindow(*exePath);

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

    // The web view window exists from the start; its browser engine starts
    // with the first page.
    kemsa::TWebview webView;

    // The setup dialog works on the windows above, so it comes after them
    // (and goes before them).
    kemsa::TSSetup setup(mainWindow.Core(), entryDialog, listWindow, prompt, &mainWindow);
    setup.openServicePage = [&mainWindow, &webView](int kind, const QString& id,
                                                    const QString& password) {
        int32_t status = 0;
        std::string message;
        const int32_t result =
            kemsa::OpenServicePage(mainWindow.Core(), &webView, kind, kemsa::ui::Bytes(id),
                                   kemsa::ui::Bytes(password), status, message);
        return std::pair<int, QString>(result, kemsa::ui::Text(message));
    };
    setup.setNoticeHtml = [&webView](const QString& html) { webView.NoticeHtml = html; };
    mainWindow.openSetupDialog = [&setup] { setup.OpenDialog(); };
    mainWindow.setupDialogVisible = [&setup] { return setup.isVisible(); };
    mainWindow.showSetupRecipientsPage = [&setup] { setup.ShowRecipientsPage(); };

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
