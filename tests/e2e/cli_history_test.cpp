// The history of the real executable's sends: what a command-line send
// records, a send whose process was killed, and a history file that cannot be
// written, which never stops the send.
#include "history/historyentry.h"
#include "support/testutil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kemsa::test {
namespace {

const QStringList kSendArgs{QStringLiteral("s"),
                            QStringLiteral("tester"),
                            QStringLiteral("pw-Secret-77"),
                            QStringLiteral("0101112222"),
                            QStringLiteral("0213334444"),
                            QString::fromUtf8("안녕하세요 kemsa 문자 똠"),
                            QStringLiteral("200412251210"),
                            QString::fromUtf8("홍길동:010-1234-5678;kim:011 222 3333;")};

const char kResultOk[] = "[INFO]\r\nRESULT_CODE=1\r\nRESULT_STR=1/Send ok\r\n";

// The history's words on standard error (the command line's own line).
int HistoryComplaints(const std::string& err)
{
    int count = 0;
    for (size_t at = err.find("kemsa: 발송 기록"); at != std::string::npos;
         at = err.find("kemsa: 발송 기록", at + 1))
        ++count;
    return count;
}

std::unique_ptr<HistoryStore> OpenFolderHistory(const AppFolder& folder)
{
    QString error;
    std::unique_ptr<HistoryStore> store =
        OpenSqliteHistory(folder.Path(QStringLiteral("kemsa-history.db")), error);
    EXPECT_TRUE(store) << error.toStdString();
    return store;
}

TEST(CliHistory, ASendIsRecordedWithItsRecipientsAndOutcomeButNoPassword)
{
    AppFolder folder;
    ASSERT_TRUE(folder.ok());
    GatewaySim sim;
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", sim.Port()));
    const RunResult run = RunProcess(folder.Exe(), kSendArgs);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(folder.Read("success.xxx"), kResultOk);
    EXPECT_EQ(HistoryComplaints(run.err), 0) << run.err;

    std::unique_ptr<HistoryStore> store = OpenFolderHistory(folder);
    ASSERT_TRUE(store);
    const std::vector<HistoryRow> rows = store->Rows({}, 0, 10);
    ASSERT_EQ(rows.size(), 1u);
    const std::optional<HistorySend> send = store->Send(rows[0].id);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->state, SendState::Done);
    EXPECT_EQ(send->code, 1);
    EXPECT_EQ(send->resultText, "Send ok");
    EXPECT_EQ(send->route, "gateway");
    EXPECT_EQ(send->origin, "cli");
    EXPECT_EQ(send->account, "tester");
    EXPECT_EQ(send->sender, "0101112222");
    EXPECT_EQ(send->callback, "0213334444");
    EXPECT_EQ(send->reserved, "200412251210");
    EXPECT_EQ(Hex(send->message), Hex(Cp("안녕하세요 kemsa 문자 똠")));
    // As the gateway got them: upper-cased and normalised by the command line.
    ASSERT_EQ(send->recipients.size(), 2u);
    EXPECT_EQ(Hex(send->recipients[0].name), Hex(Cp("홍길동")));
    EXPECT_EQ(send->recipients[0].number, "01012345678");
    EXPECT_EQ(send->recipients[1].name, "KIM");
    EXPECT_EQ(send->recipients[1].number, "0112223333");
    EXPECT_EQ(rows[0].firstNames, (QStringList{QStringLiteral("홍길동"), QStringLiteral("KIM")}));
    store.reset();

    // Nowhere in the history's files, whatever was checkpointed or not.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string bytes = folder.Read(QStringLiteral("kemsa-history.db") + suffix);
        EXPECT_EQ(bytes.find("pw-Secret-77"), std::string::npos) << suffix;
    }
}

TEST(CliHistory, ASendKilledDuringTheExchangeReadsUnknownAfterwards)
{
    AppFolder folder;
    ASSERT_TRUE(folder.ok());
    {
        GatewaySim silent({QStringLiteral("--stall")});
        ASSERT_TRUE(silent.ok());
        ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", silent.Port()));
        QProcess send;
        send.start(folder.Exe(), kSendArgs);
        ASSERT_TRUE(send.waitForStarted());
        // The row is written before the first packet goes out.
        const QDeadlineTimer deadline(60000);
        while (silent.Records(QStringLiteral("login")).empty() && !deadline.hasExpired())
            ASSERT_FALSE(send.waitForFinished(50)) << "ended before the gateway heard it";
        ASSERT_FALSE(silent.Records(QStringLiteral("login")).empty());
        send.kill();
        ASSERT_TRUE(send.waitForFinished());
    }
    GatewaySim sim;
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", sim.Port()));
    const RunResult next = RunProcess(folder.Exe(), kSendArgs);
    ASSERT_TRUE(next.finished);
    EXPECT_EQ(folder.Read("success.xxx"), kResultOk);

    std::unique_ptr<HistoryStore> store = OpenFolderHistory(folder);
    ASSERT_TRUE(store);
    const std::vector<HistoryRow> rows = store->Rows({}, 0, 10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].state, SendState::Done);
    EXPECT_EQ(rows[1].state, SendState::Unknown);
    EXPECT_LT(rows[1].id, rows[0].id);
}

// The send goes on and writes its result file; standard error says once why
// there is no history; the file stays as it was.
TEST(CliHistory, AHistoryThatCannotBeWrittenNeverStopsTheSend)
{
    std::string random(16384, '\0');
    for (char& c : random)
        c = static_cast<char>(QRandomGenerator::global()->generate());
    const struct {
        const char* name;
        bool readOnly;  // else the file holds `random`
    } cases[] = {{"random bytes", false}, {"read-only", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder folder;
        ASSERT_TRUE(folder.ok());
        GatewaySim sim;
        ASSERT_TRUE(sim.ok());
        ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", sim.Port()));
        const QString path = folder.Path(QStringLiteral("kemsa-history.db"));
        QStringList args = kSendArgs;
        QString program = folder.Exe();
        if (c.readOnly) {
            // A history with a send in it, which the user running the send
            // may not write: permissions do not bind the superuser, so the
            // send runs as nobody in a folder nobody may write.
            {
                std::unique_ptr<HistoryStore> store = OpenFolderHistory(folder);
                ASSERT_TRUE(store);
                ASSERT_GT(store->Begin(HistorySend{}), 0);
            }
            ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0444), 0);
            ASSERT_EQ(chmod(folder.Dir().toLocal8Bit().constData(), 0777), 0);
            args.prepend(folder.Exe());
            args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups")} +
                   args;
            program = QStringLiteral("setpriv");
        } else {
            ASSERT_TRUE(WriteBytes(path, random));
        }
        const std::string before = ReadBytes(path);
        const RunResult run = RunProcess(program, args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(folder.Read("success.xxx"), kResultOk);
        EXPECT_EQ(sim.Records(QStringLiteral("submit")).size(), 1u);
        EXPECT_EQ(HistoryComplaints(run.err), 1) << run.err;
        EXPECT_EQ(ReadBytes(path), before);
    }
}

}  // namespace
}  // namespace kemsa::test
