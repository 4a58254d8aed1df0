/*
 * Holds the application state that the windows and the command line share. The constructor derives
 * paths from the executable's location, creates the TCP and gateway clients, loads the main
 * recipient list, selects its first entry and reads the settings. Loading, deleting, moving and
 * clearing the list bump MainListGeneration; SendTargetRef is dropped when its entry may be gone,
 * while SendTarget keeps its own copy. Every settings access builds a fresh SettingsFile from
 * SettingsPath and MachineName.
 */
#include "core/appcore.h"

#include "core/clock.h"
#include "core/codepage.h"
#include "core/myutill.h"
#include "gateway/httproute.h"
#include "gateway/tcpclient.h"
#include "gateway/xroshot.h"
#include "recipients/grouplist.h"
#include "recipients/listfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace kemsa {

AppCore::AppCore(const QString& exePath, std::optional<std::string> machineName, QObject* parent)
    : QObject(parent)
{
    // A throwing step ends start-up there and leaves later members at their defaults, so order
    // matters: SettingsPath and MachineName are set before LoadSettings, which reads through them.
    try {
        IdTCPC = MakeQtTcpClient();
        const QFileInfo exe(exePath);
        ExeName = exe.fileName();
        ExeDir = QDir::cleanPath(exe.absolutePath()) + QLatin1Char('/');
        ExeBaseName = exe.completeBaseName();  // the name without its last extension
        SettingsPath = ExeDir + ExeBaseName + QStringLiteral(".ini");
        GatewayClient = std::make_unique<TSMSMClass>();
        ListIndexPath = ExeDir + QStringLiteral("listinfo.kms");
        LoadMainList(ListIndexPath);
        SelectFirstMainEntry();
        MachineName = machineName ? *machineName : GetComputerNameText();
        LoadSettings();
    } catch (...) {
        // A failed start-up step ends the start-up there; the object stays usable.
    }
}

AppCore::~AppCore()
{
    GroupListWindow.reset();
    ClearMainList();
}

int AppCore::LoadMainList(const QString& path)
{
    ++MainListGeneration;
    const int loaded = kemsa::LoadMainList(MainList, path);
    // When IndexOf reports 0 for the linked record after the reload, the link is dropped;
    // SendTarget's copy stays as it was.
    if (SendTargetRef && MainList.IndexOf(SendTargetRef) == 0)
        SendTargetRef = nullptr;
    return loaded;
}

bool AppCore::SaveMainList(const QString& path)
{
    const bool saved = kemsa::SaveMainList(MainList, path);
    emit mainListSaved();
    return saved;
}

int AppCore::AddMainEntry(const RecipientRecord& record)
{
    return MainList.Add(record);
}

RecipientRecord* AppCore::GetMainEntry(int k)
{
    return MainList.Get(k);
}

bool AppCore::DeleteMainEntry(int k)
{
    // The target's copy stays usable for a send; only the link to the entry goes.
    if (SendTargetRef && SendTargetRef == MainList.Get(k))
        SendTargetRef = nullptr;
    // The generation moves even when Delete fails, unlike MoveMainEntry, which bumps it only after
    // a successful move.
    ++MainListGeneration;
    return MainList.Delete(k);
}

bool AppCore::MoveMainEntry(int from, int to)
{
    if (!MainList.Move(from, to))
        return false;
    ++MainListGeneration;
    return true;
}

void AppCore::ClearMainList()
{
    SendTargetRef = nullptr;
    ++MainListGeneration;
    MainList.Clear();
}

void AppCore::SelectSendEntry(const RecipientRecord* entry)
{
    if (!entry)
        return;
    try {
        // A group entry opens its members in GroupListWindow, created on the first group pick, so
        // BuildRecipientString can take the members and their marks; if that throws, the catch
        // leaves SendTarget, the link and the signal unchanged.
        if (entry->att == kKindGroup) {
            if (!GroupListWindow)
                GroupListWindow = std::make_unique<GroupList>(ExeDir);
            GroupListWindow->OpenGroup(0, *entry);
        }
        SendTarget = *entry;
        SendTargetRef = entry;
        emit sendTargetChanged();
    } catch (...) {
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
    return kemsa::BuildRecipientString(&SendTarget,
                                       group ? &GroupListWindow->Members() : nullptr,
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
    // Codes without a text, 0 included, give an empty string.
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
    // For example, "0012345" becomes "12345"; "0000" becomes "0", one digit, so the current stamp
    // is returned, as it is for "0123" (three digits) or empty input.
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
                                       const std::string& password,
                                       const std::string& senderNumber,
                                       const std::string& callback, const std::string& message,
                                       const std::string& sendTime, const std::string& recipients,
                                       int32_t& code, std::string& messageText)
{
    try {
        const std::string trimmedRoute = TrimBytes(route);
        // The time is normalized before the route is chosen, so both routes use the same value; a
        // route that is blank after trimming selects the gateway.
        const std::string time = NormalizeSendTime(sendTime);
        if (!trimmedRoute.empty()) {
            std::string response;
            SendViaHttp(response, trimmedRoute, userId, password, senderNumber, callback,
                        message, time, recipients, code);
            return response;
        }
        // The gateway client takes the time as a member, so it is set before SubmitMessage.
        // messageText is filled only on this route.
        GatewayClient->SendTime = time;
        int32_t resultCode = 0;
        code = GatewayClient->SubmitMessage(*IdTCPC, GatewayAddress, GatewayPortText, userId,
                                            password, recipients, callback, message, 1,
                                            resultCode);
        messageText = GatewayCodeText(code);
        return std::to_string(code) + "/" + messageText;
    } catch (...) {
        return {};
    }
}

int32_t AppCore::CheckLoginWithRetry(const std::string& userId, const std::string& password,
                                     int32_t& timeoutMs)
{
    try {
        int32_t t = timeoutMs;
        // The connection is closed before the first attempt and after the last, so each check
        // starts and ends unconnected.
        IdTCPC->Disconnect();
        int32_t r = kGwFailure;
        // With timeoutMs 1000 the attempts use 1000, 2000 and 4000 ms, and success or a login
        // rejection stops early. Any other final result becomes kGwSystemError, and timeoutMs
        // returns the last timeout tried.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                t *= 2;
            r = GatewayClient->CheckLogin(*IdTCPC, t, GatewayAddress, GatewayPortText, userId,
                                          password);
            if (r == kGwSuccess || r == kGwLoginRejected)
                break;
        }
        if (r != kGwSuccess && r != kGwLoginRejected)
            r = kGwSystemError;
        timeoutMs = t;
        IdTCPC->Disconnect();
        return r;
    } catch (...) {
        return kGwFailure;
    }
}

void AppCore::RecordSuccessfulSend(int recipientCount)
{
    // The stamp is the system locale's short date and long time; if the conversion yields nothing,
    // LastSendTime is empty while the counters still advance and are written.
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
