/*
 * Reads and writes the settings file through the profile routines. Plain values (CGI path, last
 * send time, counters) live in INFO, and scrambled values in SSINFO. ReadScrambled and
 * WriteScrambled do the SSINFO work with whichever key they are given, and the public
 * stored/machine wrappers choose between the build's fixed key and the machine name. Load fills a
 * SettingsValues and writes back fallbacks for missing service values. WriteStatistics stores the
 * counters that ReadCounter reads back.
 */
#include "core/settings.h"

#include "build_settings.h"
#include "core/logging.h"
#include "core/myutill.h"

namespace kemsa {
namespace {
constexpr char kInfo[] = "INFO";
constexpr char kStored[] = "SSINFO";

// A counter is read as a 32-bit number and kept as a 64-bit one.
int64_t ReadCounter(const QString& path, const char* key)
{
    // An absent or blank key reads as 0 without calling SafeStrToInt; the 32-bit result widens to
    // int64.
    const std::string text = TrimBytes(ReadIniValue(path, kInfo, key, ""));
    return text.empty() ? 0 : SafeStrToInt(text);
}
}  // namespace

SettingsFile::SettingsFile(QString path, std::string machineName)
    : path_(std::move(path)), machineName_(std::move(machineName))
{
}

std::string SettingsFile::ReadScrambled(std::string_view key, std::string_view scrambleKey) const
{
    try {
        // A missing key returns empty here, before any unscrambling is tried.
        const std::string stored = TrimBytes(ReadIniValue(path_, kStored, key, ""));
        if (stored.empty())
            return {};
        std::string plain = UnscrambleText(stored, scrambleKey);
        // A non-empty stored value that unscrambles to empty is logged as malformed and then
        // returned as empty, like a missing key.
        if (plain.empty())
            qCWarning(lcSettings, "stored setting %.*s of %s is malformed; it reads as empty",
                      int(key.size()), key.data(), qPrintable(LogPath(path_)));
        return plain;
    } catch (...) {
        LogCaught(lcSettings(), QtWarningMsg, "reading a stored setting failed", path_);
        return {};
    }
}

int SettingsFile::WriteScrambled(std::string_view key, std::string_view value,
                                 std::string_view scrambleKey) const
{
    try {
        // An empty value is stored as an empty entry rather than scrambled, so it reads back
        // through the stored.empty() path.
        const std::string stored = value.empty() ? std::string() : ScrambleText(value, scrambleKey);
        // A failed write is reported by WriteIniValue, with the key's name.
        WriteIniValue(path_, kStored, key, stored);
    } catch (...) {
        LogCaught(lcSettings(), QtWarningMsg, "storing a setting failed", path_);
    }
    // The result is 0 in every case, including a caught exception.
    return 0;
}

std::string SettingsFile::ReadStoredValue(std::string_view key) const
{
    // With the fixed key, the value unscrambles the same whatever the machine name.
    return ReadScrambled(key, build::kFixedKey);
}

int SettingsFile::WriteStoredValue(std::string_view key, std::string_view value) const
{
    return WriteScrambled(key, value, build::kFixedKey);
}

std::string SettingsFile::ReadMachineValue(std::string_view key) const
{
    // Keyed with machineName_, so reading it back needs the same name that was set when it was
    // written.
    return ReadScrambled(key, machineName_);
}

int SettingsFile::WriteMachineValue(std::string_view key, std::string_view value) const
{
    return WriteScrambled(key, value, machineName_);
}

int SettingsFile::Load(SettingsValues& values) const
{
    try {
        values.CgiPath = TrimBytes(ReadIniValue(path_, kInfo, "CGIPATH", ""));
        // A missing CGIPATH is written back as an empty entry, so the key exists in the file
        // afterwards.
        if (values.CgiPath.empty())
            WriteIniValue(path_, kInfo, "CGIPATH", "");
        values.LastSendTime = TrimBytes(ReadIniValue(path_, kInfo, "SENDTIME", ""));
        values.SendCount = ReadCounter(path_, "TOTALSEND1");
        values.RecipientCount = ReadCounter(path_, "TOTALSEND2");

        // Each row pairs an SSINFO key with the member it fills and a fallback. For example, no
        // stored xroport gives GatewayPortText "9400" and stores "9400" scrambled, so the next
        // Load finds it in the file.
        const struct {
            const char* key;
            std::string SettingsValues::*member;
            const char* fallback;
        } services[] = {
            {"domain", &SettingsValues::ServiceDomain, build::kServiceDomain},
            {"upccode", &SettingsValues::PartnerCode, build::kPartnerCode},
            {"upcdir", &SettingsValues::PartnerDir, "vesh"},
            {"xroip", &SettingsValues::GatewayAddress, build::kGatewayHost},
            {"xroport", &SettingsValues::GatewayPortText, "9400"},
        };
        for (const auto& service : services) {
            std::string value = TrimBytes(ReadStoredValue(service.key));
            if (value.empty()) {
                value = service.fallback;
                WriteStoredValue(service.key, value);
            }
            // The pointer to member picks the field this row fills.
            values.*service.member = value;
        }

        // The account belongs to the computer that stored it.
        if (TrimBytes(ReadStoredValue("cn")) != machineName_)
            return kSettingsOtherComputer;

        values.UserId = TrimBytes(ReadStoredValue("id"));
        // Only the password uses the machine key; the other account values use the fixed key.
        values.UserPassword = TrimBytes(ReadMachineValue("pw"));
        values.UserEmail = TrimBytes(ReadStoredValue("em"));
        values.UserPhone = TrimBytes(ReadStoredValue("hp"));
        // Any text other than exactly "false", including an absent key, turns the lock on.
        values.LockSetup = TrimBytes(ReadStoredValue("chk1")) != "false";
        // A password shorter than two bytes switches the setup lock off, whatever chk1 says.
        if (values.UserPassword.size() < 2)
            values.LockSetup = false;
        values.LockSend = TrimBytes(ReadStoredValue("chk2")) != "false";

        // Both id and password are needed for kSettingsLoaded. The service values are already
        // filled when -5 or -2 is returned.
        return (!values.UserId.empty() && !values.UserPassword.empty()) ? kSettingsLoaded
                                                                        : kSettingsAccountMissing;
    } catch (...) {
        LogCaught(lcSettings(), QtWarningMsg, "loading the settings failed", path_);
        // Any exception gives kSettingsFailed; values may then be partly filled.
        return kSettingsFailed;
    }
}

void SettingsFile::WriteStatistics(const SettingsValues& values) const
{
    // Unlike Load, there is no try block here. The counters go out as decimal text, the form
    // ReadCounter parses.
    WriteIniValue(path_, kInfo, "SENDTIME", values.LastSendTime);
    WriteIniValue(path_, kInfo, "TOTALSEND1", std::to_string(values.SendCount));
    WriteIniValue(path_, kInfo, "TOTALSEND2", std::to_string(values.RecipientCount));
}

}  // namespace kemsa
