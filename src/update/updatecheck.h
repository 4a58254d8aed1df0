// The once-per-run update check: reads the update information file, takes
// over the service settings it pushes when the publisher signed it and, in
// the windowed application, fetches the signed release manifest of a newer
// build, then the build itself, checks it against the manifest, stamps it
// with the manifest's version and hands it over.
//
// It knows the application only through UpdateCheckHost, so this library does
// not depend on the application core (the core may call the check itself).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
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
    // Publisher key (hex) that signs manifests and information files;
    // unset: the key built into this program. An empty key trusts nothing:
    // nothing is pushed and nothing installed.
    std::optional<std::string> publicKeyHex;
    // The pause after a failure text, so the user can read it.
    int failureWaitMs = 1000;
};

// What the check ended with (for callers and tests; the user sees the
// status texts).
enum class UpdateCheckResult {
    NoInformation,   // the information file could not be fetched
    NoPublisherKey,  // this program trusts no key: nothing pushed or installed
    Current,         // settings refreshed; no newer build or not windowed
    DownloadFailed,  // the manifest or the build could not be fetched whole
    Cancelled,       // the download was cancelled (TSmartUpdate::Cancel)
    StampFailed,
    BadSignature,   // the manifest is malformed or not the publisher's
    NotNewer,       // the signed version is not newer than this program
    BadBuild,       // the build's size or SHA-256 is not the manifest's
    CannotInstall,  // a newer release that cannot be installed here: no build fetched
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

// Whether the information file may push `value` for `infoKey`: no control
// bytes, and only what its use allows. DOMAIN and XROIP are host names or
// addresses (at most 253 bytes of letters, digits, '.', '-'; XROIP also ':'),
// XROPORT a plain number from 1 to 65535, UPCCODE at most 16 letters and
// digits, UPCDIR one path segment of at most 64 letters, digits, '_', '.',
// '-' (not "." or ".."). DOMAIN, UPCCODE and UPCDIR go unescaped into the
// service pages' addresses and queries, so nothing there may add to them.
bool PushedValueAllowed(std::string_view infoKey, std::string_view value);

// The information file's address: the update server (scheme and host; the
// build setting, or KEMSA_UPDATE_URL in the environment for a staging server
// or a test), the folder "/cgi/updata" and the file "kemsaup.ini". What it
// serves is checked against the built-in publisher key whatever server it is.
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
