// The program is one file: copied alone into an empty folder it sends, shows
// its help and opens its window, loading what it needs from itself; a
// command-line run loads no window or browser code, the main window no
// browser code.
#include "support/testutil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace kemsa::test {
namespace {

const QStringList kSend = {"s",          "tester", "pw1234",       "0101112222",
                           "0213334444", "hi",     "200412251210", "KIM:0112223333;"};

// What a run says when a part of the program could not be loaded.
void ExpectNoLoadFailure(const std::string& err)
{
    for (const char* sign : {"cannot be loaded", "Cannot load library", "cannot open shared",
                             "undefined symbol", "interface version"})
        EXPECT_EQ(err.find(sign), std::string::npos) << err;
}

// True once the process maps a file whose name contains every one of `names`.
bool Maps(qint64 pid, const QStringList& names)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(maps.readAll());
    for (const QString& name : names) {
        if (!text.contains(name))
            return false;
    }
    return true;
}

TEST(SingleFile, SendsShowsHelpAndOpensItsWindowFromAnEmptyFolder)
{
    AppFolder folder(/*copyProgram=*/true);
    ASSERT_TRUE(folder.ok());
    ASSERT_EQ(QDir(folder.Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"kemsa"});
    GatewaySim sim;
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", sim.Port()));

    const RunResult send = RunProcess(folder.Exe(), kSend);
    ASSERT_TRUE(send.finished);
    EXPECT_EQ(folder.Read("success.xxx"), "[INFO]\r\nRESULT_CODE=1\r\nRESULT_STR=1/Send ok\r\n");
    EXPECT_EQ(sim.Records("submit").size(), 1u);
    ExpectNoLoadFailure(send.err);

    const RunResult help = RunProcess(folder.Exe(), {"x"});
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.out.rfind("옵션 S = > SMS 전송\n", 0), 0u) << help.out;
    EXPECT_EQ(folder.Read("error.xxx"), "[INFO]\r\nRESULT_CODE=0\r\nRESULT_STR=\r\n");
    ExpectNoLoadFailure(help.err);

    // The window, offscreen: it runs until it is ended, so the test waits
    // until the window module (with Qt Widgets) is mapped, then ends it.
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(env);
    window.start(folder.Exe(), {});
    ASSERT_TRUE(window.waitForStarted(10000));
    const QDeadlineTimer deadline(60000);
    bool loaded = false;
    while (!(loaded = Maps(window.processId(), {"memfd:kemsa_ui", "libQt6Widgets"})) &&
           !deadline.hasExpired() && window.state() == QProcess::Running)
        window.waitForFinished(50);  // returns early if the program ends
    // The main window starts without the browser engine and without the
    // history's SQL code.
    const bool engine = Maps(window.processId(), {"libQt6WebEngine"});
    const bool sql = Maps(window.processId(), {"libQt6Sql"});
    window.terminate();
    window.waitForFinished(10000);
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(engine);
    EXPECT_FALSE(sql);
    ExpectNoLoadFailure(window.readAllStandardError().toStdString());
}

TEST(SingleFile, CommandLineRunsLoadNoWindowOrBrowserCode)
{
    AppFolder folder(/*copyProgram=*/true);
    ASSERT_TRUE(folder.ok());
    GatewaySim sim;
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", sim.Port()));
    for (const QStringList& args : {QStringList{"x"}, kSend}) {
        SCOPED_TRACE(args.first().toStdString());
        // The dynamic loader lists every library it initialises, those
        // loaded later included.
        const RunResult run = RunProcess(folder.Exe(), args, 60000, {"LD_DEBUG=libs"});
        ASSERT_TRUE(run.finished);
        ASSERT_NE(run.err.find("calling init"), std::string::npos) << "no loader trace";
        ASSERT_NE(run.err.find("libQt6Core"), std::string::npos);
        for (const char* library : {"libQt6Widgets", "libQt6Gui", "libQt6WebEngine"})
            EXPECT_EQ(run.err.find(library), std::string::npos) << library;
        // The history's SQL code comes with the first send it records.
        EXPECT_EQ(run.err.find("libQt6Sql") != std::string::npos, args.first() == "s");
    }
    EXPECT_TRUE(folder.Exists("success.xxx"));
}

}  // namespace
}  // namespace kemsa::test
