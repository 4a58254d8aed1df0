// A whole self-update with the real program: in an application folder of its
// own, `kemsa` finds a newer build on a local update server, downloads it with
// its signature, stamps and verifies it, hands it to the upgrader it carries
// and closes; the upgrader keeps the old program as kemsa.bak, installs the
// new build and starts it. The new build is a small program that leaves a
// mark, so the test sees that it was started.
#include "update/filestamp.h"
#include "update/smartupdate.h"
#include "update/updatecheck.h"

#include "build_settings.h"
#include "support/httprecorder.h"
#include "support/testutil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace kemsa::test {
namespace {

constexpr int32_t kOldDate = 20200101;
constexpr int32_t kOldTime = 100000;
constexpr int32_t kReleaseDate = 20261201;
constexpr int32_t kReleaseTime = 93000;

const QString kKeyDir = QStringLiteral(KEMSA_FIXTURES_DIR "/update-key/");

// The new build: records that it ran, with its arguments, in its own folder.
// The mark appears whole (written aside, then renamed).
constexpr char kNewBuild[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "printf 'started %s\\n' \"$#\" > \"$dir/mark.part\" && mv \"$dir/mark.part\" \"$dir/mark\"\n";

QString BuildDir()
{
    return QFileInfo(QStringLiteral(KEMSA_EXE)).canonicalPath() + QLatin1Char('/');
}

// A real application folder: a copy of the executable (the upgrader replaces
// it, so never the build's own), which is the whole program.
bool MakeApplicationFolder(const QString& dir)
{
    // The executable is the whole program.
    const QString exe = dir + QStringLiteral("kemsa");
    if (!QFile::copy(QStringLiteral(KEMSA_EXE), exe))
        return false;
    return SetFileDateTime(kOldDate, kOldTime, exe);
}

// Waits until `path` exists, watching its folder rather than polling.
bool WaitForFile(const QString& path, int timeoutMs)
{
    QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
    const QDeadlineTimer deadline(timeoutMs);
    while (!QFileInfo::exists(path) && !deadline.hasExpired()) {
        QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 1), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return QFileInfo::exists(path);
}

std::string Info(const std::string& buildAddress)
{
    return "[INFO]\r\nVER1=" + std::to_string(kReleaseDate) +
           "\r\nVER2=" + std::to_string(kReleaseTime) + "\r\nUPDATEURL=" + buildAddress + "\r\n";
}

std::vector<std::string> Paths(HttpRecorder& server)
{
    std::vector<std::string> paths;
    for (const Request& r : server.Requests())
        paths.push_back(r.path);
    return paths;
}

TEST(UpdateRoundTrip, NewerSignedBuildReplacesTheProgramAndStarts)
{
    ASSERT_EQ(std::string(build::kUpdatePubkey),
              ReadBytes(kKeyDir + QStringLiteral("public.hex")).substr(0, 64))
        << "the test build must trust tests/fixtures/update-key (scripts/build.sh asan)";

    QTemporaryDir app, publisher;
    ASSERT_TRUE(app.isValid() && publisher.isValid());
    const QString dir = app.path() + QLatin1Char('/');
    ASSERT_TRUE(MakeApplicationFolder(dir));
    const std::string oldProgram = ReadBytes(dir + QStringLiteral("kemsa"));

    const QString build = publisher.path() + QStringLiteral("/kemsa");
    ASSERT_TRUE(WriteBytes(build, kNewBuild));
    ASSERT_EQ(RunProcess(BuildDir() + QStringLiteral("sign-build"),
                         {QStringLiteral("sign"), kKeyDir + QStringLiteral("secret.key"), build})
                  .exitCode,
              0);

    // The build's address without a scheme: "http://" is put in front.
    HttpRecorder server(QJsonObject{
        {"/cgi/updata/kemsaup.ini", AnswerWithPort(Info("127.0.0.1:{port}/builds/kemsa"))},
        {"/builds/kemsa", Answer(kNewBuild)},
        {"/builds/kemsa.sig", Answer(ReadBytes(build + QStringLiteral(".sig")))}});
    ASSERT_TRUE(server.ok());

    // The windowed program checks two seconds after its start, and ends by
    // itself once it has handed the build over.
    const std::string base = server.Url("");
    const RunResult run =
        RunProcess(dir + QStringLiteral("kemsa"), {}, 90000,
                   {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                    QStringLiteral("KEMSA_UPDATE_URL=") + QString::fromStdString(base)});
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;

    ASSERT_TRUE(WaitForFile(dir + QStringLiteral("mark"), 60000))
        << "the new build was not started; program said: " << run.err;
    EXPECT_EQ(ReadBytes(dir + QStringLiteral("mark")), "started 0\n");  // parameter " ": none
    EXPECT_EQ(ReadBytes(dir + QStringLiteral("kemsa.bak")), oldProgram);
    EXPECT_EQ(ReadBytes(dir + QStringLiteral("kemsa")), kNewBuild);
    int32_t date = 0, time = 0;
    ASSERT_TRUE(GetFileDateTime(dir + QStringLiteral("kemsa"), date, time));
    EXPECT_EQ(date, kReleaseDate);
    EXPECT_EQ(time, kReleaseTime);

    const std::vector<std::string> expected{"/cgi/updata/kemsaup.ini", "/builds/kemsa",
                                            "/builds/kemsa.sig"};
    EXPECT_EQ(Paths(server), expected);

    // The next check finds the installed build current and fetches nothing.
    TSmartUpdate updater;
    UpdateCheckHost host;
    host.readStored = [](std::string_view) { return std::string(); };
    host.writeStored = [](std::string_view, std::string_view) {};
    host.setMember = [](std::string_view, const std::string&) {};
    bool handedOver = false;
    host.handOver = [&](const QString&) { handedOver = true; };
    UpdateCheckOptions options;
    options.infoAddress = base + "/cgi/updata/kemsaup.ini";
    options.windowed = true;
    options.exePath = dir + QStringLiteral("kemsa");
    EXPECT_EQ(RunUpdateCheck(updater, host, options), UpdateCheckResult::Current);
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(Paths(server).size(), expected.size() + 1);
}

}  // namespace
}  // namespace kemsa::test
