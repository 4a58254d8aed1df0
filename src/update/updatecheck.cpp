#include "update/updatecheck.h"

#include "core/logging.h"
#include "core/myutill.h"
#include "update/filestamp.h"
#include "update/replaceable.h"
#include "update/signature.h"
#include "update/smartupdate.h"
#include "update/upgrader/handover.h"

#include "build_settings.h"

#include <QFile>
#include <QUrl>
#include <QtGlobal>

#include <cmath>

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
    QString why;
    if (!CanReplaceExecutable(file, &why)) {
        qCWarning(lcUpdate, "no newer build is fetched: %s cannot be replaced here: %s",
                  qPrintable(LogPath(file.isEmpty() ? exePath : file)), qPrintable(why));
        return false;
    }
    return true;
}

UpdateCheckResult Check(TSmartUpdate& updater, const UpdateCheckHost& host,
                        const UpdateCheckOptions& options)
{
    const auto status = [&](const char* text) {
        if (host.showStatus)
            host.showStatus(QString::fromLatin1(text));
    };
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

    for (const PushedSetting& s : kPushedSettings) {
        const std::string pushed = Trimmed(updater.ReadInfo("INFO", s.infoKey));
        // An empty value never clears a setting; an equal one is not rewritten.
        if (pushed.empty() || pushed == Trimmed(host.readStored(s.storedKey)))
            continue;
        qCDebug(lcUpdate, "the update server changed the setting %s", s.storedKey);
        host.setMember(s.storedKey, pushed);
        host.writeStored(s.storedKey, pushed);
    }

    if (!options.windowed)
        return UpdateCheckResult::Current;

    const int32_t releaseDate = InfoNumber(updater, "VER1");
    const int32_t releaseTime = InfoNumber(updater, "VER2");
    int32_t exeDate = 0, exeTime = 0;
    if (!GetFileDateTime(options.exePath, exeDate, exeTime) ||
        !IsReleaseNewer(exeDate, exeTime, releaseDate, releaseTime))
        return UpdateCheckResult::Current;

    const std::string buildAddress = updater.ReadInfo("INFO", "UPDATEURL");
    if (buildAddress.empty())
        return UpdateCheckResult::Current;
    if (!CanInstallOver(options.exePath))
        return UpdateCheckResult::CannotInstall;

    const QString build = updater.WorkDir() + QLatin1String(kUpdateTempName);
    const QString signature = build + QLatin1String(kSignatureSuffix);
    // A stale signature from an earlier run must never vouch for this build.
    RemoveDownload(signature);
    status("updata downloading..");
    const std::string signatureAddress = Trimmed(buildAddress) + kSignatureSuffix;
    if (host.buildDownloading)
        host.buildDownloading(true);
    const bool downloaded = updater.DownloadToFile(buildAddress, build) == 1 &&
                            updater.DownloadToFile(signatureAddress, signature) == 1;
    if (host.buildDownloading)
        host.buildDownloading(false);
    if (!downloaded) {
        // A build without its signature is as good as none.
        RemoveDownload(build);
        RemoveDownload(signature);
        if (updater.Cancelled()) {
            qCInfo(lcUpdate, "the download of the new build was cancelled");
            return UpdateCheckResult::Cancelled;
        }
        qCWarning(lcUpdate, "downloading the new build or its signature (%s) failed",
                  qPrintable(LogAddress(buildAddress)));
        status("updata fail!");
        WaitWithMessages(options.failureWaitMs);
        return UpdateCheckResult::DownloadFailed;
    }

    if (!SetFileDateTime(releaseDate, releaseTime, build)) {
        qCWarning(lcUpdate, "the new build %s was not stamped with its release time",
                  qPrintable(LogPath(build)));
        status("updata SetFile Error");
        WaitWithMessages(options.failureWaitMs);
        return UpdateCheckResult::StampFailed;
    }

    const bool genuine = options.publicKeyHex.empty()
                             ? VerifyBuildWithPublisherKey(build, signature)
                             : VerifyBuildSignature(build, signature, options.publicKeyHex);
    if (!genuine) {
        qCWarning(lcUpdate, "the new build from %s failed its signature check and is deleted",
                  qPrintable(LogAddress(buildAddress)));
        RemoveDownload(build);
        RemoveDownload(signature);
        return UpdateCheckResult::BadSignature;
    }

    status("updata success");
    if (host.handOver)
        host.handOver(build);
    return UpdateCheckResult::HandedOver;
}

}  // namespace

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
