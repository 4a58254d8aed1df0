#include "update/updatecheck.h"

#include "core/logging.h"
#include "core/myutill.h"
#include "update/filestamp.h"
#include "update/replaceable.h"
#include "update/signature.h"
#include "update/smartupdate.h"
#include "update/upgrader/handover.h"
#include "update/workfolders.h"

#include "build_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtGlobal>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kemsa {

namespace {

std::string Trimmed(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

int32_t InfoNumber(const TSmartUpdate& updater, const char* key)
{
    // A missing or empty value reads as "0".
    const std::string text = updater.ReadInfo("INFO", key);
    return text.empty() ? 0 : SafeStrToInt(text);
}

class StatusClear {
public:
    explicit StatusClear(const UpdateCheckHost& host) : host_(host) {}
    ~StatusClear()
    {
        try {
            if (host_.showStatus)
                host_.showStatus(QString());
        } catch (...) {
            LogCaught(lcUpdate(), QtWarningMsg, "clearing the update status failed");
        }
    }

private:
    const UpdateCheckHost& host_;
};

// Deletes a downloaded file; one that stays could be taken for this run's.
void RemoveDownload(const QString& path)
{
    QFile file(path);
    if (!file.remove() && file.exists())
        qCWarning(lcUpdate, "the download %s was not deleted: %s", qPrintable(LogPath(path)),
                  qPrintable(file.errorString()));
}

// Whether a newer build could be installed over the executable at all. A
// build fetched when it cannot would be handed over, close the window and
// leave the upgrader with nothing to do but start the old program again.
bool CanInstallOver(const QString& exePath)
{
    const QString failed = qEnvironmentVariable(handover::kInstallFailedVariable);
    if (!failed.isEmpty()) {
        qCWarning(lcUpdate,
                  "no newer build is fetched: installing one failed just before this run");
        return false;
    }
    const QString file = InstalledExecutable(exePath);
    // The package manager owns an installed program; replacing it behind
    // its back would leave the system's record of the files wrong.
    if (!file.isEmpty() && IsSystemInstallFolder(QFileInfo(file).absolutePath())) {
        qCInfo(lcUpdate, "no newer build is fetched: %s is installed by the system",
               qPrintable(LogPath(file)));
        return false;
    }
    QString why;
    if (!CanReplaceExecutable(file, &why)) {
        qCWarning(lcUpdate, "no newer build is fetched: %s cannot be replaced here: %s",
                  qPrintable(LogPath(file.isEmpty() ? exePath : file)), qPrintable(why));
        return false;
    }
    return true;
}

bool AllOf(std::string_view text, std::string_view extra)
{
    for (const char c : text) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && extra.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// The information file's signature, fetched beside it; true when it
// verifies with `key`.
bool InformationSigned(TSmartUpdate& updater, std::string_view key)
{
    std::string signature;
    if (updater.DownloadToMemory(updater.InfoFileAddress() + kSignatureSuffix, kSignatureSize,
                                 signature) != 1)
        return false;
    return VerifySigned(SignedKind::UpdateInformation, updater.InfoFileBytes(), signature, key);
}

// The pushed values that differ from the stored ones (an empty value never
// clears a setting; an equal one is not rewritten).
std::vector<std::pair<const PushedSetting*, std::string>> PushedChanges(const TSmartUpdate& updater,
                                                                        const UpdateCheckHost& host)
{
    std::vector<std::pair<const PushedSetting*, std::string>> changes;
    for (const PushedSetting& s : kPushedSettings) {
        std::string pushed = Trimmed(updater.ReadInfo("INFO", s.infoKey));
        if (!pushed.empty() && pushed != Trimmed(host.readStored(s.storedKey)))
            changes.emplace_back(&s, std::move(pushed));
    }
    return changes;
}

void TakePushedSettings(const std::vector<std::pair<const PushedSetting*, std::string>>& changes,
                        const UpdateCheckHost& host)
{
    for (const auto& [s, pushed] : changes) {
        if (!PushedValueAllowed(s->infoKey, pushed)) {
            qCWarning(lcUpdate,
                      "the update server's value for %s is refused: not a value it may have",
                      s->infoKey);
            continue;
        }
        qCDebug(lcUpdate, "the update server changed the setting %s", s->storedKey);
        host.setMember(s->storedKey, pushed);
        host.writeStored(s->storedKey, pushed);
    }
}

UpdateCheckResult Check(TSmartUpdate& updater, const UpdateCheckHost& host,
                        const UpdateCheckOptions& options)
{
    const auto status = [&](const char* text) {
        if (host.showStatus)
            host.showStatus(QString::fromLatin1(text));
    };
    const std::string key =
        options.publicKeyHex ? *options.publicKeyHex : std::string(PublisherKey());
    if (key.empty()) {
        // Nothing the server says could be trusted, so nothing is asked. A
        // build made without a key is made so on purpose (a development or
        // demonstration build): not a warning at every run of a script.
        qCInfo(lcUpdate, "no update check: this program was built without a publisher key");
        return UpdateCheckResult::NoPublisherKey;
    }
    if (options.windowed)
        RemoveLeftWorkFoldersOnce();

    // The address names the file; the component wants folder and name apart.
    const std::string& address = options.infoAddress;
    const size_t slash = address.rfind('/');
    updater.GetURL = slash == std::string::npos ? std::string() : address.substr(0, slash);
    updater.IniFileName = slash == std::string::npos ? address : address.substr(slash + 1);

    int64_t total = 0;
    updater.OnWorkBegin = [&](HttpTransfer&, QObject*, WorkMode, int64_t max, bool&) {
        total = max;
        if (host.showStatus)
            host.showStatus(QStringLiteral("down file[%1]").arg(int32_t(max)));
    };
    updater.OnWork = [&](HttpTransfer&, QObject*, WorkMode, int64_t count, bool&) {
        if (total == 0 || !host.showStatus)
            return;
        const auto percent =
            static_cast<int64_t>(std::trunc(double(count) * 100.0 / double(total)));
        host.showStatus(QStringLiteral("UpDate..[%1%]").arg(percent));
    };
    struct Unhook {
        TSmartUpdate& u;
        ~Unhook()
        {
            u.OnWorkBegin = nullptr;
            u.OnWork = nullptr;
        }
    } unhook{updater};

    if (updater.LoadInfoFile() != 1) {
        // No server or no file is common (offline, no update published).
        qCDebug(lcUpdate, "no update information from %s", qPrintable(LogAddress(address)));
        return UpdateCheckResult::NoInformation;
    }

    // The pushed settings decide where the password goes: only the
    // publisher may set them. Standard error only: the window stays quiet.
    // The signature is fetched only when there is something to take.
    const auto changes = PushedChanges(updater, host);
    if (!changes.empty()) {
        if (InformationSigned(updater, key))
            TakePushedSettings(changes, host);
        else
            qCWarning(lcUpdate,
                      "the update information from %s is not signed by the publisher: its "
                      "settings are ignored",
                      qPrintable(LogAddress(address)));
    }

    if (!options.windowed)
        return UpdateCheckResult::Current;

    // The information file's version only decides whether to look; the
    // signed manifest decides what is installed.
    const int32_t announcedDate = InfoNumber(updater, "VER1");
    const int32_t announcedTime = InfoNumber(updater, "VER2");
    int32_t exeDate = 0, exeTime = 0;
    if (!GetFileDateTime(options.exePath, exeDate, exeTime) ||
        !IsReleaseNewer(exeDate, exeTime, announcedDate, announcedTime))
        return UpdateCheckResult::Current;

    const std::string buildAddress = Trimmed(updater.ReadInfo("INFO", "UPDATEURL"));
    if (buildAddress.empty())
        return UpdateCheckResult::Current;

    struct Downloading {
        const UpdateCheckHost& host;
        explicit Downloading(const UpdateCheckHost& h) : host(h)
        {
            if (host.buildDownloading)
                host.buildDownloading(true);
        }
        ~Downloading()
        {
            if (host.buildDownloading)
                host.buildDownloading(false);
        }
    };
    std::optional<Downloading> downloading;

    // The work folder is made only for a build that will be fetched.
    QString build;
    const auto fail = [&](UpdateCheckResult result, const char* text) {
        downloading.reset();
        if (!build.isEmpty())
            RemoveDownload(build);
        if (text) {
            status(text);
            WaitWithMessages(options.failureWaitMs);
        }
        return result;
    };
    const auto downloadFailed = [&](const char* what) {
        if (updater.Cancelled()) {
            qCInfo(lcUpdate, "the download of the new build was cancelled");
            return fail(UpdateCheckResult::Cancelled, nullptr);
        }
        qCWarning(lcUpdate, "downloading the new build's %s (%s) failed", what,
                  qPrintable(LogAddress(buildAddress)));
        return fail(UpdateCheckResult::DownloadFailed, "updata fail!");
    };
    status("updata downloading..");
    downloading.emplace(host);

    std::string manifestText;
    if (updater.DownloadToMemory(buildAddress + kManifestSuffix, kMaxManifestSize, manifestText) !=
        1)
        return downloadFailed("manifest");
    const std::optional<ReleaseManifest> manifest = VerifyManifest(manifestText, key);
    if (!manifest) {
        qCWarning(lcUpdate,
                  "the release manifest from %s is not the publisher's; nothing installed",
                  qPrintable(LogAddress(buildAddress)));
        return fail(UpdateCheckResult::BadSignature, nullptr);
    }
    if (!IsReleaseNewer(exeDate, exeTime, manifest->date, manifest->time)) {
        qCWarning(lcUpdate,
                  "the build from %s is release %08d %06d, not newer than this program; "
                  "nothing installed",
                  qPrintable(LogAddress(buildAddress)), int(manifest->date), int(manifest->time));
        return fail(UpdateCheckResult::NotNewer, nullptr);
    }
    if (manifest->size > updater.MaxBuildSize) {
        qCWarning(lcUpdate, "the build from %s has %lld bytes, more than the %lld a build may have",
                  qPrintable(LogAddress(buildAddress)), static_cast<long long>(manifest->size),
                  static_cast<long long>(updater.MaxBuildSize));
        return fail(UpdateCheckResult::BadBuild, nullptr);
    }

    // Only a release the publisher signed as newer is announced as one that
    // cannot be installed here, and no build is fetched for it.
    if (!CanInstallOver(options.exePath))
        return fail(UpdateCheckResult::CannotInstall, nullptr);

    const QString folder = updater.WorkDir();
    if (folder.isEmpty()) {
        qCWarning(lcUpdate, "no private work folder could be made for the new build");
        return fail(UpdateCheckResult::DownloadFailed, "updata fail!");
    }
    build = folder + QLatin1String(kUpdateTempName);
    // A file left from an earlier run must never pass for this one's.
    RemoveDownload(build);
    if (updater.DownloadToFile(buildAddress, build) != 1)
        return downloadFailed("file");
    downloading.reset();

    if (!FileMatchesManifest(build, *manifest)) {
        qCWarning(lcUpdate, "the build from %s is not the one its manifest names and is deleted",
                  qPrintable(LogAddress(buildAddress)));
        return fail(UpdateCheckResult::BadBuild, nullptr);
    }

    if (!SetFileDateTime(manifest->date, manifest->time, build)) {
        qCWarning(lcUpdate, "the new build %s was not stamped with its release time",
                  qPrintable(LogPath(build)));
        return fail(UpdateCheckResult::StampFailed, "updata SetFile Error");
    }

    status("updata success");
    if (host.handOver)
        host.handOver(build);
    return UpdateCheckResult::HandedOver;
}

}  // namespace

bool PushedValueAllowed(std::string_view infoKey, std::string_view value)
{
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    if (value.empty())
        return false;
    if (SameName(infoKey, "DOMAIN"))
        return value.size() <= 253 && AllOf(value, ".-");
    if (SameName(infoKey, "XROIP"))
        return value.size() <= 253 && AllOf(value, ".-:");
    if (SameName(infoKey, "XROPORT")) {
        if (value.size() > 5 || value.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const int port = std::stoi(std::string(value));
        return port >= 1 && port <= 65535;
    }
    if (SameName(infoKey, "UPCCODE"))
        return value.size() <= 16 && AllOf(value, "");
    if (SameName(infoKey, "UPCDIR"))
        return value.size() <= 64 && AllOf(value, "_.-") && value != "." && value != "..";
    return false;
}

std::string UpdateInfoAddress()
{
    std::string server = qEnvironmentVariable("KEMSA_UPDATE_URL").trimmed().toStdString();
    if (server.empty())
        server = Trimmed(build::kUpdateUrl);
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    server.append("/cgi/updata/kemsaup.ini");
    return server;
}

UpdateCheckResult RunUpdateCheck(TSmartUpdate& updater, const UpdateCheckHost& host,
                                 const UpdateCheckOptions& options)
{
    UpdateCheckResult result = UpdateCheckResult::NoInformation;
    {
        StatusClear clear(host);
        try {
            result = Check(updater, host, options);
        } catch (...) {
            LogCaught(lcUpdate(), QtWarningMsg, "the update check failed");
        }
    }
    // After the clearing: this one stays shown.
    if (result == UpdateCheckResult::CannotInstall && host.cannotInstall) {
        try {
            host.cannotInstall();
        } catch (...) {
            LogCaught(lcUpdate(), QtWarningMsg,
                      "showing that the update cannot be installed failed");
        }
    }
    return result;
}

}  // namespace kemsa
