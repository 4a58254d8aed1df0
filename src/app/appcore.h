// The non-visual half of the main window: the application's state (paths,
// settings, statistics, the gateway client and its connection) and the
// operations both the windows and the command line use. The command line
// creates one under a QCoreApplication; the main window owns one and is a
// view over it.
#pragma once

#include "build_settings.h"
#include "core/settings.h"
#include "recipients/mainlistmodel.h"
#include "recipients/recipientstring.h"
#include "recipients/record.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kemsa {

class GroupList;
class HistoryStore;
class TSMSMClass;
class TcpClient;

class AppCore : public QObject, public SettingsValues {
    Q_OBJECT
public:
    // What a start-up reads besides the settings.
    enum class StartWith {
        AddressBook,  // the main list and the first entry as the send target
        // Nothing of the address book: a command-line send names its
        // recipients itself, and however large or odd the address book is,
        // it must not hold the send.
        SettingsOnly,
    };

    // Runs the non-visual start-up for the executable at `exePath`: paths, the
    // gateway client and its TCP client, the address book (unless told
    // otherwise), the computer's name (taken from the system unless given),
    // the settings.
    explicit AppCore(const QString& exePath, std::optional<std::string> machineName = {},
                     QObject* parent = nullptr, StartWith startWith = StartWith::AddressBook);
    ~AppCore() override;

    // The executable itself (the update check reads its release and the
    // upgrader replaces it) and the application folder, where its data
    // lives (ApplicationFolder; the executable's folder when portable).
    QString ExeName;        // file name of the executable
    QString ExeDir;         // its folder, with a trailing separator
    QString ExeBaseName;    // file name without extension
    QString AppDir;         // the application folder, with a trailing separator
    QString SettingsPath;   // AppDir + ExeBaseName + ".ini"
    QString ListIndexPath;  // AppDir + "listinfo.kms"
    std::string MachineName;
    // Scheme and host of the service's web site, under which its pages lie:
    // the build's address (tests point it at a local server).
    std::string WebAddress = build::kWebAddress;

    std::unique_ptr<TSMSMClass> GatewayClient;
    std::unique_ptr<TcpClient> IdTCPC;
    // The window sets this: its gateway exchanges, login checks and form
    // posts then run on a worker thread while its own thread goes on
    // processing events. The command line runs them in place.
    bool ExchangesOffThread = false;

    // Where sends come from, as the history records them: "cli", or
    // "window" when the window sets it.
    std::string SendOrigin = "cli";
    // Told, once (at the first failure), why the history of sends cannot be
    // opened or written; the sends go on without it.
    std::function<void(const QString&)> HistoryFailed;
    // The history of sends (HistoryPath in AppDir), opened on the first call
    // on this thread, the one that calls SendSingleMessage; null when it
    // cannot be opened.
    HistoryStore* History();

    // The address book's main list, the one model every view of it shows;
    // the entry picked as send target (a copy, and which entry it is: null
    // once that entry is gone); and the user list of the target group
    // (created the first time a group is picked), with the marks the user set.
    MainListModel MainList;
    RecipientRecord SendTarget{};
    const RecipientRecord* SendTargetRef = nullptr;
    std::unique_ptr<GroupList> GroupListWindow;

    int LoadMainList(const QString& path);
    RecipientRecord* GetMainEntry(int k);
    bool DeleteMainEntry(int k);
    void ClearMainList();
    // The setup dialog's OK: writes the edited copy of the main list to the
    // list file and, once written, makes it the main list. The send target
    // stays while its entry does (a group keeps the user's ticks unless its
    // file changed); when it went, the first entry becomes the target and
    // sendTargetFellBack is emitted. False, and nothing changed, when the
    // file could not be written.
    bool CommitMainList(const MainListModel& copy);
    // A group's file was saved (by the list window): lines that show its
    // member count are redrawn, and when it is the target group, its members
    // are read again, keeping the ticks of the members that stayed.
    void GroupFileSaved(const QString& file);
    // Makes `entry` (an entry of MainList) the send target; a group's members
    // are loaded with their stored marks. Null does nothing.
    void SelectSendEntry(const RecipientRecord* entry);
    // The first entry as send target, as after the main list was (re)shown.
    void SelectFirstMainEntry();
    // The recipients of a send to the current target: a group's members are
    // taken with the marks the user set; `typedText` is what was typed into
    // the drop-down when there is no target.
    RecipientString BuildRecipientString(std::string_view typedText) const;
    // The same recipients as a window send takes them: numbers normalised,
    // a number named twice and a recipient without digits left out.
    WindowRecipients BuildWindowRecipients(std::string_view typedText) const;
    // A send target of its own: the recipients of an earlier send, shown
    // as a group named `label` that belongs to no file and no main-list
    // entry (picking an entry of the main list replaces it).
    void SelectRecipientsTarget(std::string_view label,
                                const std::vector<RecipientRecord>& members);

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

signals:
    // The send target changed (a group's members are in GroupListWindow).
    void sendTargetChanged();
    // The target's entry was deleted from the main list; the first entry
    // (or none) took its place.
    void sendTargetFellBack();

private:
    template <typename Job> auto RunExchange(Job job) -> std::invoke_result_t<Job&>;

    std::mutex exchangeMutex_;
    std::unique_ptr<HistoryStore> history_;
    bool historyOpened_ = false;
    bool historyFailureTold_ = false;

    // The history's part of a send: the row written before the exchange
    // (its id, 0 when it could not be written) and its outcome after it.
    int64_t RecordSendStart(const std::string& route, const std::string& userId,
                            const std::string& senderNumber, const std::string& callback,
                            const std::string& message, const std::string& sendTime,
                            const std::string& recipients);
    void RecordSendEnd(int64_t id, int32_t code, const std::string& text);
    void ReportHistoryFailure(const QString& error);

    SettingsFile Settings() const { return SettingsFile(SettingsPath, MachineName); }
};

}  // namespace kemsa
