// The update component: the information file's reading rules, the macro
// expansion, the address rule, the work folder, and real downloads from
// servers on 127.0.0.1 (the recording server, and a raw socket server for
// answers an HTTP server library will not give: huge or cut-off bodies).
#include "update/smartupdate.h"

#include "support/httprecorder.h"
#include "support/testutil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <thread>
#include <vector>

using kemsa::test::Answer;
using kemsa::test::HttpRecorder;
using kemsa::test::ReadBytes;
using kemsa::test::Redirect;
using kemsa::test::TrickledAnswer;

namespace kemsa {
namespace {

TEST(InfoTable, ReadsLinesUntrimmedAndTheFirstOccurrenceWins)
{
    struct Case {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    // From these cases: the key is everything before the first '=', without trimming; names match
    // in any letter case; the first matching section and key win; lines before any section or
    // starting with ';' are ignored; only a '[' in the first column starts a section.
    const Case cases[] = {
        {"CR LF lines", "[INFO]\r\nVER1=20240101\r\nVER2=93005\r\n", "INFO", "VER2", "93005"},
        {"LF lines", "[INFO]\nVER1=1\nVER2=2", "INFO", "VER2", "2"},
        {"CR lines", "[INFO]\rVER1=1\rVER2=2\r", "INFO", "VER2", "2"},
        {"names ignore letter case", "[Info]\nUpdateUrl=x", "INFO", "UPDATEURL", "x"},
        {"a blank before = is part of the key", "[I]\nK =v", "I", "K", std::nullopt},
        {"...and found under that key", "[I]\nK =v", "I", "K ", "v"},
        {"blanks in the value stay", "[I]\nK= v \t", "I", "K", " v \t"},
        {"the value runs past further =", "[I]\nU=http://h/?a=b", "I", "U", "http://h/?a=b"},
        {"an empty value is present", "[I]\nK=", "I", "K", ""},
        {"first key wins", "[I]\nK=1\nk=2", "I", "K", "1"},
        {"first section wins", "[I]\nK=1\n[i]\nK=2\nJ=3", "I", "K", "1"},
        {"a repeated section adds nothing", "[I]\nK=1\n[i]\nJ=3", "I", "J", std::nullopt},
        {"lines before any section are ignored", "K=0\n[I]\n", "I", "K", std::nullopt},
        {"comment lines are skipped", "[I]\n;K=1\nK=2", "I", "K", "2"},
        {"an indented bracket line is no section", "[I]\nK=1\n [J]\nL=2", "J", "L", std::nullopt},
        {"...and its keys stay in the section before", "[I]\n [J]\nL=2", "I", "L", "2"},
        {"a blank inside the brackets is kept", "[ I ]\nK=1", " I ", "K", "1"},
        {"a line without = holds no key", "[I]\nK\nK=2", "I", "K", "2"},
        {"missing section", "[I]\nK=1", "J", "K", std::nullopt},
        {"empty text", "", "I", "K", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Value gives nullopt for a missing key and "" for a key that is present with an empty
        // value. The expected optional checks both cases.
        EXPECT_EQ(InfoTable::Parse(c.text).Value(c.section, c.key), c.expected);
    }
}

TEST(ExpandPatchStrings, Table)
{
    TSmartUpdate up;
    ASSERT_TRUE(up.SetPatchString("ProgramDir", "C:\\App"));
    ASSERT_TRUE(up.SetPatchString("Empty", ""));
    ASSERT_TRUE(up.SetPatchString("Nested", "%ProgramDir%"));
    ASSERT_FALSE(up.SetPatchString("", "x"));
    struct Case {
        const char* text;
        const char* expected;
    };
    // These cases show: %name% matches in any letter case; %% gives one %; unknown names, names
    // with an empty value, and a lone % stay as written. For example, "%%ProgramDir%%" gives "%",
    // then "ProgramDir", then "%".
    const Case cases[] = {
        {"%ProgramDir%\\new.exe", "C:\\App\\new.exe"},
        {"%PROGRAMDIR%", "C:\\App"},
        {"100%%", "100%"},
        {"%Unknown%", "%Unknown%"},
        {"50% off", "50% off"},
        {"%", "%"},
        {"a%", "a%"},
        {"%Empty%", "%Empty%"},
        {"%%ProgramDir%%", "%ProgramDir%"},
        {"%Nested%", "%ProgramDir%"},  // a replacement is not scanned again
        {"%ProgramDir%%ProgramDir%", "C:\\AppC:\\App"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(up.ExpandPatchStrings(c.text), c.expected);
    }
}

TEST(CompleteDownloadAddress, Table)
{
    struct Case {
        const char* address;
        const char* expected;
    };
    const Case cases[] = {
        {"host/a.ini", "http://host/a.ini"},
        {"  host:8080/a  ", "http://host:8080/a"},
        {"http://host/a", "http://host/a"},
        {"HTTP://HOST/A", "HTTP://HOST/A"},
        {"https://host/a", "https://host/a"},
        {"HtTpS://host/a", "HtTpS://host/a"},
        {"host/go?to=http://x", "http://host/go?to=http://x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(CompleteDownloadAddress(c.address), c.expected);
    }
}

TEST(TSmartUpdate, DefaultsAndMacros)
{
    TSmartUpdate up;
    EXPECT_TRUE(up.HttpEvent);
    EXPECT_TRUE(up.SourceDelete);
    EXPECT_EQ(up.GetURL, "");
    EXPECT_EQ(up.IniFileName, "update.ini");
    EXPECT_TRUE(up.UpDateExePathName.isEmpty());
    EXPECT_EQ(up.Port, 80);
    EXPECT_TRUE(up.UpDateProgramCloseAndRun);
    EXPECT_EQ(up.UpDateRunDelay, 1000);
    EXPECT_EQ(up.UpDateRunParameter, "");
    EXPECT_EQ(up.UserAgentStr, "Mozilla/4.0 (compatible; MSIE 5.5)");
    EXPECT_EQ(up.ProxyServer, "");
    EXPECT_EQ(up.ProxyPort, 0);
    // The built-in macros are tempdir and ProgramDir from Qt, plus fixed WinDir and WinSysDir
    // values. An unknown name gives "".
    EXPECT_EQ(up.GetPatchString("tempdir"), QDir::tempPath().toStdString());
    EXPECT_EQ(up.GetPatchString("ProgramDir"),
              QCoreApplication::applicationDirPath().toStdString());
    EXPECT_EQ(up.GetPatchString("WinDir"), "/usr");
    EXPECT_EQ(up.GetPatchString("WinSysDir"), "/usr/lib");
    EXPECT_EQ(up.GetPatchString("Nothing"), "");
}

TEST(TSmartUpdate, WorkDirIsAFolderOnlyThisUserCanWrite)
{
    TSmartUpdate up;
    const QString priv = up.WorkDir();
    ASSERT_FALSE(priv.isEmpty());
    EXPECT_TRUE(priv.endsWith(QLatin1Char('/')));
    // The work folder lies inside the temporary folder but is not the temporary folder itself.
    EXPECT_TRUE(priv.startsWith(QDir::tempPath() + QLatin1Char('/')));
    EXPECT_NE(QDir::cleanPath(priv), QDir::cleanPath(QDir::tempPath()));
    // No group write and no read, write or execute bit for others may be set.
    EXPECT_EQ(QFileInfo(priv).permissions() &
                  (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(up.WorkDir(), priv);  // one folder for the component's life

    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString own = base.filePath("own"), shared = base.filePath("shared");
    ASSERT_TRUE(QDir().mkdir(own) && QDir().mkdir(shared));
    // own is owner-only (0700). shared also has all bits for others (0707), so SetWorkDir must
    // refuse it.
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::WriteOther |
                                                  QFile::ReadOther | QFile::ExeOther));
    struct Case {
        QString folder;
        QString expected;
    };
    // An acceptable folder is taken with a '/' added. A folder others can write, a missing path or
    // an empty string leaves the component's private folder in place.
    const Case cases[] = {
        {own, own + "/"},
        {own + "/", own + "/"},
        {shared, priv},                    // other users could swap the build
        {base.filePath("missing"), priv},  // never created on request
        {QString(), priv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        up.SetWorkDir(c.folder);
        EXPECT_EQ(up.WorkDir(), c.expected);
    }
}

TEST(TSmartUpdate, HandOverNeedsAHandlerAndAnExistingBuild)
{
    TSmartUpdate up;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString build = dir.filePath("exetempup.tmp");
    ASSERT_TRUE(kemsa::test::WriteBytes(build, "new build"));

    // Returns -1 when OnProgramClose is not set. The build file is valid, so only the missing
    // handler causes the refusal.
    EXPECT_EQ(up.StartUpgrade(build), -1);  // no OnProgramClose: nothing done
    QStringList closedWith;
    up.OnProgramClose = [&](const QString& newProgram) { closedWith << newProgram; };
    // A missing build returns -2 before the handler is called, and no upgrader is copied into the
    // work folder.
    EXPECT_EQ(up.StartUpgrade(dir.filePath("missing")), -2);
    EXPECT_TRUE(closedWith.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(up.WorkDir() + QLatin1String(kUpgraderName)));

    // This test program carries no upgrader image, so none can be started:
    // the owner is not asked to close for an update that cannot happen.
    ASSERT_TRUE(TSmartUpdate::UpgraderImage().isEmpty());
    EXPECT_FALSE(up.RunUpgrader(build));
    // Returns 0 when the upgrader cannot start, without calling the handler or removing the build.
    EXPECT_EQ(up.StartUpgrade(build), 0);
    EXPECT_TRUE(closedWith.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(build));
}

TEST(TSmartUpdate, UpgraderArgumentsInTheirOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString other = dir.filePath("other-program");
    ASSERT_TRUE(kemsa::test::WriteBytes(other, "x"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString build = dir.filePath("exetempup.tmp");
    // A link in an application folder of its own to the program elsewhere.
    const QString link = dir.filePath("app/kemsa");
    // The link lives in an "app" folder of its own, so its folder differs from its target's.
    ASSERT_TRUE(QDir(dir.path()).mkdir("app"));
    ASSERT_TRUE(QFile::link(other, link));

    struct Case {
        const char* name;
        QString exePathName;
        bool sourceDelete;
        int32_t delay;
        std::string parameter;
        bool closeAndRun;
        QStringList expected;  // after the upgrader's own path
    };
    // Between the upgrader path and the work folder come, in order: the file to replace, the
    // build, the program to start, del or notdel, the delay, the parameter, the pid, and 1 or 0. A
    // blank or empty parameter becomes " ". A missing or blank program becomes this program. A
    // link's target is replaced, but the link itself is started.
    const Case cases[] = {
        {"defaults", {}, true, 1000, "", true, {self, build, self, "del", "1000", " ", pid, "1"}},
        {"another program, copied, no wait",
         other,
         false,
         250,
         "-a \"b c\"",
         false,
         {other, build, other, "notdel", "250", "-a \"b c\"", pid, "0"}},
        {"missing program is the running one",
         dir.filePath("missing"),
         true,
         0,
         "  ",
         true,
         {self, build, self, "del", "0", " ", pid, "1"}},
        {"a link: its target is replaced, the link started",
         link,
         true,
         1000,
         "",
         true,
         {other, build, link, "del", "1000", " ", pid, "1"}},
        {"blank program is the running one",
         "   ",
         true,
         -5,
         "x",
         true,
         {self, build, self, "del", "-5", "x", pid, "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmartUpdate up;
        up.UpDateExePathName = c.exePathName;
        up.SourceDelete = c.sourceDelete;
        up.UpDateRunDelay = c.delay;
        up.UpDateRunParameter = c.parameter;
        up.UpDateProgramCloseAndRun = c.closeAndRun;
        // The first argument is the upgrader inside the work folder. The last is the folder the
        // upgrader should remove.
        QStringList args = up.UpgraderArguments(build);
        ASSERT_FALSE(args.isEmpty());
        EXPECT_EQ(args.takeFirst(), up.WorkDir() + QLatin1String(kUpgraderName));
        // The component's own private folder is the upgrader's to remove.
        EXPECT_EQ(args.takeLast(), up.WorkDir());
        EXPECT_EQ(args, c.expected);
    }
    // A folder given by the owner is never handed over for removal.
    TSmartUpdate up;
    // QTemporaryDir creates an owner-only folder, so SetWorkDir accepts it. It then counts as the
    // owner's folder, so "" is passed for removal.
    up.SetWorkDir(dir.path());
    ASSERT_EQ(up.WorkDir(), dir.path() + QLatin1Char('/'));
    EXPECT_EQ(up.UpgraderArguments(build).last(), QString());
}

// A private destination folder, and what a download left in it.
struct Destination {
    QTemporaryDir dir;
    // Every download test writes into this file.
    QString File() const { return dir.filePath("new.bin"); }
    QStringList Entries() const
    {
        // Lists every entry except . and .., so any temporary or partial file left by a failed
        // download shows up.
        return QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
};

// Everything the transfer events reported, in order.
struct EventLog {
    std::vector<std::string> kinds;  // "begin", "work", "end"
    // Stays -1 until a begin event reports the expected size.
    int64_t expected = -1;
    std::vector<int64_t> counts;
    int statusCalls = 0;
    HttpTransfer last;

    // Replaces any handlers already set. A test that assigns a handler afterwards overrides only
    // that one.
    void Attach(TSmartUpdate& up)
    {
        up.OnStatus = [this](HttpTransfer&, QObject*, int, const QString&) { ++statusCalls; };
        // The bool& is the cancel flag, which later tests call CloseSW. It is left unchanged here.
        up.OnWorkBegin = [this](HttpTransfer& info, QObject*, WorkMode, int64_t max, bool&) {
            kinds.push_back("begin");
            expected = max;
            last = info;
        };
        up.OnWork = [this](HttpTransfer& info, QObject*, WorkMode, int64_t count, bool&) {
            kinds.push_back("work");
            counts.push_back(count);
            last = info;
        };
        up.OnWorkEnd = [this](HttpTransfer&, QObject*, WorkMode) { kinds.push_back("end"); };
    }
};

std::string Pattern(size_t size)
{
    // Byte i is (i * 131 + 7) % 251, so the values stay below 251. For example, i = 2 gives 269 %
    // 251 = 18.
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + 7) % 251);
    return s;
}

TEST(Download, WholeBodyArrivesWithEventsAndIsWritten)
{
    const std::string body = Pattern(40000);
    HttpRecorder server(QJsonObject{{"/build.bin", Answer(body)}});
    ASSERT_TRUE(server.ok());
    TSmartUpdate up;
    EventLog log;
    log.Attach(up);
    Destination dest;
    // No scheme and surrounding blanks: "http://" goes in front.
    const std::string address = "  " + server.Url("/build.bin").substr(7) + " ";

    EXPECT_EQ(up.DownloadToFile(address, dest.File()), 1);

    EXPECT_EQ(ReadBytes(dest.File()), body);
    EXPECT_EQ(dest.Entries(), QStringList{"new.bin"});  // no temporary file left
    ASSERT_GE(log.kinds.size(), 3u);
    EXPECT_EQ(log.kinds.front(), "begin");
    EXPECT_EQ(log.kinds.back(), "end");
    EXPECT_EQ(log.expected, static_cast<int64_t>(body.size()));
    // Reported counts never decrease and end at the full size.
    EXPECT_TRUE(std::is_sorted(log.counts.begin(), log.counts.end()));
    EXPECT_EQ(log.counts.back(), static_cast<int64_t>(body.size()));
    // The last transfer record shows state 1, with position and total both equal to the body size.
    EXPECT_EQ(log.last.state, 1);
    EXPECT_EQ(log.last.position, static_cast<int32_t>(body.size()));
    EXPECT_EQ(log.last.total, static_cast<int32_t>(body.size()));
    EXPECT_EQ(log.last.address, server.Url("/build.bin"));
    EXPECT_GT(log.statusCalls, 0);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("User-Agent"), up.UserAgentStr);
}

TEST(Download, RedirectIsFollowedAndEventsCanBeOff)
{
    const std::string body = "the new build";
    HttpRecorder server(QJsonObject{{"/old", Redirect(302, "/new")}, {"/new", Answer(body)}});
    ASSERT_TRUE(server.ok());
    TSmartUpdate up;
    up.HttpEvent = false;
    EventLog log;
    log.Attach(up);
    Destination dest;
    std::string upper = server.Url("/old");
    upper.replace(0, 4, "HTTP");

    EXPECT_EQ(up.DownloadToFile(upper, dest.File()), 1);

    EXPECT_EQ(ReadBytes(dest.File()), body);
    // With HttpEvent false, no handler is called at all, neither the work events nor OnStatus.
    EXPECT_TRUE(log.kinds.empty());
    EXPECT_EQ(log.statusCalls, 0);
}

TEST(Download, FailureWritesNothingAndKeepsTheOldFile)
{
    HttpRecorder server(
        QJsonObject{{"/missing", Answer("not here", 404)}, {"/error", Answer("oops", 500)}});
    ASSERT_TRUE(server.ok());
    QTcpServer closed;
    // Listening on port 0 picks a free port. Closing straight away leaves a port that refuses
    // connections.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string downUrl = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/x";
    closed.close();

    const std::string urls[] = {server.Url("/missing"), server.Url("/error"), downUrl,
                                "file:///etc/passwd"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        TSmartUpdate up;
        Destination dest;
        ASSERT_TRUE(kemsa::test::WriteBytes(dest.File(), "old"));
        // A 404, a 500, a refused connection and a file address all return -1. The old file and
        // the folder's contents stay as they were.
        EXPECT_EQ(up.DownloadToFile(url, dest.File()), -1);
        EXPECT_EQ(ReadBytes(dest.File()), "old");
        EXPECT_EQ(dest.Entries(), QStringList{"new.bin"});
    }
}

// A raw HTTP server for one connection: answers the first request with
// `head` and `body` as they are, then closes the connection.
class RawServer : public QObject {
public:
    RawServer(QByteArray head, QByteArray body) : head_(std::move(head)), body_(std::move(body))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // Bytes are collected until the blank line that ends the request headers. answered_
            // makes sure only one answer is sent, even if more bytes arrive.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request_ += socket->readAll();
                if (!request_.contains("\r\n\r\n") || answered_)
                    return;
                answered_ = true;
                socket->write(head_);
                socket->write(body_);
                socket->disconnectFromHost();  // after the buffered bytes are sent
            });
        });
        // Listens on any free local port. ok() reports whether that worked.
        listening_ = server_.listen(QHostAddress::LocalHost);
    }
    bool ok() const { return listening_; }
    std::string Url() const
    {
        // The server answers every request the same way, whatever the requested path.
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/build.bin";
    }

private:
    QTcpServer server_;
    QByteArray head_, body_, request_;
    bool answered_ = false, listening_ = false;
};

QByteArray Head(qint64 contentLength)
{
    // The announced Content-Length can differ from the body actually sent, which is what the
    // cut-off and cancel tests rely on.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(contentLength) + "\r\nConnection: close\r\n\r\n";
}

TEST(Download, CutOffBodyWritesNothing)
{
    const QByteArray body = QByteArray::fromStdString(Pattern(5000));
    // Announces twice the 5000 bytes that are sent. The connection closes 5000 bytes early, and
    // nothing, not even a partial file, may remain.
    RawServer server(Head(body.size() * 2), body);
    ASSERT_TRUE(server.ok());
    TSmartUpdate up;
    Destination dest;

    EXPECT_EQ(up.DownloadToFile(server.Url(), dest.File()), -1);
    EXPECT_TRUE(dest.Entries().isEmpty());
}

// A build is at most MaxBuildSize bytes: a larger announced size is refused
// before the body, an endless body is cut off at the limit, and nothing of
// either stays on disk. Memory downloads keep their own limit the same way.
TEST(Download, BodiesPastTheirLimitAreCancelledAndLeaveNothing)
{
    constexpr int64_t kLimit = 20000;  // the bodies travel on the server's command line
    const std::string exact = Pattern(size_t(kLimit));
    HttpRecorder server(QJsonObject{
        {"/endless", kemsa::test::EndlessAnswer("0123456789")},
        {"/announced", kemsa::test::AnswerAnnouncing("short", kLimit + 1)},
        {"/over", Answer(exact + "x")},
        {"/exact", Answer(exact)},
    });
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* path;
        int32_t result;
    };
    // The four cases are an endless body, an announced size of kLimit + 1, one byte over the
    // limit, and exactly the limit, which must pass.
    const Case cases[] = {{"/endless", -1}, {"/announced", -1}, {"/over", -1}, {"/exact", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TSmartUpdate up;
        up.MaxBuildSize = kLimit;
        EventLog log;
        log.Attach(up);
        Destination dest;
        EXPECT_EQ(up.DownloadToFile(server.Url(c.path), dest.File()), c.result);
        if (c.result == 1) {
            EXPECT_EQ(ReadBytes(dest.File()), exact);
        } else {
            EXPECT_TRUE(dest.Entries().isEmpty()) << dest.Entries().join(' ').toStdString();
            // Never more than the limit was taken in.
            for (const int64_t count : log.counts)
                EXPECT_LE(count, kLimit);
        }

        std::string body = "stale";
        // DownloadToMemory takes its limit as an argument. On failure, the "stale" contents must
        // be replaced by an empty string.
        EXPECT_EQ(up.DownloadToMemory(server.Url(c.path), kLimit, body), c.result);
        EXPECT_EQ(body, c.result == 1 ? exact : std::string());
    }
    // The announced size is refused before any of its body is read.
    TSmartUpdate up;
    up.MaxBuildSize = kLimit;
    EventLog log;
    log.Attach(up);
    Destination dest;
    EXPECT_EQ(up.DownloadToFile(server.Url("/announced"), dest.File()), -1);
    // Refused from the announced size alone, with no work count reported.
    EXPECT_TRUE(log.counts.empty());
}

TEST(Download, HandlerSettingCloseSWCancelsAndWritesNothing)
{
    // The body is 16 MiB and the cancel comes at 1 MiB, so a cancel that took effect shows up as a
    // count far below the full size.
    constexpr int64_t kSize = 16 << 20;
    constexpr int64_t kStopAt = 1 << 20;
    const QByteArray body(kSize, 'x');
    struct Case {
        const char* name;
        bool inBegin;
    };
    for (const Case c : {Case{"in work", false}, Case{"in work begin", true}}) {
        SCOPED_TRACE(c.name);
        RawServer server(Head(kSize), body);
        ASSERT_TRUE(server.ok());
        TSmartUpdate up;
        EventLog log;
        log.Attach(up);
        int64_t seen = 0;
        int32_t stateSeen = 0;
        // Replaces the log's handlers. In the "in work begin" case the flag is set before any body
        // bytes are counted.
        up.OnWorkBegin = [&](HttpTransfer&, QObject*, WorkMode, int64_t, bool& CloseSW) {
            CloseSW = c.inBegin;
        };
        up.OnWork = [&](HttpTransfer& info, QObject*, WorkMode, int64_t count, bool& CloseSW) {
            seen = count;
            stateSeen = info.state;
            // Asks to cancel once at least kStopAt bytes have arrived.
            CloseSW = count >= kStopAt;
        };
        Destination dest;

        // A cancel returns -2, which is distinct from the -1 of a failed download.
        EXPECT_EQ(up.DownloadToFile(server.Url(), dest.File()), -2);

        EXPECT_TRUE(dest.Entries().isEmpty());
        if (c.inBegin) {
            EXPECT_EQ(seen, 0);  // no work reported after a cancel in begin
        } else {
            EXPECT_GE(seen, kStopAt);
            // Fewer than all bytes were seen, so the transfer stopped early.
            EXPECT_LT(seen, kSize);
            EXPECT_EQ(stateSeen, 1);
        }
    }
}

TEST(LoadInfoFile, LoadsReadsWithMacrosAndAFailureEmptiesTheTable)
{
    const std::string ini =
        "[INFO]\r\nVER1=20240102\r\nUPDATEURL=%ProgramDir%/kemsa\r\nDOMAIN= example.com \r\n";
    HttpRecorder server(QJsonObject{{"/up/kemsaup.ini", Answer(ini)},
                                    {"/up/missing.ini", Answer("[INFO]\nVER1=1\n", 404)}});
    ASSERT_TRUE(server.ok());
    TSmartUpdate up;
    up.SetPatchString("ProgramDir", "/opt/app");
    up.GetURL = server.Url("/up").substr(7);  // no scheme, no trailing '/'
    up.IniFileName = "kemsaup.ini";

    ASSERT_EQ(up.LoadInfoFile(), 1);
    EXPECT_EQ(up.ReadInfo("INFO", "VER1"), "20240102");
    // Section and key match in any letter case, and %ProgramDir% is expanded using the value set
    // above.
    EXPECT_EQ(up.ReadInfo("info", "updateurl"), "/opt/app/kemsa");
    EXPECT_EQ(up.ReadInfo("INFO", "DOMAIN"), " example.com ");
    EXPECT_EQ(up.ReadInfo("INFO", "VER2"), "");

    up.IniFileName = "missing.ini";
    // A 404 returns -1 and empties the table, even though the body was a valid information file.
    EXPECT_EQ(up.LoadInfoFile(), -1);
    EXPECT_EQ(up.ReadInfo("INFO", "VER1"), "");

    up.IniFileName = "kemsaup.ini";
    ASSERT_EQ(up.LoadInfoFile(), 1);
    up.GetURL.clear();
    // An empty GetURL returns 0 without a request, and it also clears the table loaded just
    // before.
    EXPECT_EQ(up.LoadInfoFile(), 0);
    EXPECT_EQ(up.ReadInfo("INFO", "VER1"), "");
}

TEST(LoadInfoFile, RefusesAnOversizedFile)
{
    HttpRecorder server(
        QJsonObject{{"/update.ini", Answer("[INFO]\nVER1=1\n" + std::string(2000, ';'))}});
    ASSERT_TRUE(server.ok());
    TSmartUpdate up;
    // GetURL already ends in '/', and the default update.ini still reaches the /update.ini route.
    up.GetURL = server.Url("/");
    up.MaxInfoFileSize = 1000;

    EXPECT_EQ(up.LoadInfoFile(), -1);
    EXPECT_EQ(up.ReadInfo("INFO", "VER1"), "");
}

// A server that sends a byte now and then is never idle long enough for the
// idle timeout; the information file's overall limit ends the fetch.
TEST(LoadInfoFile, EndsAtItsOverallLimitHoweverSteadilyBytesTrickle)
{
    // 400 bytes at one every 50 ms would take 20 s.
    HttpRecorder server(QJsonObject{
        {"/update.ini", TrickledAnswer("[INFO]\nVER1=1\n" + std::string(386, ';'), 50)}});
    ASSERT_TRUE(server.ok());
    TSmartUpdate up;
    up.GetURL = server.Url("/");
    // An overall limit of 1000 for the whole fetch.
    up.InfoFileTimeoutMs = 1000;

    EXPECT_EQ(up.LoadInfoFile(), -1);
    EXPECT_EQ(up.ReadInfo("INFO", "VER1"), "");
    // Exactly one request was made, so a failed fetch is not retried.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Cancel() from another thread ends a transfer that no event of its own
// would end (the server stalls between bytes), and every later transfer of
// the component at once.
TEST(Download, CancelFromAnotherThreadEndsAStalledTransferAndLaterOnes)
{
    HttpRecorder server(QJsonObject{{"/build.bin", TrickledAnswer(Pattern(1000), 1000)},
                                    {"/small.bin", Answer("x")}});
    ASSERT_TRUE(server.ok());
    TSmartUpdate up;
    std::thread canceller;
    up.OnWorkBegin = [&](HttpTransfer&, QObject*, WorkMode, int64_t, bool&) {
        // Cancel runs on another thread while the download is in progress. The thread is joined
        // after DownloadToFile returns.
        canceller = std::thread([&up] { up.Cancel(); });
    };
    Destination dest;

    EXPECT_EQ(up.DownloadToFile(server.Url("/build.bin"), dest.File()), -2);
    // joinable proves that the begin event fired and the cancel came from the other thread.
    ASSERT_TRUE(canceller.joinable());
    canceller.join();
    EXPECT_TRUE(dest.Entries().isEmpty());
    // Cancelled() stays true after the transfer ends.
    EXPECT_TRUE(up.Cancelled());

    // Once cancelled, the component returns -2 at once, and the recorder sees no new request.
    EXPECT_EQ(up.DownloadToFile(server.Url("/small.bin"), dest.File()), -2);
    EXPECT_EQ(server.Requests().size(), 1u);  // the second never went out
}

}  // namespace
}  // namespace kemsa
