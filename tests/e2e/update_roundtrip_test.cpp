// Whole self-updates with the real program and the upgrader it carries. In
// an application folder of its own, `kemsa` finds a newer build on a local
// update server, downloads it with its signature, stamps and verifies it,
// hands it to the upgrader and closes; the upgrader keeps the old program as
// kemsa.bak, installs the new build and starts it. The new build is a small
// script that leaves a mark with the path it was started by. Where the
// program cannot be replaced it keeps running and fetches nothing; where the
// install fails after the hand-over the old program is started again and
// does not hand over a second time.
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
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kemsa::test {
namespace {

constexpr int32_t kOldDate = 20200101;
constexpr int32_t kOldTime = 100000;
constexpr int32_t kReleaseDate = 20261201;
constexpr int32_t kReleaseTime = 93000;
constexpr int kWaitMs = 60000;

const QString kKeyDir = QStringLiteral(KEMSA_FIXTURES_DIR "/update-key/");

// The new build: records the path it was started by and its number of
// arguments, in the folder of that path. The mark appears whole (written
// aside, then renamed).
constexpr char kNewBuild[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "printf '%s %s\\n' \"$0\" \"$#\" > \"$dir/mark.part\" && mv \"$dir/mark.part\" \"$dir/mark\"\n";

// Waits until `done` holds, woken by changes of `watched` (a file or a
// folder) rather than by polling.
bool WaitUntil(const QString& watched, const std::function<bool()>& done, int timeoutMs = kWaitMs)
{
    QFileSystemWatcher watcher({watched});
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, &QEventLoop::quit);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 1), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

std::string Info(const std::string& buildAddress)
{
    return "[INFO]\r\nVER1=" + std::to_string(kReleaseDate) +
           "\r\nVER2=" + std::to_string(kReleaseTime) + "\r\nUPDATEURL=" + buildAddress + "\r\n";
}

// The processes that run `exe` (resolved) with `variable` in their
// environment: the programs the upgrader started again.
std::vector<pid_t> ProcessesOf(const QString& exe, const std::string& variable)
{
    std::vector<pid_t> pids;
    const QString file = QFileInfo(exe).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == getpid())
            continue;
        const QString proc = QStringLiteral("/proc/") + entry;
        if (QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget() != file)
            continue;
        const std::string environment = ReadBytes(proc + QStringLiteral("/environ"));
        if (("\0" + environment).find(std::string(1, '\0') + variable + "=") != std::string::npos)
            pids.push_back(pid);
    }
    return pids;
}

class UpdateRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(std::string(build::kUpdatePubkey),
                  ReadBytes(kKeyDir + QStringLiteral("public.hex")).substr(0, 64))
            << "the test build must trust tests/fixtures/update-key (scripts/build.sh asan)";
        ASSERT_TRUE(publisher_.isValid() && temp_.isValid() && logs_.isValid());
        // Anyone may make work folders here, as in /tmp (the program may run
        // as another user).
        ASSERT_EQ(chmod(QFile::encodeName(temp_.path()).constData(), 01777), 0);
        const QString build = publisher_.path() + QStringLiteral("/kemsa");
        ASSERT_TRUE(WriteBytes(build, kNewBuild));
        ASSERT_EQ(RunProcess(BuildDir() + QStringLiteral("sign-build"),
                             {QStringLiteral("release"), kKeyDir + QStringLiteral("secret.key"),
                              build, QString::number(kReleaseDate),
                              QStringLiteral("%1").arg(kReleaseTime, 6, 10, QLatin1Char('0'))})
                      .exitCode,
                  0);
        // The build's address without a scheme: "http://" is put in front.
        server_ = std::make_unique<HttpRecorder>(QJsonObject{
            {"/cgi/updata/kemsaup.ini", AnswerWithPort(Info("127.0.0.1:{port}/builds/kemsa"))},
            {"/builds/kemsa", Answer(kNewBuild)},
            {"/builds/kemsa.manifest", Answer(ReadBytes(build + QStringLiteral(".manifest")))}});
        ASSERT_TRUE(server_->ok());
    }

    void TearDown() override
    {
        for (auto& p : programs_)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        for (pid_t pid : restarted_)
            kill(pid, SIGKILL);
    }

    // Starts the windowed program at `exe` (as the user 65534 when
    // `asNobody`); its standard error, and that of whatever it starts, goes
    // to one log file.
    QProcess& Start(const QString& exe, bool asNobody = false)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KEMSA_UPDATE_URL"), QString::fromStdString(server_->Url("")));
        env.insert(QStringLiteral("TMPDIR"), temp_.path());
        env.remove(QStringLiteral("KEMSA_UPDATE_FAILED"));
        // A program folder its user cannot write keeps no data: the user's
        // data folder does, here under a home of the test's own.
        if (asNobody) {
            EXPECT_EQ(chown(QFile::encodeName(home_.path()).constData(), 65534, 65534), 0);
        }
        env.insert(QStringLiteral("HOME"), home_.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("KEMSA_HOME"));
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(LogPath(), QIODevice::Append);
        if (asNobody)
            process->start(QStringLiteral("setpriv"),
                           {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), exe});
        else
            process->start(exe, QStringList());
        process->waitForStarted();
        programs_.push_back(std::move(process));
        return *programs_.back();
    }

    QString LogPath() const { return logs_.filePath(QStringLiteral("stderr")); }
    std::string Log() const { return ReadBytes(LogPath()); }
    // Waits until the programs' standard error says `text`.
    bool LogSays(const std::string& text)
    {
        if (!QFileInfo::exists(LogPath()))
            WriteBytes(LogPath(), "");
        return WaitUntil(LogPath(), [&] { return Log().find(text) != std::string::npos; });
    }

    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const Request& r : server_->Requests())
            paths.push_back(r.path);
        return paths;
    }

    // The upgrader's work folders left in the temporary folder.
    QStringList WorkFolders() const
    {
        return QDir(temp_.path()).entryList({QStringLiteral("kemsa-update-*")}, QDir::Dirs);
    }

    QTemporaryDir publisher_, temp_, logs_, home_;
    std::unique_ptr<HttpRecorder> server_;
    std::vector<std::unique_ptr<QProcess>> programs_;
    std::vector<pid_t> restarted_;
};

const std::vector<std::string> kOneUpdate{"/cgi/updata/kemsaup.ini", "/builds/kemsa.manifest",
                                          "/builds/kemsa"};

// The README's set-up: the application folder holds a link to the program,
// which lies elsewhere.
TEST_F(UpdateRoundTrip, ThroughALinkTheTargetIsReplacedAndTheLinkStartsTheNewBuild)
{
    QTemporaryDir program, app;
    ASSERT_TRUE(program.isValid() && app.isValid());
    const QString dir = app.path() + QLatin1Char('/');
    const QString installed = program.path() + QStringLiteral("/kemsa");
    ASSERT_TRUE(CopyProgramInto(program.path() + QLatin1Char('/'), kOldDate, kOldTime));
    const QString link = dir + QStringLiteral("kemsa");
    ASSERT_TRUE(QFile::link(installed, link));
    const std::string oldProgram = ReadBytes(installed);

    // The windowed program checks two seconds after its start, and ends by
    // itself once it has handed the build over.
    QProcess& run = Start(link);
    ASSERT_TRUE(run.waitForFinished(90000)) << Log();
    EXPECT_EQ(run.exitCode(), 0) << Log();

    ASSERT_TRUE(WaitUntil(app.path(), [&] { return QFileInfo::exists(dir + "mark"); }))
        << "the new build was not started; the programs said: " << Log();
    // Started through the link (so from the same application folder), with
    // no parameters (the parameter " ").
    EXPECT_EQ(ReadBytes(dir + QStringLiteral("mark")), link.toStdString() + " 0\n");
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), installed);
    EXPECT_EQ(ReadBytes(installed), kNewBuild);
    EXPECT_EQ(ReadBytes(installed + QStringLiteral(".bak")), oldProgram);
    EXPECT_FALSE(QFileInfo::exists(link + QStringLiteral(".bak")));
    int32_t date = 0, time = 0;
    ASSERT_TRUE(GetFileDateTime(installed, date, time));
    EXPECT_EQ(date, kReleaseDate);
    EXPECT_EQ(time, kReleaseTime);
    EXPECT_EQ(Paths(), kOneUpdate);
    // The upgrader removed its work folder before it started the new build.
    EXPECT_EQ(WorkFolders(), QStringList()) << Log();

    // The next check finds the installed build current and fetches nothing.
    TSmartUpdate updater;
    UpdateCheckHost host;
    host.readStored = [](std::string_view) { return std::string(); };
    host.writeStored = [](std::string_view, std::string_view) {};
    host.setMember = [](std::string_view, const std::string&) {};
    bool handedOver = false;
    host.handOver = [&](const QString&) { handedOver = true; };
    UpdateCheckOptions options;
    options.infoAddress = server_->Url("") + "/cgi/updata/kemsaup.ini";
    options.windowed = true;
    options.exePath = link;
    EXPECT_EQ(RunUpdateCheck(updater, host, options), UpdateCheckResult::Current);
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(Paths().size(), kOneUpdate.size() + 1);
}

enum class Obstacle { ReadOnlyFile, FolderNotWritable };

class UpdateCannotReplace : public UpdateRoundTrip,
                            public ::testing::WithParamInterface<Obstacle> {};

// The program cannot be replaced: it fetches nothing, hands nothing over and
// goes on running.
TEST_P(UpdateCannotReplace, KeepsRunningAndFetchesNothing)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    const QString dir = app.path() + QLatin1Char('/');
    const QString exe = dir + QStringLiteral("kemsa");
    ASSERT_TRUE(CopyProgramInto(dir, kOldDate, kOldTime));
    const std::string oldProgram = ReadBytes(exe);
    const QByteArray folder = QFile::encodeName(app.path());
    bool asNobody = false;
    if (GetParam() == Obstacle::ReadOnlyFile) {
        ASSERT_EQ(chmod(QFile::encodeName(exe).constData(), 0555), 0);
    } else if (geteuid() == 0) {
        // Root writes every folder: the program runs as a user who may
        // only read this one. That user may not reach the build tree, so
        // whatever the folder links to there is copied in.
        asNobody = true;
        for (const QFileInfo& entry : QDir(dir).entryInfoList(QDir::Files | QDir::System)) {
            if (!entry.isSymLink())
                continue;
            const QString target = entry.canonicalFilePath();
            ASSERT_TRUE(QFile::remove(entry.filePath()) && QFile::copy(target, entry.filePath()));
        }
        ASSERT_EQ(chmod(folder.constData(), 0755), 0);
    } else {
        ASSERT_EQ(chmod(folder.constData(), 0555), 0);
    }

    QProcess& run = Start(exe, asNobody);
    ASSERT_TRUE(LogSays(GetParam() == Obstacle::ReadOnlyFile
                            ? "cannot be replaced here: the file is read-only"
                            : "cannot be replaced here: its folder cannot be written"))
        << Log();
    EXPECT_EQ(run.state(), QProcess::Running) << Log();
    // The signed manifest vouches for the newer release; its build is never fetched.
    EXPECT_EQ(Paths(),
              (std::vector<std::string>{"/cgi/updata/kemsaup.ini", "/builds/kemsa.manifest"}));
    EXPECT_EQ(ReadBytes(exe), oldProgram);
    EXPECT_FALSE(QFileInfo::exists(exe + QStringLiteral(".bak")));
    chmod(folder.constData(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Obstacles, UpdateCannotReplace,
                         ::testing::Values(Obstacle::ReadOnlyFile, Obstacle::FolderNotWritable),
                         [](const auto& info) {
                             return info.param == Obstacle::ReadOnlyFile ? "ReadOnlyFile"
                                                                         : "FolderNotWritable";
                         });

// The install fails after the hand-over (the backup's name is taken by a
// folder, so the old program cannot be moved aside): the upgrader starts the
// old program again, which fetches no build and so hands nothing over.
TEST_F(UpdateRoundTrip, FailedInstallStartsTheOldProgramWhichDoesNotHandOverAgain)
{
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    const QString dir = app.path() + QLatin1Char('/');
    const QString exe = dir + QStringLiteral("kemsa");
    ASSERT_TRUE(CopyProgramInto(dir, kOldDate, kOldTime));
    const std::string oldProgram = ReadBytes(exe);
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("kemsa.bak")));
    ASSERT_TRUE(WriteBytes(dir + QStringLiteral("kemsa.bak/keep"), "x"));

    QProcess& run = Start(exe);
    ASSERT_TRUE(run.waitForFinished(90000)) << Log();
    EXPECT_EQ(run.exitCode(), 0) << Log();

    ASSERT_TRUE(LogSays("installing one failed just before this run")) << Log();
    restarted_ = ProcessesOf(exe, "KEMSA_UPDATE_FAILED");
    EXPECT_EQ(restarted_.size(), 1u) << "the old program runs again";
    std::vector<std::string> expected = kOneUpdate;
    expected.push_back("/cgi/updata/kemsaup.ini");
    expected.push_back("/builds/kemsa.manifest");
    EXPECT_EQ(Paths(), expected);
    EXPECT_EQ(ReadBytes(exe), oldProgram);
    EXPECT_NE(Log().find("gave up after"), std::string::npos) << Log();
    EXPECT_EQ(WorkFolders(), QStringList()) << Log();
}

}  // namespace
}  // namespace kemsa::test
