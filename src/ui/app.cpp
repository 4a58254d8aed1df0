// The windowed application: its entry from the executable.
#include "app/cli.h"
#include "app/history.h"
#include "build_settings.h"
#include "ui/InputBX.h"
#include "ui/SMSform.h"
#include "ui/Setupf.h"
#include "ui/ULform.h"
#include "ui/UserADD.h"
#include "ui/display.h"
#include "ui/formstorage.h"
#include "ui/historywindow.h"
#include "ui/servicepages.h"
#include "ui/uientry.h"
#include "ui/uikit.h"
#include "ui/webform.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

// The icon the program carries, for a window started outside an installed
// icon theme: the PNGs rendered from the SVG always, the SVG itself when Qt
// can draw it. Outside any namespace, as the resource's initializer must be.
static QIcon CarriedIcon()
{
    Q_INIT_RESOURCE(kemsa_icon);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icon/kemsa-%1.png").arg(size), QSize(size, size));
    if (QImageReader::supportedImageFormats().contains("svg"))
        icon.addFile(QStringLiteral(":/icon/kemsa.svg"));
    return icon;
}

namespace {
// Flags of kemsa_ui_run_windowed_ex.

// Ends the application after the first paint of the window it watches: the
// start-up benchmark measures the way to a window on the screen. It leaves
// the event loop as soon as this paint is done: quit() would first close the
// windows, and the work queued for after the first paint would still run.
class QuitWhenShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QCoreApplication::exit(0);
        }
        return false;
    }
};

// Runs `then` once, right after the first paint of the widget it watches.
class AfterFirstPaint : public QObject {
public:
    explicit AfterFirstPaint(std::function<void()> then) : then_(std::move(then)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                auto then = std::move(then_);
                then_ = nullptr;
                then();
            });
        }
        return false;
    }

private:
    std::function<void()> then_;
};

// The windows besides the main window, created once and kept hidden until
// used. Members are destroyed in reverse order: the setup dialog, which works
// on the others, goes first.
struct SecondaryWindows {
    explicit SecondaryWindows(kemsa::TSMSFo& mainWindow)
        : listPlacement(QStringLiteral("UserListForm")), listWindow(mainWindow.Core().AppDir),
          entryDialog(mainWindow.Core().AppDir, &mainWindow), prompt(&mainWindow),
          setup(mainWindow.Core(), entryDialog, listWindow, prompt, &mainWindow),
          historyPlacement(QStringLiteral("HistoryForm")), main(mainWindow)
    {
        listPlacement.SetIniFile(mainWindow.Core().SettingsPath);
        listPlacement.SetActive(true);  // used only while the window is shown
        // Closing the main window ends the application, open list window or not.
        listWindow.setAttribute(Qt::WA_QuitOnClose, false);
        QObject::connect(&listWindow, &kemsa::TUserListForm::placementRestoreRequested, &listWindow,
                         [this](QWidget* w) { listPlacement.Restore(*w); });
        QObject::connect(&listWindow, &kemsa::TUserListForm::placementStoreRequested, &listWindow,
                         [this](const QWidget* w) { listPlacement.Store(*w); });
        listWindow.SetEntryDialog(&entryDialog);
        mainWindow.SetPrompt(&prompt);

        kemsa::AppCore& core = mainWindow.Core();
        // A saved group file: its member count in every view of the main
        // list, and the target group's members read again.
        QObject::connect(&listWindow, &kemsa::TUserListForm::groupFileSaved, &core,
                         &kemsa::AppCore::GroupFileSaved);
        QObject::connect(&setup, &kemsa::TSSetup::groupFileWritten, &core,
                         &kemsa::AppCore::GroupFileSaved);
        QObject::connect(&setup, &kemsa::TSSetup::servicePageRequested, &setup,
                         [this](int kind, const QString& id, const QString& password,
                                kemsa::ServicePageOutcome* outcome) {
                             int32_t status = 0;
                             std::string message;
                             outcome->result = kemsa::OpenServicePage(
                                 main.Core(), &webView, kind, kemsa::ui::Bytes(id),
                                 kemsa::ui::Bytes(password), status, message);
                             outcome->message = kemsa::ui::Text(message);
                             outcome->handled = true;
                         });
        QObject::connect(&setup, &kemsa::TSSetup::noticeHtmlRequested, &webView,
                         [this](const QString& html) { webView.NoticeHtml = html; });
        QObject::connect(&mainWindow, &kemsa::TSMSFo::setupRequested, &setup,
                         &kemsa::TSSetup::OpenDialog);
        QObject::connect(&mainWindow, &kemsa::TSMSFo::setupRecipientsPageRequested, &setup,
                         &kemsa::TSSetup::ShowRecipientsPageIfShown);

        // The history window: made when first asked for (the start does not
        // pay for it), opened from the setup dialog, kept in its place like
        // the other windows; an earlier send goes back to the main window.
        historyPlacement.SetIniFile(mainWindow.Core().SettingsPath);
        historyPlacement.SetActive(true);
        QObject::connect(&setup, &kemsa::TSSetup::historyRequested, &setup,
                         [this] { History().OpenHistory(); });
    }
    ~SecondaryWindows()
    {
        main.SetPrompt(nullptr);
        if (listWindow.isVisible())
            listWindow.close();
        if (history && history->isVisible())
            history->close();
    }

    kemsa::THistoryForm& History()
    {
        if (history)
            return *history;
        history = std::make_unique<kemsa::THistoryForm>(
            [appDir = main.Core().AppDir](QString& error) {
                return kemsa::OpenHistory(kemsa::HistoryPath(appDir), error);
            },
            &main);
        history->setAttribute(Qt::WA_QuitOnClose, false);
        QObject::connect(history.get(), &kemsa::THistoryForm::placementRestoreRequested,
                         history.get(), [this](QWidget* w) { historyPlacement.Restore(*w); });
        QObject::connect(history.get(), &kemsa::THistoryForm::placementStoreRequested,
                         history.get(), [this](const QWidget* w) { historyPlacement.Store(*w); });
        QObject::connect(history.get(), &kemsa::THistoryForm::resendRequested, &main,
                         &kemsa::TSMSFo::PutBackSend);
        QObject::connect(&main, &kemsa::TSMSFo::sendEnded, history.get(),
                         &kemsa::THistoryForm::Refresh);
        return *history;
    }

    kemsa::ui::FormStorage listPlacement;
    kemsa::TUserListForm listWindow;
    kemsa::TUserADF entryDialog;
    kemsa::TInpf prompt;
    // The web view window exists from the start; its browser engine starts
    // with the first page.
    kemsa::TWebview webView;
    kemsa::TSSetup setup;
    kemsa::ui::FormStorage historyPlacement;
    kemsa::TSMSFo& main;
    std::unique_ptr<kemsa::THistoryForm> history;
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
    // The same icon as the desktop entry's: the theme's when installed.
    const QString appId = QString::fromLatin1(kemsa::build::kAppId);
    QGuiApplication::setDesktopFileName(appId);
    QApplication::setWindowIcon(QIcon::fromTheme(appId, CarriedIcon()));

    // The windows, in the order the application has always created them;
    // the main window first, so that it is the application's main window.
    kemsa::TSMSFo mainWindow(*exePath);
    QObject::connect(&mainWindow, &kemsa::TSMSFo::updateCheckDue, &mainWindow,
                     &kemsa::TSMSFo::CheckForUpdate);

    // The other windows follow as soon as the main window has been painted:
    // the user sees it without waiting for windows that stay hidden until
    // asked for. Their order is the application's usual one. Qt's own texts
    // (message box buttons, the file dialog, edit menus) turn Korean at the
    // same moment: the main window shows none of them before it is used, and
    // loading the translation (about 0.1 ms, 0.15 ms with the language
    // change it announces to the widgets) stays off the way to the first
    // paint.
    std::unique_ptr<SecondaryWindows> windows;
    AfterFirstPaint createTheOthers([&] {
        kemsa::ui::InstallQtTranslation();
        windows = std::make_unique<SecondaryWindows>(mainWindow);
    });
    mainWindow.installEventFilter(&createTheOthers);

    QuitWhenShown quitWhenShown;
    if (flags & kemsa::kUiQuitWhenShown)
        mainWindow.installEventFilter(&quitWhenShown);

    mainWindow.show();
    const int result = app.exec();
    if (flags & kemsa::kUiQuitWhenShown) {
        // The start-up benchmark times the way to the painted window; what
        // an ordinary end does after that (closing the windows, storing
        // their placement, unloading the libraries) is not part of a start.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    // The other windows go before the main window (reverse order of
    // creation), the list window storing its placement if it is still shown.
    windows.reset();
    return result;
}

}  // namespace

// The windowed start; `flags` may ask for kUiQuitWhenShown (the start-up
// benchmark).
int kemsa::ui::RunWindowedEntry(int argc, char** argv, const QString* exePath, int flags)
{
    return ::RunWindowed(argc, argv, exePath, flags);
}
