// The once-per-run update check: reads the update information file, takes
// over the service settings the server pushes and, in the windowed
// application, fetches a newer build, stamps it with its release time, checks
// its publisher signature and hands it over.
//
// It knows the application only through UpdateCheckHost, so this library does
// not depend on the application core (the core may call the check itself).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kemsa {

class TSmartUpdate;

// The application's side of the check.
struct UpdateCheckHost {
    // The stored (scrambled) setting of section SSINFO, and writing it.
    std::function<std::string(std::string_view key)> readStored;
    std::function<void(std::string_view key, std::string_view value)> writeStored;
    // The in-memory copy of a setting (the member the rest of the program reads).
    std::function<void(std::string_view key, const std::string& value)> setMember;
    // The status line; the texts are plain ASCII.
    std::function<void(const QString& text)> showStatus;
    // The verified build, ready to be handed to the upgrader.
    std::function<void(const QString& build)> handOver;
    // True while a build downloads (the user may cancel it then), false
    // once it has ended.
    std::function<void(bool running)> buildDownloading;
    // A newer release exists but this program cannot install it here (its
    // file or folder cannot be replaced by this user, or installing failed
    // just before this run). Called once the check's own texts are cleared,
    // so what it shows stays.
    std::function<void()> cannotInstall;
};

struct UpdateCheckOptions {
    // Address of the information file (folder + file name).
    std::string infoAddress;
    // Only the windowed application updates itself; every mode refreshes
    // the pushed settings.
    bool windowed = false;
    // The executable whose release stamp is compared (through a link, the
    // file it names: the one an update replaces).
    QString exePath;
    // Publisher key (hex) to check builds with; empty: the key built into
    // this program.
    std::string publicKeyHex;
    // The pause after a failure text, so the user can read it.
    int failureWaitMs = 1000;
};

// What the check ended with (for callers and tests; the user sees the
// status texts).
enum class UpdateCheckResult {
    NoInformation,  // the information file could not be fetched
    Current,        // settings refreshed; no newer build or not windowed
    DownloadFailed,
    Cancelled,  // the download was cancelled (TSmartUpdate::Cancel)
    StampFailed,
    BadSignature,   // the download was deleted
    CannotInstall,  // a newer release that cannot be installed here: nothing fetched
    HandedOver,
};

// The name the downloaded build gets in the work folder.
inline constexpr char kUpdateTempName[] = "exetempup.tmp";

// The pushed settings: the information file's key and the stored key.
struct PushedSetting {
    const char* infoKey;
    const char* storedKey;
};
inline constexpr PushedSetting kPushedSettings[] = {
    {"DOMAIN", "domain"}, {"UPCCODE", "upccode"}, {"UPCDIR", "upcdir"},
    {"XROIP", "xroip"},   {"XROPORT", "xroport"},
};

// The information file's address: the update server (scheme and host; the
// build setting, or KEMSA_UPDATE_URL in the environment for a staging server
// or a test), the folder "/cgi/updata" and the file "kemsaup.ini". Builds are
// checked against the built-in publisher key whatever server they come from.
std::string UpdateInfoAddress();

// How long after the start the check runs, once.
inline constexpr int kUpdateCheckDelayMs = 2000;

// Runs the whole check with `updater` (its GetURL and IniFileName are set
// from the address). Never throws.
UpdateCheckResult RunUpdateCheck(TSmartUpdate& updater, const UpdateCheckHost& host,
                                 const UpdateCheckOptions& options);

// The host for an application core (AppCore or anything with its settings
// members and ReadStoredValue/WriteStoredValue).
template <class Core>
UpdateCheckHost UpdateHostFor(Core& core, std::function<void(const QString&)> showStatus,
                              std::function<void(const QString&)> handOver)
{
    UpdateCheckHost host;
    host.readStored = [&core](std::string_view key) { return core.ReadStoredValue(key); };
    host.writeStored = [&core](std::string_view key, std::string_view value) {
        core.WriteStoredValue(key, value);
    };
    host.setMember = [&core](std::string_view key, const std::string& value) {
        if (key == "domain")
            core.ServiceDomain = value;
        else if (key == "upccode")
            core.PartnerCode = value;
        else if (key == "upcdir")
            core.PartnerDir = value;
        else if (key == "xroip")
            core.GatewayAddress = value;
        else if (key == "xroport")
            core.GatewayPortText = value;
    };
    host.showStatus = std::move(showStatus);
    host.handOver = std::move(handOver);
    return host;
}

}  // namespace kemsa
