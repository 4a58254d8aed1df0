// The command line's page option (kemsa v register | member id pw | result
// id pw | charge id pw): one service page in a web view of its own. Loaded
// and called by the executable after its command-line application object has
// ended, since this one needs a QApplication of its own.
#include "app/appcore.h"
#include "app/cli.h"
#include "app/settingsrefresh.h"
#include "core/logging.h"
#include "ui/display.h"
#include "ui/servicepages.h"
#include "ui/uientry.h"
#include "ui/uikit.h"
#include "ui/webform.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int32_t PageKind(const std::string& pageWord)
{
    if (pageWord == "REGISTER")
        return kemsa::kRegisterPage;
    if (pageWord == "MEMBER")
        return kemsa::kMemberPage;
    if (pageWord == "RESULT")
        return kemsa::kResultPage;
    if (pageWord == "CHARGE")
        return kemsa::kChargePage;
    return 0;
}

}  // namespace

// The page code (the status of OpenServicePage; 0 when nothing was shown)
// and the result text in `resultText`.
int32_t kemsa::ui::RunPageEntry(int argc, char** argv, const QString* exePath,
                                const CommandLine* cl, std::string* resultText)
{
    if (!exePath || !cl || !resultText)
        return 0;
    const int32_t kind = PageKind(cl->PageWord);
    if (kind == 0)
        return 0;
    bool chosen = false;
    if (!kemsa::ui::PrepareDisplay(chosen)) {
        std::fputs("kemsa: no display to show the page on (DISPLAY is not set); nothing was done\n",
                   stderr);
        return 0;
    }
    // The browser engine shares its graphics contexts with the application's;
    // that must be asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (!kemsa::ui::DisplayReached(chosen)) {
        std::fputs("kemsa: the display cannot be reached; nothing was done\n", stderr);
        return 0;
    }
    kemsa::ui::ApplyKoreanFont();

    int32_t status = 0;
    std::string message;
    try {
        kemsa::AppCore core(*exePath);  // the main window's state, without the window
        kemsa::PushedSettingsRefresh refresh(core);
        kemsa::TWebview webView;
        kemsa::OpenServicePage(core, &webView, kind, cl->UserId, cl->Password, status, message);
        // The web view goes first, then the state (reverse order of creation).
    } catch (...) {
        kemsa::LogCaught(kemsa::lcCli(), QtWarningMsg, "showing the service page failed");
    }
    *resultText = message;
    return status;
}
