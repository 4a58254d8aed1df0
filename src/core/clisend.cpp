// Option S of the command line: one message through the gateway, with the
// application state of a hidden main window. Reached through a C entry so
// the executable can load this library only when it sends.
#include "core/appcore.h"
#include "core/cli.h"
#include "core/logging.h"
#include "core/settingsrefresh.h"

namespace kemsa {

int32_t RunCommandLineSend(const QString& exePath, const CommandLine& cl, std::string& resultText)
{
    int32_t code = 0;
    try {
        AppCore core(exePath, {}, nullptr, AppCore::StartWith::SettingsOnly);
        // Runs if the send still processes events two seconds from now.
        PushedSettingsRefresh refresh(core);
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

extern "C" Q_DECL_EXPORT int32_t kemsa_command_line_send(const QString* exePath,
                                                         const kemsa::CommandLine* cl,
                                                         std::string* resultText)
{
    if (!exePath || !cl || !resultText)
        return 0;
    return kemsa::RunCommandLineSend(*exePath, *cl, *resultText);
}
