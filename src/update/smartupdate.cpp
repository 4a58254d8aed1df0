#include "update/smartupdate.h"

#include "core/codepage.h"
#include "core/logging.h"
#include "update/replaceable.h"

#include "build_settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cstdio>

#include <dlfcn.h>

namespace kemsa {
namespace {

bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

char FoldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

int32_t Clamp32(int64_t n)
{
    return static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX));
}

std::string Bytes(const QString& text)
{
    return ToCp949(text).value_or(std::string());
}

std::atomic<HttpGetFn>& OverriddenHttpGet()
{
    static std::atomic<HttpGetFn> fn{nullptr};
    return fn;
}

QString TooLargeText(int64_t limit)
{
    return QStringLiteral("more than %1 bytes, the most this download may have").arg(limit);
}

// A memory stream that refuses to grow past its limit, so a server cannot
// make the program hold an arbitrarily large document.
class BoundedBuffer : public QBuffer {
public:
    explicit BoundedBuffer(int64_t limit) : limit_(limit) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (size() + len > limit_) {
            setErrorString(TooLargeText(limit_));
            return -1;
        }
        return QBuffer::writeData(data, len);
    }

private:
    int64_t limit_;
};

// The same for a file: what a server sends past the limit never reaches
// the disk.
class BoundedSaveFile : public QSaveFile {
public:
    BoundedSaveFile(const QString& path, int64_t limit) : QSaveFile(path), limit_(limit) {}

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        if (written_ + len > limit_) {
            setErrorString(TooLargeText(limit_));
            return -1;
        }
        const qint64 n = QSaveFile::writeData(data, len);
        if (n > 0)
            written_ += n;
        return n;
    }

private:
    int64_t limit_;
    int64_t written_ = 0;
};

// Calls a handler the caller supplied; a handler that throws is ignored.
template <typename Handler, typename... Args>
void CallHandler(const Handler& handler, Args&&... args)
{
    if (!handler)
        return;
    const Handler copy = handler;  // the handler may replace itself
    try {
        copy(std::forward<Args>(args)...);
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "a download event handler failed");
    }
}

}  // namespace

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

InfoTable InfoTable::Parse(std::string_view text)
{
    InfoTable table;
    Section* current = nullptr;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            table.sections_.push_back({std::string(line.substr(1, line.size() - 2)), {}});
            current = &table.sections_.back();
            continue;
        }
        const size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos)
            continue;  // before the first section, or no key on the line
        current->entries.emplace_back(std::string(line.substr(0, eq)),
                                      std::string(line.substr(eq + 1)));
    }
    return table;
}

std::optional<std::string> InfoTable::Value(std::string_view section, std::string_view key) const
{
    // Only the first section of a name counts, also when it lacks the key.
    for (const Section& s : sections_) {
        if (!SameName(s.name, section))
            continue;
        for (const auto& [k, v] : s.entries) {
            if (SameName(k, key))
                return v;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string CompleteDownloadAddress(std::string_view address)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!address.empty() && blank(address.front()))
        address.remove_prefix(1);
    while (!address.empty() && blank(address.back()))
        address.remove_suffix(1);
    if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://"))
        return std::string(address);
    return "http://" + std::string(address);
}

TSmartUpdate::TSmartUpdate(QObject* parent) : QObject(parent), MaxBuildSize(build::kUpdateMaxSize)
{
    // Linux stands-ins for the original platform's folders.
    SetPatchString("WinSysDir", "/usr/lib");
    SetPatchString("TempDir", Bytes(QDir::tempPath()));
    SetPatchString("WinDir", "/usr");
    if (QCoreApplication::instance())
        SetPatchString("ProgramDir", Bytes(QCoreApplication::applicationDirPath()));
}

TSmartUpdate::~TSmartUpdate()
{
    *alive_ = false;
    // Leaves the private work folder when it still holds a build or the
    // upgrader that is about to use it; removes it when empty.
    if (!privateWorkDir_.isEmpty())
        QDir().rmdir(privateWorkDir_);
}

QString TSmartUpdate::PrivateWorkDir()
{
    if (privateWorkDir_.isEmpty()) {
        // A fresh, unpredictable folder made with owner-only permissions: no
        // other user can place or swap a file in it.
        QTemporaryDir dir(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kWorkFolderPrefix) +
                          QString::number(QCoreApplication::applicationPid()) +
                          QStringLiteral("-XXXXXX"));
        if (dir.isValid()) {
            dir.setAutoRemove(false);
            privateWorkDir_ = dir.path() + QLatin1Char('/');
        }
    }
    return privateWorkDir_;
}

QString TSmartUpdate::WorkDir()
{
    return workDir_.isEmpty() ? PrivateWorkDir() : workDir_;
}

void TSmartUpdate::SetWorkDir(const QString& folder)
{
    workDir_.clear();
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isDir() || fi.isSymLink())
        return;
    const QFileInfo own(PrivateWorkDir());
    const bool ownedByUs = own.exists() && fi.ownerId() == own.ownerId();
    const bool othersWrite = fi.permissions() & (QFile::WriteGroup | QFile::WriteOther);
    if (ownedByUs && !othersWrite)
        workDir_ = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

void TSmartUpdate::SetHttpGet(HttpGetFn fn)
{
    OverriddenHttpGet().store(fn);
}

void TSmartUpdate::Cancel()
{
    cancelled_->store(true);
}

int32_t TSmartUpdate::Transfer(std::string_view address, QIODevice& target, int overallTimeoutMs,
                               int64_t maxBytes)
{
    if (cancelled_->load())
        return -2;
    const HttpGetFn get = OverriddenHttpGet().load();
    if (!get)
        return 0;

    HttpTransfer record;
    record.address = CompleteDownloadAddress(address);
    record.target = &target;

    HttpGetRequest request;
    request.url = FromCp949(record.address);
    request.port = Port;
    request.userAgent = FromCp949(UserAgentStr);
    request.proxyHost = FromCp949(ProxyServer).trimmed();
    request.proxyPort = ProxyPort;
    request.proxyUser = FromCp949(ProxyUsername);
    request.proxyPassword = FromCp949(ProxyPassword);
    request.idleTimeoutMs = IdleTimeoutMs;
    request.overallTimeoutMs = overallTimeoutMs;
    const std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    request.cancel = cancelled.get();

    // The events run while the download waits; they hold the alive flag, not
    // the component, so a component destroyed meanwhile just cancels.
    const std::shared_ptr<bool> alive = alive_;
    const bool withEvents = HttpEvent;
    HttpGetEvents events;
    if (withEvents) {
        events.status = [this, alive, &record](QObject* client, int code, const QString& text) {
            if (*alive)
                CallHandler(OnStatus, record, client, code, text);
        };
        events.workBegin = [this, alive, &record](QObject* client, int64_t expected) {
            if (!*alive)
                return true;
            record.state = 1;
            record.position = 0;
            record.total = Clamp32(expected);
            bool close = false;
            CallHandler(OnWorkBegin, record, client, WorkMode::Read, expected, close);
            if (close)
                record.state = -2;
            return close || !*alive;
        };
        events.work = [this, alive, &record](QObject* client, int64_t received) {
            if (!*alive)
                return true;
            if (record.state == 1)
                record.position = Clamp32(received);
            bool close = false;
            CallHandler(OnWork, record, client, WorkMode::Read, received, close);
            if (close)
                record.state = -2;
            return close || !*alive;
        };
        events.workEnd = [this, alive, &record](QObject* client) {
            if (*alive)
                CallHandler(OnWorkEnd, record, client, WorkMode::Read);
        };
    } else {
        events.workBegin = [alive](QObject*, int64_t) { return !*alive; };
        events.work = [alive](QObject*, int64_t) { return !*alive; };
    }

    // A limit ends the transfer as a failure: at once when the server
    // announces more, or as soon as more has arrived (the sink refuses
    // those bytes as well).
    bool tooLarge = false;
    if (maxBytes > 0) {
        events.workBegin = [inner = std::move(events.workBegin), maxBytes,
                            &tooLarge](QObject* client, int64_t expected) {
            if (expected > maxBytes) {
                tooLarge = true;
                return true;
            }
            return inner(client, expected);
        };
        events.work = [inner = std::move(events.work), maxBytes, &tooLarge](QObject* client,
                                                                            int64_t received) {
            if (received > maxBytes) {
                tooLarge = true;
                return true;
            }
            return inner(client, received);
        };
    }

    const int result = get(&request, &target, &events);
    if (!*alive)
        return -1;
    if (tooLarge) {
        qCWarning(lcUpdate, "downloading %s: cancelled, %s", qPrintable(LogAddress(record.address)),
                  qPrintable(TooLargeText(maxBytes)));
        return -1;
    }
    if (result == static_cast<int>(HttpGetResult::Cancelled) && cancelled->load())
        return -2;
    if (result == static_cast<int>(HttpGetResult::Done))
        return withEvents ? record.state : 1;
    if (result == static_cast<int>(HttpGetResult::Cancelled) && withEvents && record.state == -2)
        return -2;
    return -1;
}

int32_t TSmartUpdate::DownloadToStream(std::string_view address, QIODevice& target)
{
    try {
        return Transfer(address, target);
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "downloading failed");
        return 0;
    }
}

int32_t TSmartUpdate::DownloadToFile(std::string_view address, const QString& path)
{
    try {
        // The body streams into a temporary file beside `path`, which takes
        // its place only once the whole body is there: memory stays small
        // and a failed or cancelled transfer leaves no file and no old file
        // damaged.
        BoundedSaveFile file(path, MaxBuildSize);
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly)) {
            qCWarning(lcUpdate, "no download: %s cannot be written: %s", qPrintable(LogPath(path)),
                      qPrintable(file.errorString()));
            return -1;
        }
        const int32_t result = Transfer(address, file, 0, MaxBuildSize);
        if (result != 1) {
            file.cancelWriting();
            return result;
        }
        if (file.commit())
            return 1;
        qCWarning(lcUpdate, "the download was not stored as %s: %s", qPrintable(LogPath(path)),
                  qPrintable(file.errorString()));
        return -1;
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "downloading to a file failed", path);
        return 0;
    }
}

int32_t TSmartUpdate::DownloadToMemory(std::string_view address, int64_t maxBytes,
                                       std::string& body)
{
    body.clear();
    try {
        BoundedBuffer buffer(maxBytes);
        buffer.open(QIODevice::WriteOnly);
        const int32_t result = Transfer(address, buffer, InfoFileTimeoutMs, maxBytes);
        if (result == 1)
            body = buffer.data().toStdString();
        return result;
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "downloading failed");
        body.clear();
        return 0;
    }
}

std::string TSmartUpdate::InfoFileAddress() const
{
    if (GetURL.empty())
        return {};
    std::string address = GetURL;
    if (address.back() != '/')
        address += '/';
    return address + IniFileName;
}

int32_t TSmartUpdate::LoadInfoFile()
{
    try {
        info_ = InfoTable();
        infoBytes_.clear();
        if (GetURL.empty())
            return 0;
        std::string bytes;
        const int32_t result = DownloadToMemory(InfoFileAddress(), MaxInfoFileSize, bytes);
        if (result == 1) {
            info_ = InfoTable::Parse(bytes);
            infoBytes_ = std::move(bytes);
        }
        return result;
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "reading the update information failed");
        info_ = InfoTable();
        infoBytes_.clear();
        return 0;
    }
}

std::string TSmartUpdate::ReadInfo(std::string_view section, std::string_view key) const
{
    try {
        return ExpandPatchStrings(info_.Value(section, key).value_or(std::string()));
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "reading a value of the update information failed");
        return {};
    }
}

std::string TSmartUpdate::GetPatchString(std::string_view name) const
{
    for (const auto& [n, text] : macros_) {
        if (SameName(n, name))
            return text;
    }
    return {};
}

bool TSmartUpdate::SetPatchString(std::string_view name, std::string_view text)
{
    if (name.empty())
        return false;
    for (auto& [n, t] : macros_) {
        if (SameName(n, name)) {
            t = text;
            return true;
        }
    }
    macros_.emplace_back(std::string(name), std::string(text));
    return true;
}

std::string TSmartUpdate::ExpandPatchStrings(std::string_view text) const
{
    // '%' (0x25) is never the second byte of a CP949 character, so a byte
    // scan is safe. Replacement texts are not scanned again.
    std::string out;
    std::string name;
    bool inName = false;
    for (const char c : text) {
        if (c != '%') {
            (inName ? name : out) += c;
        } else if (!inName) {
            inName = true;
            name.clear();
        } else {
            inName = false;
            if (name.empty()) {
                out += '%';
            } else if (std::string value = GetPatchString(name); !value.empty()) {
                out += value;
            } else {
                out += '%' + name + '%';
            }
        }
    }
    if (inName)
        out += '%' + name;
    return out;
}

QByteArrayView TSmartUpdate::UpgraderImage()
{
    // The executable carries the image between two symbols it exports (see
    // src/update/image); a program without them (a test, a tool) has none.
    const auto* begin = static_cast<const char*>(dlsym(RTLD_DEFAULT, "kemsa_upgrader_image"));
    const auto* end = static_cast<const char*>(dlsym(RTLD_DEFAULT, "kemsa_upgrader_image_end"));
    if (!begin || !end || end <= begin)
        return {};
    return QByteArrayView(begin, end - begin);
}

QStringList TSmartUpdate::UpgraderArguments(const QString& newFile)
{
    // The path the program was started by: a link in the application
    // folder makes that folder the application folder.
    QString started = UpDateExePathName;
    if (started.trimmed().isEmpty() || !QFileInfo(started).isFile())
        started = QCoreApplication::applicationFilePath();
    // What is replaced is the file that path names (the release stamp was
    // read from it); the link stays and starts the new build from the same
    // application folder.
    QString target = InstalledExecutable(started);
    if (target.isEmpty())
        target = started;
    QString parameter =
        QString::fromUtf8(UpDateRunParameter.data(), qsizetype(UpDateRunParameter.size()));
    if (parameter.trimmed().isEmpty())
        parameter = QStringLiteral(" ");
    return {
        WorkDir() + QLatin1String(kUpgraderName),
        target,
        newFile,
        started,
        SourceDelete ? QStringLiteral("del") : QStringLiteral("notdel"),
        QString::number(UpDateRunDelay),
        parameter,
        QString::number(QCoreApplication::applicationPid()),
        UpDateProgramCloseAndRun ? QStringLiteral("1") : QStringLiteral("0"),
        // Only the component's own private folder is the upgrader's to
        // remove when it is done; a folder given to SetWorkDir is not.
        workDir_.isEmpty() ? WorkDir() : QString(),
    };
}

bool TSmartUpdate::RunUpgrader(const QString& newFile)
{
    try {
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        const QByteArrayView image = UpgraderImage();
        if (image.isEmpty()) {
            qCWarning(lcUpdate, "no hand-over: this program carries no upgrader");
            return false;
        }
        QStringList args = UpgraderArguments(newFile);
        const QString upgrader = args.takeFirst();
        // Written whole under a temporary name and renamed, so an upgrader
        // still running from an earlier hand-over is never overwritten in
        // place, and only this user may run it.
        QSaveFile file(upgrader);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(image.data(), image.size()) != image.size()) {
            qCWarning(lcUpdate, "the upgrader was not written to %s: %s",
                      qPrintable(LogPath(upgrader)), qPrintable(file.errorString()));
            return false;
        }
        if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qCWarning(lcUpdate, "the upgrader %s was not made executable: %s",
                      qPrintable(LogPath(upgrader)), qPrintable(file.errorString()));
        if (!file.commit()) {
            qCWarning(lcUpdate, "the upgrader was not written to %s: %s",
                      qPrintable(LogPath(upgrader)), qPrintable(file.errorString()));
            return false;
        }
        if (QProcess::startDetached(upgrader, args, QDir::currentPath()))
            return true;
        qCWarning(lcUpdate, "the upgrader %s did not start", qPrintable(LogPath(upgrader)));
        return false;
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "handing the new build to the upgrader failed",
                  newFile);
        return false;
    }
}

int32_t TSmartUpdate::StartUpgrade(const QString& newFile)
{
    try {
        if (!OnProgramClose)
            return -1;
        if (!QFileInfo(newFile).isFile())
            return -2;
        // Closing without an upgrader to take over would only end the
        // program (and whatever the user was typing) for nothing; the build
        // stays in the work folder and the program goes on.
        if (!RunUpgrader(newFile))
            return 0;
        OnProgramClose(newFile);
        return 0;
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "starting the upgrade failed", newFile);
        return 0;
    }
}

}  // namespace kemsa
