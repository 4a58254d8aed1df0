// The real executable in a folder its user cannot write, as a package
// installs it: the data goes to the user's data folder or to KEMSA_HOME, and
// a result file that cannot be written ends the run with status 1.
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kemsa::test {
namespace {

constexpr uid_t kOtherUser = 65534;

const QStringList kSend{"s",          "tester", "pw1234",       "0101112222",
                        "0213334444", "hello",  "200412251210", "kim:0112223333;"};

// A folder the program's user owns (made as root, then given away).
bool MakeUserFolder(const QString& path, mode_t mode = 0700)
{
    const QByteArray native = QFile::encodeName(path);
    if (!QDir().mkpath(path) || ::chmod(native.constData(), mode) != 0)
        return false;
    return ::geteuid() != 0 || ::chown(native.constData(), kOtherUser, kOtherUser) == 0;
}

class CliDataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program_.ok() && home_.isValid());
        // The program's folder: readable by all, writable by nobody but
        // root, who is never the user here.
        ASSERT_TRUE(::chmod(QFile::encodeName(program_.Dir()).constData(),
                            ::geteuid() == 0 ? 0755 : 0555) == 0);
        ASSERT_TRUE(MakeUserFolder(home_.path()));
    }
    void TearDown() override { ::chmod(QFile::encodeName(program_.Dir()).constData(), 0755); }

    // Runs the program as a user who cannot write its folder: when the
    // tests run as root, as the user 65534.
    RunResult Run(const QStringList& args, const QStringList& env = {})
    {
        QStringList all{QStringLiteral("HOME=") + home_.path(), QStringLiteral("XDG_DATA_HOME="),
                        QStringLiteral("KEMSA_HOME=")};
        all += env;
        if (::geteuid() != 0)
            return RunProcess(program_.Exe(), args, 60000, all);
        return RunProcess(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=65534"),
                                      QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), program_.Exe()} +
                              args,
                          60000, all);
    }

    // A data folder of the user's with the simulator's address in its
    // settings, as the user's earlier runs would have left it.
    bool PrepareDataFolder(const QString& dir, int port)
    {
        return MakeUserFolder(dir) &&
               WriteGatewaySettings(dir + QLatin1Char('/'), "127.0.0.1", port) &&
               (::geteuid() != 0 ||
                ::chown(QFile::encodeName(dir + QStringLiteral("/kemsa.ini")).constData(),
                        kOtherUser, kOtherUser) == 0);
    }

    AppFolder program_{true};
    QTemporaryDir home_;
};

TEST_F(CliDataFolder, ResultsGoToTheUsersDataFolderOrToKemsaHome)
{
    GatewaySim sim;
    ASSERT_TRUE(sim.ok());
    const QString data = home_.path() + QStringLiteral("/.local/share/kemsa");
    const QString kemsaHome = home_.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(MakeUserFolder(home_.path() + QStringLiteral("/.local/share")));
    ASSERT_TRUE(PrepareDataFolder(data, sim.Port()));
    ASSERT_TRUE(PrepareDataFolder(kemsaHome, sim.Port()));

    const RunResult first = Run(kSend);
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(ReadBytes(data + QStringLiteral("/success.xxx")),
              "[INFO]\r\nRESULT_CODE=1\r\nRESULT_STR=1/Send ok\r\n");
    EXPECT_FALSE(QFileInfo::exists(kemsaHome + QStringLiteral("/success.xxx")));

    const RunResult second = Run(kSend, {QStringLiteral("KEMSA_HOME=") + kemsaHome});
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(QFileInfo::exists(kemsaHome + QStringLiteral("/success.xxx")));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/success.xxx")))
        << "another folder's result files are not touched";

    EXPECT_EQ(sim.Records().size(), 4u) << "a login and a submission per run";
    EXPECT_EQ(QDir(program_.Dir()).entryList(QDir::Files), QStringList{QStringLiteral("kemsa")})
        << "nothing is written beside the program";
}

TEST_F(CliDataFolder, AResultFileThatCannotBeWrittenEndsWithStatusOne)
{
    const QString readOnly = home_.path() + QStringLiteral("/read-only");
    ASSERT_TRUE(MakeUserFolder(readOnly, 0555));
    const QString blocker = home_.path() + QStringLiteral("/file");
    ASSERT_TRUE(WriteBytes(blocker, "x"));
    struct Case {
        const char* name;
        QString kemsaHome;
    };
    const Case cases[] = {
        {"the folder cannot be written", readOnly},
        {"the folder cannot be made", blocker + QStringLiteral("/sub")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unknown option: the help text, then error.xxx with code 0.
        const RunResult run =
            Run({QStringLiteral("x")}, {QStringLiteral("KEMSA_HOME=") + c.kemsaHome});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.kemsaHome.toStdString()), std::string::npos) << run.err;
        EXPECT_FALSE(QFileInfo::exists(c.kemsaHome + QStringLiteral("/error.xxx")));
    }
}

}  // namespace
}  // namespace kemsa::test
