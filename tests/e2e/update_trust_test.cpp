// What the real program takes from an update server it cannot trust: an
// information file that is not the publisher's announces a far-future
// release and pushes another gateway. The windowed program installs no
// build whose signed version is not newer than itself (nor one whose
// manifest was altered), and the command line keeps sending to the gateway
// the user set up.
#include "update/filestamp.h"
#include "update/updatecheck.h"

#include "build_settings.h"
#include "core/myutill.h"
#include "support/httprecorder.h"
#include "support/testpublisher.h"
#include "support/testutil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kemsa::test {
namespace {

// The running program's release stamp, and the older release on the server.
constexpr int32_t kCurrentDate = 20261201;
constexpr int32_t kCurrentTime = 93000;
constexpr int32_t kOldDate = 20250101;
constexpr int32_t kOldTime = 120000;

constexpr char kOldBuild[] = "#!/bin/sh\ntouch \"$(dirname \"$0\")/old-build-ran\"\n";

const QString kKeyDir = QStringLiteral(KEMSA_FIXTURES_DIR "/update-key/");

std::vector<std::string> Paths(HttpRecorder& server)
{
    std::vector<std::string> paths;
    for (const Request& r : server.Requests())
        paths.push_back(r.path);
    return paths;
}

// Runs the windowed program until its standard error says `until` (or
// `timeoutMs` pass), then ends it. Returns what it wrote there.
std::string RunWindowUntil(const QString& exe, const QStringList& env, const char* until,
                           int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : env)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QFileInfo(exe).absolutePath());
    std::string err;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        err += process.readAllStandardError().toStdString();
        if (err.find(until) != std::string::npos)
            loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(exe, {});
    if (process.waitForStarted(10000))
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
    err += process.readAllStandardError().toStdString();
    return err;
}

// Tried: a genuinely signed but old build, announced as VER1=21071231 by an
// information file that is not the publisher's, was installed and stamped
// 2107-12-31. Now the signed manifest's version decides, and an altered
// manifest is no manifest.
TEST(UpdateTrust, OldOrRestampedBuildIsNeverInstalled)
{
    ASSERT_EQ(std::string(build::kUpdatePubkey),
              ReadBytes(kKeyDir + QStringLiteral("public.hex")).substr(0, 64))
        << "the test build must trust tests/fixtures/update-key (scripts/build.sh asan)";

    const std::string genuine = TestPublisherManifest(kOldBuild, kOldDate, kOldTime);
    ASSERT_FALSE(genuine.empty());
    std::string restamped = genuine;
    const size_t ver1 = restamped.find("VER1=20250101");
    ASSERT_NE(ver1, std::string::npos);
    restamped.replace(ver1, 13, "VER1=21071231");
    struct Case {
        const char* name;
        std::string manifest;
        const char* said;
    };
    const Case cases[] = {
        {"the old build's own manifest", genuine, "not newer than this program"},
        {"its manifest restamped 2107-12-31", restamped, "is not the publisher's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir app, tmp;
        ASSERT_TRUE(app.isValid() && tmp.isValid());
        const QString dir = app.path() + QLatin1Char('/');
        ASSERT_TRUE(CopyProgramInto(dir, kCurrentDate, kCurrentTime));
        const std::string program = ReadBytes(dir + QStringLiteral("kemsa"));

        // What a run killed during an earlier update left behind: removed
        // at this run's check.
        QProcess ended;
        ended.start(QStringLiteral("true"));
        ASSERT_TRUE(ended.waitForStarted());
        const qint64 gone = ended.processId();
        ASSERT_TRUE(ended.waitForFinished());
        const QString left = tmp.filePath(QStringLiteral("kemsa-update-%1-aB3xYz").arg(gone));
        ASSERT_TRUE(QDir().mkdir(left) &&
                    WriteBytes(left + QStringLiteral("/") + QLatin1String(kUpdateTempName), "x"));

        HttpRecorder server(
            QJsonObject{{"/cgi/updata/kemsaup.ini",
                         AnswerWithPort("[INFO]\r\nVER1=21071231\r\nVER2=0\r\n"
                                        "UPDATEURL=127.0.0.1:{port}/builds/kemsa\r\n")},
                        {"/builds/kemsa.manifest", Answer(c.manifest)},
                        {"/builds/kemsa", Answer(kOldBuild)}});
        ASSERT_TRUE(server.ok());

        const std::string err = RunWindowUntil(
            dir + QStringLiteral("kemsa"),
            {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
             QStringLiteral("KEMSA_UPDATE_URL=") + QString::fromStdString(server.Url("")),
             QStringLiteral("TMPDIR=") + tmp.path()},
            c.said, 60000);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;

        EXPECT_EQ(ReadBytes(dir + QStringLiteral("kemsa")), program);
        int32_t date = 0, time = 0;
        ASSERT_TRUE(GetFileDateTime(dir + QStringLiteral("kemsa"), date, time));
        EXPECT_EQ(date, kCurrentDate);
        EXPECT_EQ(time, kCurrentTime);
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("kemsa.bak")));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("old-build-ran")));
        EXPECT_EQ(Paths(server),
                  (std::vector<std::string>{"/cgi/updata/kemsaup.ini", "/builds/kemsa.manifest"}))
            << "the build itself is never fetched";
        // The folder the earlier run left is gone, and this run made none.
        EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("kemsa-update-*")}).isEmpty())
            << QDir(tmp.path()).entryList().join(' ').toStdString();
    }
}

// Tried: an information file served over plain http pushed XROIP/XROPORT
// pointing at another gateway, and the next `kemsa s` sent the account's
// password there. Unsigned or badly signed, it now pushes nothing.
TEST(UpdateTrust, ForgedPushNeverMovesTheGateway)
{
    const QStringList send{QStringLiteral("s"),
                           QStringLiteral("tester"),
                           QStringLiteral("pw1234"),
                           QStringLiteral("0101112222"),
                           QStringLiteral("0213334444"),
                           QStringLiteral("test"),
                           QStringLiteral("200412251210"),
                           QStringLiteral("kim:0112223333;")};
    struct Case {
        const char* name;
        bool signatureServed;
    };
    for (const Case& c : {Case{"unsigned", false}, Case{"signed for other bytes", true}}) {
        SCOPED_TRACE(c.name);
        // The user's gateway keeps the send going past the check's start (a
        // refused message and its diagnosis); the other one records what
        // reaches it.
        GatewaySim mine({"--submit-result", "7", "--query-first", "2", "--query-second", "23"});
        GatewaySim other;
        ASSERT_TRUE(mine.ok() && other.ok());
        AppFolder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", mine.Port()));
        const QString ini = folder.Path(QStringLiteral("kemsa.ini"));
        const std::string storedPort = ReadIniValue(ini, "SSINFO", "xroport", "");

        const std::string info =
            "[INFO]\r\nXROIP=127.0.0.1\r\nXROPORT=" + std::to_string(other.Port()) + "\r\n";
        QJsonObject routes{{"/cgi/updata/kemsaup.ini", Answer(info)}};
        if (c.signatureServed)
            routes.insert(QStringLiteral("/cgi/updata/kemsaup.ini.sig"),
                          Answer(TestPublisherInfoSignature(info + "DOMAIN=x\r\n")));
        else
            routes.insert(QStringLiteral("/cgi/updata/kemsaup.ini.sig"), Answer("", 404));
        HttpRecorder server(routes);
        ASSERT_TRUE(server.ok());
        const QStringList env{QStringLiteral("KEMSA_UPDATE_URL=") +
                              QString::fromStdString(server.Url(""))};

        const RunResult first = RunProcess(folder.Exe(), send, 60000, env);
        ASSERT_TRUE(first.finished);
        ASSERT_GE(first.elapsedMs, 2000) << "the check ran during the send";
        EXPECT_NE(first.err.find("not signed by the publisher"), std::string::npos) << first.err;
        EXPECT_EQ(ReadIniValue(ini, "SSINFO", "xroport", ""), storedPort);
        ASSERT_EQ(Paths(server), (std::vector<std::string>{"/cgi/updata/kemsaup.ini",
                                                           "/cgi/updata/kemsaup.ini.sig"}));

        const size_t loginsBefore = mine.Records(QStringLiteral("login")).size();
        const RunResult next = RunProcess(folder.Exe(), send, 60000, env);
        ASSERT_TRUE(next.finished);
        EXPECT_GT(mine.Records(QStringLiteral("login")).size(), loginsBefore)
            << "the next send logs in at the user's gateway";
        EXPECT_TRUE(other.Records().empty()) << "nothing ever reaches the pushed gateway";
    }
}

}  // namespace
}  // namespace kemsa::test
