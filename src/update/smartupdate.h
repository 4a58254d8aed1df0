// The update component: HTTP downloads with transfer events, the update
// information table read from the server, and the macro table that expands
// "%Name%" in its values. It knows nothing of what is being updated.
//
// The HTTP client itself is the program's network code (Qt Network), which
// the program hands over with SetHttpGet and loads on the first download, so
// a start that never downloads loads no network code. Texts are CP949 byte
// strings; paths are QString.
#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemsa {

// The update information file: INI text read without any trimming. Empty
// lines and lines starting with ';' are skipped; "[name]" opens a section;
// other lines belong to the current section (none before the first) and
// hold key=value split at the first '='. Names match without regard to
// letter case and the first occurrence of a section or key counts.
class InfoTable {
public:
    static InfoTable Parse(std::string_view text);
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    bool Empty() const { return sections_.empty(); }

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    std::vector<Section> sections_;
};

// Byte-wise ASCII case-insensitive equality that leaves the second byte of a
// CP949 double-byte character alone.
bool SameName(std::string_view a, std::string_view b);

// Puts "http://" in front of an address without a scheme; an address that
// starts with "http://" or "https://" (any letter case) stays as it is.
// Leading and trailing blanks are removed first.
std::string CompleteDownloadAddress(std::string_view address);

// The start of a private work folder's name in the temporary folder.
inline constexpr char kWorkFolderPrefix[] = "kemsa-update-";

// The upgrader's file name in the work folder.
inline constexpr char kUpgraderName[] = "Upgrader";

enum class WorkMode { Read, Write };

// One running download, the `info` of the transfer events.
struct HttpTransfer {
    std::string address;          // after CompleteDownloadAddress
    QIODevice* target = nullptr;  // not owned
    int32_t state = 1;            // 1 running or finished, -2 cancelled by a handler
    int32_t position = 0;         // last byte count seen while state was 1
    int32_t total = 0;            // expected size of the transfer, 0 when unknown
};

// What the network code is asked to do for one GET.
struct HttpGetRequest {
    QString url;
    int port = 80;  // used when the address names no port (plain http only)
    QString userAgent;
    QString proxyHost;  // empty: no proxy at all (not even the system's)
    int proxyPort = 0;
    QString proxyUser, proxyPassword;
    int idleTimeoutMs = 0;  // 0: none
    // The whole transfer fails when it has not ended this long after its
    // start, however steadily bytes arrive (0: no such limit).
    int overallTimeoutMs = 0;
    // Polled while the transfer waits: once true, the transfer ends as
    // cancelled. May be set from another thread.
    const std::atomic<bool>* cancel = nullptr;
};

// Callbacks from the network code during one GET. WorkBegin and Work
// return true to cancel the transfer at once.
struct HttpGetEvents {
    std::function<void(QObject* client, int code, const QString& text)> status;
    std::function<bool(QObject* client, int64_t expected)> workBegin;
    std::function<bool(QObject* client, int64_t received)> work;
    std::function<void(QObject* client)> workEnd;
};

// Outcome of one GET, as the network code reports it.
enum class HttpGetResult { Done = 1, Cancelled = -2, Failed = -1 };

// One GET by the network code (returns the HttpGetResult as int). Writes the body into `sink` as it
// arrives; Done only when the whole body arrived (its Content-Length, when given, matched) and
// every byte was written to the sink.
using HttpGetFn = int (*)(const HttpGetRequest* request, QIODevice* sink,
                          const HttpGetEvents* events);

class TSmartUpdate : public QObject {
    Q_OBJECT
public:
    // Handlers (the parameter names are those of the published interface).
    using HTTPStatusTYPE = std::function<void(HttpTransfer& info, QObject* Sender, int axStatus,
                                              const QString& asStatusText)>;
    using HTTPWorkBeginTYPE =
        std::function<void(HttpTransfer& info, QObject* Sender, WorkMode AWorkMode,
                           int64_t AWorkCountMax, bool& CloseSW)>;
    using HTTPWorkTYPE = std::function<void(HttpTransfer& info, QObject* Sender, WorkMode AWorkMode,
                                            int64_t AWorkCount, bool& CloseSW)>;
    using HTTPWorkEndTYPE =
        std::function<void(HttpTransfer& info, QObject* Sender, WorkMode AWorkMode)>;
    using UpdateCloseTYPE = std::function<void(const QString& NewProgram)>;

    explicit TSmartUpdate(QObject* parent = nullptr);
    ~TSmartUpdate() override;

    // Published properties, with the component's defaults.
    bool HttpEvent = true;
    bool SourceDelete = true;
    std::string GetURL;
    std::string IniFileName = "update.ini";
    QString UpDateExePathName;
    int32_t Port = 80;
    bool UpDateProgramCloseAndRun = true;
    int32_t UpDateRunDelay = 1000;
    std::string UpDateRunParameter;
    std::string UserAgentStr = "Mozilla/4.0 (compatible; MSIE 5.5)";
    std::string ProxyServer;
    int32_t ProxyPort = 0;
    std::string ProxyUsername;
    std::string ProxyPassword;
    // A transfer that receives nothing for this long fails (0: never), so a
    // stalled server cannot hold the update check forever.
    int32_t IdleTimeoutMs = 60000;
    // The information file is held in memory; a larger one is refused.
    int64_t MaxInfoFileSize = 1 << 20;
    // The information file is small: fetching it takes this long at most,
    // even from a server that trickles a byte now and then (0: no limit).
    // A build has no such limit; the user cancels it instead.
    int32_t InfoFileTimeoutMs = 30000;
    // DownloadToFile takes at most this many bytes: a larger announced size
    // is refused at once, and a body that grows past it is cancelled there
    // (an endless body cannot fill the disk).
    int64_t MaxBuildSize;

    HTTPStatusTYPE OnStatus;
    HTTPWorkBeginTYPE OnWorkBegin;
    HTTPWorkTYPE OnWork;
    HTTPWorkEndTYPE OnWorkEnd;
    UpdateCloseTYPE OnProgramClose;

    // The work folder, always with a trailing '/'. Downloaded builds and the
    // upgrader are written here and later started, so it must be a folder
    // no other user can write: by default a fresh folder created owner-only
    // inside the temporary folder (on first use), named
    // kWorkFolderPrefix + this process's id + "-" + six random characters,
    // so a later run can recognise one that a run left behind.
    QString WorkDir();
    // Takes `folder` when it is an existing folder that only this user can
    // write (owned by the user, no group or other write permission, not a
    // link); otherwise the private work folder above.
    void SetWorkDir(const QString& folder);

    // 1 done; -2 cancelled by a handler; -1 the request failed; 0 any other
    // failure. The target receives the body as it arrives (a cancelled or
    // failed transfer leaves the part received so far).
    int32_t DownloadToStream(std::string_view address, QIODevice& target);
    // As DownloadToStream. The body streams into a temporary file in the
    // destination folder that replaces `path` only when the whole body
    // arrived; otherwise nothing is written. At most MaxBuildSize bytes.
    int32_t DownloadToFile(std::string_view address, const QString& path);
    // A small document (a signature, a manifest) held in memory: 1 when the
    // whole body arrived and is at most `maxBytes` long (a larger one is
    // cancelled when it passes that size), as DownloadToStream otherwise.
    // Limited in time as the information file.
    int32_t DownloadToMemory(std::string_view address, int64_t maxBytes, std::string& body);
    // Fetches GetURL + "/" + IniFileName into the information table; any
    // result but 1 leaves the table empty.
    int32_t LoadInfoFile();
    // The information file's address and its bytes as they arrived (empty
    // unless the last LoadInfoFile returned 1), for checking its signature.
    std::string InfoFileAddress() const;
    const std::string& InfoFileBytes() const { return infoBytes_; }
    // The value from the information table with macros expanded; empty when
    // missing.
    std::string ReadInfo(std::string_view section, std::string_view key) const;

    // Hands a downloaded build over: writes and starts the upgrader, then
    // raises OnProgramClose so the owner closes. 0 handed over, or the
    // upgrader could not be started (then the owner is not asked to close);
    // -1 no OnProgramClose handler (nothing done); -2 the new file does not
    // exist.
    int32_t StartUpgrade(const QString& newFile);
    // Writes the upgrader into the work folder and starts it (never through a
    // shell) with UpgraderArguments. True when it was written and started.
    bool RunUpgrader(const QString& newFile);
    // The upgrader's path followed by its arguments: the file to replace
    // (the file UpDateExePathName or the running executable names, through
    // any link), new file, the path to start afterwards (UpDateExePathName
    // as given, so a link keeps its application folder), "del"/"notdel",
    // delay, parameter (" " when blank), this process's id, wait flag, and
    // the work folder for the upgrader to remove when done (empty when it
    // was given by SetWorkDir).
    QStringList UpgraderArguments(const QString& newFile);
    // The upgrader's executable image carried by this program (empty when
    // the program was built without it).
    static QByteArrayView UpgraderImage();

    std::string GetPatchString(std::string_view name) const;
    bool SetPatchString(std::string_view name, std::string_view text);
    std::string ExpandPatchStrings(std::string_view text) const;

    // Ends the transfer that is running now as cancelled (-2), and every
    // later one of this component at once. Safe to call from any thread and
    // from the transfer's own events.
    void Cancel();
    bool Cancelled() const { return cancelled_->load(); }

    // The GET every download goes through; until one is set, a download
    // fails at once (returns 0).
    static void SetHttpGet(HttpGetFn fn);

private:
    int32_t Transfer(std::string_view address, QIODevice& target, int overallTimeoutMs = 0,
                     int64_t maxBytes = 0);
    QString PrivateWorkDir();

    InfoTable info_;
    std::string infoBytes_;
    std::vector<std::pair<std::string, std::string>> macros_;
    QString workDir_;
    QString privateWorkDir_;
    // Shared with running transfers: a component destroyed while one of its
    // downloads waits (events are processed meanwhile) cancels that download
    // and is never touched by it again.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Shared with the running transfer, which polls it: a component destroyed
    // while its transfer waits leaves the flag alive until the transfer ends.
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kemsa
