// The settings file beside the executable: plain values in section INFO,
// scrambled values in SSINFO (with the build's fixed key, or with the
// computer's name for the password), and the send statistics.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace kemsa {

// The values the program keeps from the settings file.
struct SettingsValues {
    std::string CgiPath;
    std::string LastSendTime;
    std::string UserId;
    std::string UserPassword;
    std::string UserEmail;
    std::string UserPhone;
    std::string ServiceDomain;
    std::string PartnerCode;
    std::string PartnerDir;
    std::string GatewayAddress;
    std::string GatewayPortText;
    int64_t SendCount = 0;
    int64_t RecipientCount = 0;
    bool LockSetup = false;
    bool LockSend = false;
};

// Outcomes of LoadSettings.
enum LoadSettingsResult : int {
    kSettingsLoaded = 1,
    kSettingsAccountMissing = -5,
    kSettingsOtherComputer = -2,
    kSettingsFailed = -1,
};

class SettingsFile {
public:
    SettingsFile(QString path, std::string machineName);

    const QString& Path() const { return path_; }
    const std::string& MachineName() const { return machineName_; }
    void SetMachineName(std::string machineName) { machineName_ = std::move(machineName); }

    // Scrambled SSINFO values with the fixed key, and with the machine key.
    std::string ReadStoredValue(std::string_view key) const;
    int WriteStoredValue(std::string_view key, std::string_view value) const;
    std::string ReadMachineValue(std::string_view key) const;
    int WriteMachineValue(std::string_view key, std::string_view value) const;

    // Reads every value into `values`, writing back defaults that are missing.
    int Load(SettingsValues& values) const;

    // The statistics after a successful send: SENDTIME, TOTALSEND1, TOTALSEND2.
    void WriteStatistics(const SettingsValues& values) const;

private:
    std::string ReadScrambled(std::string_view key, std::string_view scrambleKey) const;
    int WriteScrambled(std::string_view key, std::string_view value,
                       std::string_view scrambleKey) const;

    QString path_;
    std::string machineName_;
};

}  // namespace kemsa
