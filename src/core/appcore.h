// The non-visual half of the main window: the application's state (paths,
// settings, statistics, the gateway client and its connection) and the
// operations both the windows and the command line use. The command line
// creates one under a QCoreApplication; the main window owns one and is a
// view over it.
#pragma once

#include "core/settings.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kemsa {

class TSMSMClass;
class TcpClient;

class AppCore : public QObject, public SettingsValues {
    Q_OBJECT
public:
    // Runs the non-visual start-up for the executable at `exePath`: paths, the
    // gateway client and its TCP client, the computer's name (taken from the
    // system unless given), the settings.
    explicit AppCore(const QString& exePath, std::optional<std::string> machineName = {},
                     QObject* parent = nullptr);
    ~AppCore() override;

    QString ExeName;        // file name of the executable
    QString ExeDir;         // its folder, with a trailing separator
    QString ExeBaseName;    // file name without extension
    QString SettingsPath;   // ExeDir + ExeBaseName + ".ini"
    QString ListIndexPath;  // ExeDir + "listinfo.kms"
    std::string MachineName;

    std::unique_ptr<TSMSMClass> GatewayClient;
    std::unique_ptr<TcpClient> IdTCPC;

    int LoadSettings();
    std::string ReadStoredValue(std::string_view key) const;
    int WriteStoredValue(std::string_view key, std::string_view value) const;
    std::string ReadMachineValue(std::string_view key) const;
    int WriteMachineValue(std::string_view key, std::string_view value) const;

    // Sends one message by the HTTP form route (non-blank route) or the
    // gateway. Returns "code/text" (or the service's response on the HTTP
    // route); empty after an unexpected failure.
    std::string SendSingleMessage(const std::string& route, const std::string& userId,
                                  const std::string& password, const std::string& senderNumber,
                                  const std::string& callback, const std::string& message,
                                  const std::string& sendTime, const std::string& recipients,
                                  int32_t& code, std::string& messageText);

    // Login check against the configured gateway with connect timeouts t, 2t,
    // 4t. 1, -2, -5 or -10; timeoutMs receives the last timeout used.
    int32_t CheckLoginWithRetry(const std::string& userId, const std::string& password,
                                int32_t& timeoutMs);

    // Counts a successful send to `recipientCount` recipients and writes the
    // statistics.
    void RecordSuccessfulSend(int recipientCount);

    // English text of a gateway result code (empty for codes without one).
    static std::string GatewayCodeText(int32_t code);
    // Send time as the send operation uses it: digits without leading zeros,
    // or now when fewer than four remain.
    static std::string NormalizeSendTime(std::string_view sendTime);

private:
    SettingsFile Settings() const { return SettingsFile(SettingsPath, MachineName); }
};

}  // namespace kemsa
