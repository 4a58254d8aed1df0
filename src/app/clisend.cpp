// Option S of the command line: one message through the gateway, with the
// application state of a hidden main window.
#include "app/appcore.h"
#include "app/cli.h"
#include "app/settingsrefresh.h"
#include "core/logging.h"

#include <cstdio>

namespace kemsa {

int32_t RunCommandLineSend(const QString& exePath, const CommandLine& cl, std::string& resultText)
{
    int32_t code = 0;
    try {
        AppCore core(exePath, {}, nullptr, AppCore::StartWith::SettingsOnly);
        // Runs if the send still processes events two seconds from now.
        PushedSettingsRefresh refresh(core);
        // The send goes on without its history; the user hears why once.
        core.HistoryFailed = [](const QString& error) {
            std::fprintf(stderr, "kemsa: %s\n", qPrintable(error));
        };
        std::string messageText;
        // The command line always takes the gateway route.
        resultText =
            core.SendSingleMessage({}, cl.UserId, cl.Password, cl.SenderNumber, cl.Callback,
                                   cl.Message, cl.SendTime, cl.Recipients, code, messageText);
    } catch (...) {
        LogCaught(lcCli(), QtWarningMsg, "the command-line send failed");
    }
    return code;
}

}  // namespace kemsa
