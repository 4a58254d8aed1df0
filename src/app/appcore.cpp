#include "app/appcore.h"

#include "app/appfolder.h"
#include "app/history.h"
#include "app/network.h"
#include "app/offthread.h"
#include "core/clock.h"
#include "core/codepage.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "gateway/httproute.h"
#include "gateway/tcpclient.h"
#include "gateway/xroshot.h"
#include "recipients/grouplist.h"
#include "recipients/listfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

namespace kemsa {

namespace {

QString DataFolder(const QString& exePath)
{
    QString error;
    const QString folder = ApplicationFolder(exePath, &error);
    if (!folder.isEmpty())
        return folder;
    // The start refuses to run without its folder; one made here (a test,
    // a folder removed since) works in the executable's folder as before.
    qCWarning(lcFiles, "%s; the executable's folder is used", qPrintable(error));
    return QDir::cleanPath(QFileInfo(exePath).absolutePath()) + QLatin1Char('/');
}

}  // namespace

AppCore::AppCore(const QString& exePath, std::optional<std::string> machineName, QObject* parent,
                 StartWith startWith)
    : QObject(parent), AppDir(DataFolder(exePath)), MainList(AppDir)
{
    try {
        // The send routes and the update check reach the network through
        // the program's network code.
        InstallNetwork();
        IdTCPC = MakeQtTcpClient();
        const QFileInfo exe(exePath);
        ExeName = exe.fileName();
        ExeDir = QDir::cleanPath(exe.absolutePath()) + QLatin1Char('/');
        ExeBaseName = exe.completeBaseName();  // the name without its last extension
        SettingsPath = AppDir + ExeBaseName + QStringLiteral(".ini");
        GatewayClient = std::make_unique<TSMSMClass>();
        ListIndexPath = AppDir + QStringLiteral("listinfo.kms");
        if (startWith == StartWith::AddressBook) {
            LoadMainList(ListIndexPath);
            SelectFirstMainEntry();
        }
        MachineName = machineName ? *machineName : GetComputerNameText();
        LoadSettings();
    } catch (...) {
        // A failed start-up step ends the start-up there; the object stays usable.
        LogCaught(lcCore(), QtWarningMsg, "a start-up step failed; the start-up ended there",
                  exePath);
    }
}

AppCore::~AppCore()
{
    GroupListWindow.reset();
    ClearMainList();
}

int AppCore::LoadMainList(const QString& path)
{
    const int loaded = MainList.Load(path);
    // Loading makes every entry anew: the target's copy stays usable for a
    // send, only the link to its entry goes.
    SendTargetRef = nullptr;
    return loaded;
}

RecipientRecord* AppCore::GetMainEntry(int k)
{
    return MainList.Get(k);
}

bool AppCore::DeleteMainEntry(int k)
{
    if (SendTargetRef && SendTargetRef == MainList.Get(k))
        SendTargetRef = nullptr;
    return MainList.Delete(k);
}

void AppCore::ClearMainList()
{
    SendTargetRef = nullptr;
    MainList.Clear();
}

bool AppCore::CommitMainList(const MainListModel& copy)
{
    // Written first: a list that could not be stored is not taken either, so
    // the dialog can stay open with its edits.
    if (!kemsa::SaveMainList(copy.List(), ListIndexPath))
        return false;
    const RecipientRecord before = SendTarget;
    const bool hadTarget = SendTargetRef != nullptr;
    MainList.Commit(copy);
    const bool targetStays = hadTarget && MainList.IndexOf(SendTargetRef) > 0;
    if (targetStays) {
        const RecipientRecord& now = *SendTargetRef;
        if (now.att != before.att || (now.att == kKindGroup && now.Info() != before.Info())) {
            SelectSendEntry(SendTargetRef);
        } else {
            // Same kind and same group file: the ticks the user set stay.
            SendTarget = now;
            emit sendTargetChanged();
        }
    } else {
        SendTargetRef = nullptr;
        SendTarget = RecipientRecord{};
        SelectFirstMainEntry();
        if (hadTarget)
            emit sendTargetFellBack();
        else
            emit sendTargetChanged();
    }
    return true;
}

void AppCore::GroupFileSaved(const QString& file)
{
    MainList.GroupFileChanged(file);
    if (SendTarget.att != kKindGroup || !GroupListWindow ||
        QFileInfo(GroupListWindow->CurrentFile()).absoluteFilePath() !=
            QFileInfo(file).absoluteFilePath())
        return;
    // The members are read again; a member that stayed (same name and
    // number) keeps the tick the user gave it.
    std::vector<std::pair<std::string, bool>> ticks;
    const RecipientList& old = GroupListWindow->Members();
    for (int k = 1; k <= old.Count(); ++k)
        ticks.emplace_back(std::string(old.Get(k)->Name()) + '\0' + std::string(old.Get(k)->Info()),
                           GroupListWindow->Mark(k));
    GroupListWindow->OpenGroup(0, SendTarget);
    const RecipientList& members = GroupListWindow->Members();
    for (int k = 1; k <= members.Count(); ++k) {
        const std::string key =
            std::string(members.Get(k)->Name()) + '\0' + std::string(members.Get(k)->Info());
        const auto it = std::find_if(ticks.begin(), ticks.end(),
                                     [&key](const auto& tick) { return tick.first == key; });
        if (it != ticks.end()) {
            GroupListWindow->SetMark(k, it->second);
            ticks.erase(it);
        }
    }
    emit sendTargetChanged();
}

void AppCore::SelectSendEntry(const RecipientRecord* entry)
{
    if (!entry)
        return;
    try {
        if (entry->att == kKindGroup) {
            if (!GroupListWindow)
                GroupListWindow = std::make_unique<GroupList>(AppDir);
            GroupListWindow->OpenGroup(0, *entry);
        }
        SendTarget = *entry;
        SendTargetRef = entry;
        emit sendTargetChanged();
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "picking the send target failed");
    }
}

void AppCore::SelectRecipientsTarget(std::string_view label,
                                     const std::vector<RecipientRecord>& members)
{
    try {
        if (!GroupListWindow)
            GroupListWindow = std::make_unique<GroupList>(AppDir);
        // No file: the list is never saved from here, and opening it reads nothing.
        const RecipientRecord group = RecipientRecord::Make(label, kKindGroup, "");
        GroupListWindow->OpenGroup(0, group);
        GroupListWindow->AddUserEntries(members);
        SendTarget = group;
        SendTargetRef = nullptr;
        emit sendTargetChanged();
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "taking the recipients of an earlier send failed");
    }
}

void AppCore::SelectFirstMainEntry()
{
    SelectSendEntry(MainList.Get(1));
}

RecipientString AppCore::BuildRecipientString(std::string_view typedText) const
{
    // Before any pick the target is all zero: a kind of its own, so the typed digits count.
    const bool group = SendTarget.att == kKindGroup && GroupListWindow;
    return kemsa::BuildRecipientString(&SendTarget, group ? &GroupListWindow->Members() : nullptr,
                                       group ? GroupListWindow->Marks() : std::vector<bool>{},
                                       typedText);
}

WindowRecipients AppCore::BuildWindowRecipients(std::string_view typedText) const
{
    const bool group = SendTarget.att == kKindGroup && GroupListWindow;
    return kemsa::BuildWindowRecipients(&SendTarget, group ? &GroupListWindow->Members() : nullptr,
                                        group ? GroupListWindow->Marks() : std::vector<bool>{},
                                        typedText);
}

int AppCore::LoadSettings()
{
    return Settings().Load(*this);
}

std::string AppCore::ReadStoredValue(std::string_view key) const
{
    return Settings().ReadStoredValue(key);
}

int AppCore::WriteStoredValue(std::string_view key, std::string_view value) const
{
    return Settings().WriteStoredValue(key, value);
}

std::string AppCore::ReadMachineValue(std::string_view key) const
{
    return Settings().ReadMachineValue(key);
}

int AppCore::WriteMachineValue(std::string_view key, std::string_view value) const
{
    return Settings().WriteMachineValue(key, value);
}

std::string AppCore::GatewayCodeText(int32_t code)
{
    switch (code) {
    case 1:
        return "Send ok";
    case -1:
        return "Connect Error";
    case -2:
        return "ID PW Error";
    case -3:
        return "MSG format Error";
    case -5:
        return "System Error";
    case -20:
        return Ks("KT전화요금합산청구 신청않됨");
    case -21:
        return Ks("KT크로스샷 프로가입자가 아님");
    default:
        return {};
    }
}

std::string AppCore::NormalizeSendTime(std::string_view sendTime)
{
    // Reading the digits as a number and writing it back drops leading zeros;
    // done on the text so that no length of digits can overflow.
    std::string digits = DigitsOnly(sendTime);
    const size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        digits = digits.empty() ? std::string() : std::string("0");
    else
        digits.erase(0, firstNonZero);
    if (digits.size() < 4)
        return Clock::NowStamp();
    return digits;
}

std::string AppCore::SendSingleMessage(const std::string& route, const std::string& userId,
                                       const std::string& password, const std::string& senderNumber,
                                       const std::string& callback, const std::string& message,
                                       const std::string& sendTime, const std::string& recipients,
                                       int32_t& code, std::string& messageText)
{
    try {
        const std::string trimmedRoute = TrimBytes(route);
        const std::string time = NormalizeSendTime(sendTime);
        struct Outcome {
            std::string returned;
            int32_t code = 0;
            std::string text;
        };
        // Everything the exchange reads is copied here: in the window it runs
        // while the user may change the settings.
        TSMSMClass gateway = *GatewayClient;
        gateway.SendTime = time;
        // Written here, on the caller's thread, where the history's
        // connection lives; only the exchange goes to a worker.
        const int64_t historyId = RecordSendStart(trimmedRoute, userId, senderNumber, callback,
                                                  message, sendTime, recipients);
        const Outcome outcome =
            RunExchange([&client = *IdTCPC, gateway, route = trimmedRoute, userId, password,
                         senderNumber, callback, message, time, recipients, host = GatewayAddress,
                         port = GatewayPortText]() mutable {
                Outcome result;
                if (!route.empty()) {
                    SendViaHttp(result.returned, route, userId, password, senderNumber, callback,
                                message, time, recipients, result.code);
                    return result;
                }
                int32_t resultCode = 0;
                result.code = gateway.SubmitMessage(client, host, port, userId, password,
                                                    recipients, callback, message, 1, resultCode);
                result.text = GatewayCodeText(result.code);
                result.returned = std::to_string(result.code) + "/" + result.text;
                return result;
            });
        code = outcome.code;
        if (trimmedRoute.empty())
            messageText = outcome.text;
        RecordSendEnd(historyId, outcome.code,
                      trimmedRoute.empty() ? outcome.text : outcome.returned);
        return outcome.returned;
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "sending a message failed");
        return {};
    }
}

HistoryStore* AppCore::History()
{
    if (!historyOpened_) {
        historyOpened_ = true;
        QString error;
        history_ = OpenHistory(HistoryPath(AppDir), error);
        if (!history_)
            ReportHistoryFailure(error);
    }
    return history_.get();
}

void AppCore::ReportHistoryFailure(const QString& error)
{
    qCWarning(lcCore, "history of sends: %s", qPrintable(error));
    // One AppCore per process: the user hears it once, not at every send.
    if (historyFailureTold_)
        return;
    historyFailureTold_ = true;
    if (HistoryFailed)
        HistoryFailed(error);
}

int64_t AppCore::RecordSendStart(const std::string& route, const std::string& userId,
                                 const std::string& senderNumber, const std::string& callback,
                                 const std::string& message, const std::string& sendTime,
                                 const std::string& recipients)
{
    try {
        HistoryStore* history = History();
        if (!history)
            return 0;
        HistorySend send;
        send.time = Clock::Now();
        send.route = route.empty() ? "gateway" : "form";
        send.origin = SendOrigin;
        send.account = userId;
        send.sender = senderNumber;
        send.callback = callback;
        send.message = message;
        // Delivery at once unless a time was given: the exchange takes a
        // time of fewer than four digits as now.
        const std::string digits = DigitsOnly(sendTime);
        const size_t significant = digits.find_first_not_of('0');
        if (significant != std::string::npos && digits.size() - significant >= 4)
            send.reserved = NormalizeSendTime(sendTime);
        // The recipients as they go out: the gateway's exchange sends them
        // normalised (numbers as digits), the form post as given. Entries
        // are separated by ';', a name from its number by ':'; an entry
        // without ':' is a number without a name.
        std::string normalized;
        int32_t count = 0;
        const bool clean = route.empty() && NormalizeRecipients(recipients, normalized, count);
        std::string_view rest = clean ? normalized : recipients;
        while (!rest.empty()) {
            const size_t end = std::min(rest.find(';'), rest.size());
            const std::string_view entry = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (entry.empty())
                continue;
            const size_t colon = entry.find(':');
            if (colon == std::string_view::npos)
                send.recipients.push_back({{}, std::string(entry)});
            else
                send.recipients.push_back(
                    {std::string(entry.substr(0, colon)), std::string(entry.substr(colon + 1))});
        }
        const int64_t id = history->Begin(send);
        if (!id)
            ReportHistoryFailure(history->Error());
        return id;
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "recording the send failed");
        return 0;
    }
}

void AppCore::RecordSendEnd(int64_t id, int32_t code, const std::string& text)
{
    if (!id || !history_)
        return;
    try {
        if (!history_->Complete(id, code, text))
            ReportHistoryFailure(history_->Error());
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "recording the send's outcome failed");
    }
}

int32_t AppCore::CheckLoginWithRetry(const std::string& userId, const std::string& password,
                                     int32_t& timeoutMs)
{
    try {
        struct Outcome {
            int32_t code = kGwFailure;
            int32_t timeoutMs = 0;
        };
        const Outcome outcome =
            RunExchange([&client = *IdTCPC, gateway = *GatewayClient, host = GatewayAddress,
                         port = GatewayPortText, userId, password, t = timeoutMs]() mutable {
                client.Disconnect();
                int32_t r = kGwFailure;
                for (int attempt = 0; attempt < 3; ++attempt) {
                    if (attempt > 0)
                        t *= 2;
                    r = gateway.CheckLogin(client, t, host, port, userId, password);
                    if (r == kGwSuccess || r == kGwLoginRejected)
                        break;
                }
                if (r != kGwSuccess && r != kGwLoginRejected)
                    r = kGwSystemError;
                client.Disconnect();
                return Outcome{r, t};
            });
        timeoutMs = outcome.timeoutMs;
        return outcome.code;
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "checking the login failed");
        return kGwFailure;
    }
}

template <typename Job> auto AppCore::RunExchange(Job job) -> std::invoke_result_t<Job&>
{
    if (!ExchangesOffThread)
        return job();
    return RunOffThread([this, &job] {
        // One exchange at a time on the one connection: a page's login check
        // asked for during a send waits for the send.
        const std::lock_guard<std::mutex> lock(exchangeMutex_);
        auto result = job();
        // The connection's socket belongs to this thread, which ends now.
        IdTCPC->Disconnect();
        return result;
    });
}

void AppCore::RecordSuccessfulSend(int recipientCount)
{
    const QLocale locale = QLocale::system();
    const QDateTime now = Clock::Now();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(now.time(), QLocale::LongFormat);
    LastSendTime = ToCp949(stamp).value_or(std::string());
    SendCount += 1;
    RecipientCount += recipientCount;
    Settings().WriteStatistics(*this);
}

}  // namespace kemsa
