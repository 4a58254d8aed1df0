// The history of sends in its SQLite file: the schema and its migration, what
// a send keeps, the search and the pages, sends whose process ended, and
// files that cannot be written or read (which stay as they were).
#include "history/historyentry.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace kemsa {
namespace {

using test::Cp;
using test::ReadBytes;
using test::WriteBytes;

// A connection of the test's own to look into a history file.
class RawDb {
public:
    // Each instance registers its connection under a name made unique by the static counter, so
    // several RawDb objects and the store's own connection can be open on one file at once without
    // one replacing another.
    explicit RawDb(const QString& path) : name_(QStringLiteral("raw-%1").arg(++count_))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        // The open result is kept rather than asserted, so the test can check ok() with its own
        // ASSERT. When the file does not exist yet, SQLite creates it here, and that is how the
        // migration test starts from an empty folder.
        ok_ = db.open();
    }
    ~RawDb()
    {
        // database(name_, false) fetches the handle without opening it again, so a connection that
        // failed to open is not retried just to be closed.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool ok() const { return ok_; }
    bool Exec(const QString& sql)
    {
        // Each query takes the connection by name and lives only for this call, so no query object
        // outlives the connection that the destructor removes.
        QSqlQuery query(QSqlDatabase::database(name_, false));
        return query.exec(sql);
    }
    // Gives the first column of the first row. It returns an invalid QVariant when the statement
    // fails or yields no row, and a caller's toInt() then reads 0.
    QVariant Value(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }

private:
    // The counter is declared inline so it needs no definition outside the class. It only grows,
    // so the third RawDb made in a run is named "raw-3".
    static inline int count_ = 0;
    QString name_;
    bool ok_ = false;
};

// Fills every field of a send with fixed values, so each test sets only what it checks. An empty
// recipient list gets one default recipient, and an invalid time means now.
HistorySend MakeSend(const std::string& message, std::vector<HistoryRecipient> recipients = {},
                     QDateTime time = {})
{
    HistorySend send;
    // A default-constructed QDateTime is invalid, and that is what selects the current time.
    // RowsComeNewestFirstInPages passes explicit times instead.
    send.time = time.isValid() ? time : QDateTime::currentDateTime();
    send.route = "gateway";
    send.origin = "cli";
    send.account = "user1";
    send.sender = "0101112222";
    send.callback = "0212345678";
    send.message = message;
    // A non-empty list is moved in. The default gives each send one recipient with both a name and
    // a number.
    send.recipients = recipients.empty()
                          ? std::vector<HistoryRecipient>{{Cp("홍길동"), "01012345678"}}
                          : std::move(recipients);
    return send;
}

// A pid no process has: a child's, once it has ended.
int64_t EndedPid()
{
    // Runs a command that exits at once, so that the pid it had belongs to no running process
    // afterwards.
    QProcess child;
    child.start(QStringLiteral("true"), {});
    // Returning -1 when the start fails makes the caller's ASSERT_GT(endedPid, 0) stop the test
    // rather than write a meaningless pid.
    if (!child.waitForStarted())
        return -1;
    // The pid is read before waiting, because QProcess reports 0 once no process is running.
    const int64_t pid = child.processId();
    child.waitForFinished();
    return pid;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    // Each test gets a fresh QTemporaryDir, so the history file does not exist until Open() or a
    // RawDb creates it.
    QString Path() const { return dir_.filePath(QStringLiteral("kemsa-history.db")); }
    // On success, the error text must also stay empty. On failure, the null store is still
    // returned, so the caller's ASSERT_TRUE stops the test.
    std::unique_ptr<HistoryStore> Open()
    {
        QString error;
        std::unique_ptr<HistoryStore> store = OpenSqliteHistory(Path(), error);
        EXPECT_TRUE(store) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        return store;
    }

    QTemporaryDir dir_;
};

// A fresh file must carry the current schema version and WAL journaling. The loop then checks that
// each of the four named schema objects appears exactly once in sqlite_master.
TEST_F(HistoryStoreTest, ANewFileGetsTheSchemaInWriteAheadLogMode)
{
    ASSERT_TRUE(Open());
    RawDb raw(Path());
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(raw.Value(QStringLiteral("PRAGMA user_version")).toInt(), kHistorySchemaVersion);
    EXPECT_EQ(raw.Value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    for (const char* name : {"sends", "recipients", "send_text", "sends_by_time"})
        EXPECT_EQ(raw.Value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'")
                                .arg(QLatin1String(name)))
                      .toInt(),
                  1)
            << name;
}

TEST_F(HistoryStoreTest, AFirstVersionFileIsMigratedKeepingItsSends)
{
    {
        RawDb raw(Path());
        ASSERT_TRUE(raw.ok());
        // HistorySchemaStep(1) gives a null-terminated array of SQL statements. Running them and
        // then setting user_version to 1 builds the first schema version by hand.
        for (const char* const* sql = HistorySchemaStep(1); *sql; ++sql)
            ASSERT_TRUE(raw.Exec(QLatin1String(*sql))) << *sql;
        ASSERT_TRUE(raw.Exec(QStringLiteral("PRAGMA user_version = 1")));
        // The time is in milliseconds since the epoch, as the check after the reopen shows. The
        // insert names no reserved or origin column, and the migration must leave those as empty
        // text.
        ASSERT_TRUE(raw.Exec(QStringLiteral(
            "INSERT INTO sends (id, time, route, account, sender, callback, message,"
            " message_bytes, state, pid, code, result) VALUES (7, 1700000000000, 'gateway',"
            " 'old', '0101', '0202', 'hi', x'6869', 1, 0, 1, x'6F6B')")));
        // These are two recipients of send 7 at positions 0 and 1. The second has an empty name,
        // so only its number identifies it.
        ASSERT_TRUE(raw.Exec(QStringLiteral("INSERT INTO recipients VALUES"
                                            " (7, 0, 'Kim', x'4B696D', '0103'),"
                                            " (7, 1, '', x'', '0104')")));
    }
    // Opening through the store is what migrates the file from version 1 to kHistorySchemaVersion.
    std::unique_ptr<HistoryStore> store = Open();
    ASSERT_TRUE(store);
    RawDb raw(Path());
    EXPECT_EQ(raw.Value(QStringLiteral("PRAGMA user_version")).toInt(), kHistorySchemaVersion);
    const std::optional<HistorySend> old = store->Send(7);
    ASSERT_TRUE(old) << store->Error().toStdString();
    EXPECT_EQ(old->time.toMSecsSinceEpoch(), 1700000000000);
    EXPECT_EQ(old->account, "old");
    EXPECT_EQ(old->message, "hi");
    EXPECT_EQ(old->reserved, "");
    EXPECT_EQ(old->origin, "");
    EXPECT_EQ(old->state, SendState::Done);
    EXPECT_EQ(old->resultText, "ok");
    ASSERT_EQ(old->recipients.size(), 2u);
    EXPECT_EQ(old->recipients[1].number, "0104");
    // Found by its message, a name and a number as a send recorded since.
    EXPECT_EQ(store->RowCount(QStringLiteral("hi kim 0104")), 1);
    // The new columns take new sends.
    HistorySend later = MakeSend("later");
    later.reserved = "202701011200";
    const int64_t id = store->Begin(later);
    // The new send's id continues past the migrated 7, so ids already in the file are not reused.
    ASSERT_GT(id, 7);
    EXPECT_EQ(store->Send(id)->reserved, "202701011200");
    // An empty filter counts every send: the migrated one and later.
    EXPECT_EQ(store->RowCount({}), 2);
}

TEST_F(HistoryStoreTest, ASendIsKeptAsGivenAndCompleted)
{
    std::unique_ptr<HistoryStore> store = Open();
    ASSERT_TRUE(store);
    // The CRLF in the message lets the row check below see the message start cut at the first
    // line. The recipient without a name shows how such a recipient is listed.
    HistorySend send = MakeSend(Cp("첫 줄 안녕하세요\r\n둘째 줄"),
                                {{Cp("김철수"), "01011112222"},
                                 {"", "01033334444"},
                                 {Cp("똠방각하"), "01055556666"},  // beyond KS X 1001's hangul
                                 {Cp("이영희"), "01077778888"}});
    send.route = "form";
    send.origin = "window";
    send.account = Cp("계정");
    send.reserved = "202612251030";
    const int64_t id = store->Begin(send);
    ASSERT_GT(id, 0) << store->Error().toStdString();

    std::optional<HistorySend> read = store->Send(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->state, SendState::Sending);  // this process still runs
    EXPECT_EQ(read->time.toMSecsSinceEpoch(), send.time.toMSecsSinceEpoch());
    // Every text field must come back byte for byte as given, including the non-ASCII account and
    // the line break in the message.
    for (auto [got, want] : {std::pair{read->route, send.route},
                             {read->origin, send.origin},
                             {read->account, send.account},
                             {read->sender, send.sender},
                             {read->callback, send.callback},
                             {read->message, send.message},
                             {read->reserved, send.reserved}})
        EXPECT_EQ(test::Hex(got), test::Hex(want));
    ASSERT_EQ(read->recipients.size(), send.recipients.size());
    for (size_t i = 0; i < send.recipients.size(); ++i) {
        EXPECT_EQ(test::Hex(read->recipients[i].name), test::Hex(send.recipients[i].name)) << i;
        EXPECT_EQ(read->recipients[i].number, send.recipients[i].number) << i;
    }

    // Complete stores the result code and text and moves the state to Done, even for a negative
    // code such as -3.
    ASSERT_TRUE(store->Complete(id, -3, Cp("거부됨")));
    read = store->Send(id);
    EXPECT_EQ(read->state, SendState::Done);
    EXPECT_EQ(read->code, -3);
    EXPECT_EQ(read->resultText, Cp("거부됨"));

    const std::vector<HistoryRow> rows = store->Rows({}, 0, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    // recipientCount counts all four recipients, while firstNames lists only the first three. The
    // unnamed recipient appears there by its number.
    EXPECT_EQ(rows[0].recipientCount, 4);
    EXPECT_EQ(rows[0].firstNames,
              (QStringList{QStringLiteral("김철수"), QStringLiteral("01033334444"),
                           QStringLiteral("똠방각하")}));
    // messageStart stops before the line break, so the second line of the message is not part of
    // it.
    EXPECT_EQ(rows[0].messageStart, QStringLiteral("첫 줄 안녕하세요"));
    EXPECT_EQ(rows[0].reserved, QStringLiteral("202612251030"));
    EXPECT_EQ(rows[0].state, SendState::Done);
    EXPECT_EQ(rows[0].resultText, QStringLiteral("거부됨"));

    // After Clear, a lookup by the old id fails and sets an error text. An empty search, by
    // contrast, leaves Error empty, as the filter test checks.
    ASSERT_TRUE(store->Clear());
    EXPECT_EQ(store->RowCount({}), 0);
    EXPECT_TRUE(store->Rows({}, 0, 10).empty());
    EXPECT_FALSE(store->Send(id));
    EXPECT_FALSE(store->Error().isEmpty());
}

TEST_F(HistoryStoreTest, EveryWordMustMatchANameANumberOrTheMessage)
{
    std::unique_ptr<HistoryStore> store = Open();
    ASSERT_TRUE(store);
    struct Sent {
        const char* key;
        const char* message;
        std::vector<HistoryRecipient> recipients;
    };
    const Sent sends[] = {
        {"sale", "봄 세일 100% 적립", {{Cp("김철수"), "01011112222"}}},
        {"thousand", "1000원 할인", {{Cp("박영수"), "01099990000"}}},
        {"under", "code a_b here", {{"", "0311234567"}}},
        {"axb", "code axb here", {{Cp("최민"), "01055550000"}}},
        {"slash", "path c:\\temp", {{Cp("김민지"), "01011113333"}}},
    };
    // This maps each id that Begin returns back to its case key, so results compare as sets of
    // keys that do not depend on the ids.
    std::map<int64_t, std::string> keys;
    for (const Sent& s : sends) {
        const int64_t id = store->Begin(MakeSend(Cp(s.message), s.recipients));
        ASSERT_GT(id, 0);
        keys[id] = s.key;
    }
    // A filter is split on whitespace, and every word must occur in a name, a number or the
    // message. For example, "100" occurs in "100%" and in "1000", so it finds sale and thousand.
    // The filter "김 할인" finds nothing, because the only send whose message holds 할인 has no 김 in
    // any name. %, _ and the backslash match only themselves.
    const struct {
        const char* filter;
        std::set<std::string> want;
    } cases[] = {
        {"", {"sale", "thousand", "under", "axb", "slash"}},
        {"   ", {"sale", "thousand", "under", "axb", "slash"}},
        {"100%", {"sale"}},  // % is a character, not "anything"
        {"100", {"sale", "thousand"}},
        {"a_b", {"under"}},         // _ is a character, not "one of anything"
        {"c:\\t", {"slash"}},       // the escape character itself
        {"김", {"sale", "slash"}},  // a name
        {"김 세일", {"sale"}},      // every word: a name and the message
        {"김 할인", {}},
        {"0311", {"under"}},  // a number
        {"01011113333 path", {"slash"}},
        {"CODE AXB", {"axb"}},  // letters match in either case
        {"%", {"sale"}},
        {"_", {"under"}},
        {"없는말", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const QString filter = QString::fromUtf8(c.filter);
        std::set<std::string> got;
        for (const HistoryRow& row : store->Rows(filter, 0, 100))
            got.insert(keys[row.id]);
        EXPECT_EQ(got, c.want);
        // RowCount must give the same number as the rows returned for each filter, and neither
        // call may leave an error.
        EXPECT_EQ(store->RowCount(filter), static_cast<int>(c.want.size()));
        EXPECT_TRUE(store->Error().isEmpty());
    }
}

TEST_F(HistoryStoreTest, RowsComeNewestFirstInPages)
{
    std::unique_ptr<HistoryStore> store = Open();
    ASSERT_TRUE(store);
    const QDateTime base = QDateTime::currentDateTime();
    // Written out of order, two at the same time: the later written first.
    const int minutes[] = {3, 1, 4, 1, 5, 9, 2};
    std::vector<std::pair<QDateTime, int64_t>> sent;
    for (int m : minutes) {
        const QDateTime t = base.addSecs(60 * m);
        // Each send is stored with its own time. The value 1 appears twice in minutes, so two
        // sends share a time.
        sent.emplace_back(t, store->Begin(MakeSend("m", {}, t)));
        ASSERT_GT(sent.back().second, 0);
    }
    // The expected order puts the newer time first. For equal times, the higher id comes first,
    // which is the send written later.
    std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::vector<int64_t> pages;
    // Offsets 0, 3 and 6 give pages of 3, 3 and 1 for the seven sends. The min makes the last page
    // expect 7 - 6 = 1 row.
    for (int offset = 0; offset < 9; offset += 3) {
        const std::vector<HistoryRow> page = store->Rows({}, offset, 3);
        EXPECT_EQ(page.size(), std::min<size_t>(3, sent.size() - offset)) << offset;
        for (const HistoryRow& row : page)
            pages.push_back(row.id);
    }
    std::vector<int64_t> want;
    for (const auto& s : sent)
        want.push_back(s.second);
    EXPECT_EQ(pages, want);
    EXPECT_EQ(store->RowCount({}), 7);
    // A limit of 0 gives no rows, not all of them.
    EXPECT_TRUE(store->Rows({}, 0, 0).empty());
}

TEST_F(HistoryStoreTest, ASendOfAProcessThatEndedReadsUnknownOnceReopened)
{
    int64_t ended = 0, otherBoot = 0, live = 0, done = 0;
    {
        std::unique_ptr<HistoryStore> store = Open();
        ASSERT_TRUE(store);
        // All four sends are begun by this process, so each records this process's pid. Only done
        // is then completed.
        ended = store->Begin(MakeSend("ended"));
        otherBoot = store->Begin(MakeSend("other boot"));
        live = store->Begin(MakeSend("live"));
        done = store->Begin(MakeSend("done"));
        // Begin returns 0 on failure, so each id must be nonzero.
        ASSERT_TRUE(ended && otherBoot && live && done);
        ASSERT_TRUE(store->Complete(done, 1, "ok"));
    }
    const int64_t endedPid = EndedPid();
    ASSERT_GT(endedPid, 0);
    {
        RawDb raw(Path());
        // Writing the pid and boot straight into the file makes ended look as if a process that no
        // longer runs left it. otherBoot keeps this process's pid but gets a different boot.
        ASSERT_TRUE(raw.Exec(
            QStringLiteral("UPDATE sends SET pid = %1 WHERE id = %2").arg(endedPid).arg(ended)));
        // Our own pid, but recorded on another boot.
        ASSERT_TRUE(raw.Exec(
            QStringLiteral("UPDATE sends SET boot = 'elsewhere/0' WHERE id = %1").arg(otherBoot)));
    }
    // Reopening turns a Sending row into Unknown when its pid is gone or its boot differs. live
    // stays Sending because its pid is this running test, and done stays Done.
    std::unique_ptr<HistoryStore> store = Open();
    ASSERT_TRUE(store);
    const std::map<int64_t, SendState> want = {{ended, SendState::Unknown},
                                               {otherBoot, SendState::Unknown},
                                               {live, SendState::Sending},
                                               {done, SendState::Done}};
    for (const HistoryRow& row : store->Rows({}, 0, 10))
        EXPECT_EQ(row.state, want.at(row.id)) << row.id;
    for (const auto& [id, state] : want)
        EXPECT_EQ(store->Send(id)->state, state) << id;
    // Marked in the file when it was opened, for every reader after.
    RawDb raw(Path());
    // In the stored column, Unknown is held as 2. The fresh file gives ended id 1 and otherBoot id
    // 2, so the query must return exactly "1,2".
    EXPECT_EQ(raw.Value(QStringLiteral("SELECT group_concat(id) FROM sends WHERE state = 2")),
              QVariant(QStringLiteral("%1,%2").arg(ended).arg(otherBoot)));
}

// An unreadable or damaged file fails every use with words for the user and
// is left byte for byte as it was.
TEST_F(HistoryStoreTest, AFileThatIsNoHistoryIsNeverWritten)
{
    std::string damaged;
    {
        // Builds a valid history, then adds 50 rows with 200-character messages so that the file
        // spans many pages.
        ASSERT_TRUE(Open());
        // A history whose pages after the first are overwritten.
        RawDb raw(Path());
        for (int i = 0; i < 50; ++i)
            raw.Exec(QStringLiteral("INSERT INTO sends (time, route, account, sender, callback,"
                                    " message, message_bytes, state, pid) VALUES"
                                    " (%1, 'gateway', 'a', 's', 'c', '%2', x'00', 1, 0)")
                         .arg(i)
                         .arg(QString(200, QLatin1Char('x'))));
        // The TRUNCATE checkpoint moves the log's pages into the main file and empties the log, so
        // the bytes read next hold every row.
        raw.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    damaged = ReadBytes(Path());
    // More than 8192 bytes ensures content beyond the first 4096 bytes. Everything from byte 4096
    // onward is then overwritten with random bytes, while the first page stays intact.
    ASSERT_GT(damaged.size(), 8192u);
    for (size_t i = 4096; i < damaged.size(); ++i)
        damaged[i] = static_cast<char>(QRandomGenerator::global()->generate());
    std::string random(20000, '\0');
    for (char& c : random)
        c = static_cast<char>(QRandomGenerator::global()->generate());

    // The three inputs are pure random bytes, an intact first page over random pages, and plain
    // text.
    for (const auto& [what, bytes] : {std::pair{"random bytes", random},
                                      {"damaged pages", damaged},
                                      {"text", std::string("name,number\nKim,0101\n")}}) {
        SCOPED_TRACE(what);
        const QString path = dir_.filePath(QStringLiteral("bad.db"));
        ASSERT_TRUE(WriteBytes(path, bytes));
        {
            QString error;
            std::unique_ptr<HistoryStore> store = OpenSqliteHistory(path, error);
            // Opening may succeed when the first page parses. In that case, both a read and a
            // Begin must fail, and the store's last error is the text checked below.
            if (store) {
                // A file whose first page reads: its sends do not.
                EXPECT_TRUE(store->Rows({}, 0, 200).empty());
                EXPECT_FALSE(store->Error().isEmpty());
                EXPECT_EQ(store->Begin(MakeSend("x")), 0);
                EXPECT_FALSE(store->Error().isEmpty());
                error = store->Error();
            }
            // Whether the open or a later use failed, the text must contain the expected Korean
            // word.
            EXPECT_TRUE(error.contains(QStringLiteral("손상"))) << error.toStdString();
        }
        // The file must still hold the bytes written, so neither the open nor the failed calls
        // changed it.
        EXPECT_EQ(ReadBytes(path), bytes);
        // Any -wal or -shm file SQLite left beside bad.db is removed, so the next case starts from
        // its own bytes alone.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
}

// What a user who may not write the file sees, whether or not they may
// write its folder: the sends recorded so far, and no new ones.
TEST_F(HistoryStoreTest, AReadOnlyFileIsReadButNeverWritten)
{
    int64_t id = 0;
    {
        std::unique_ptr<HistoryStore> store = Open();
        ASSERT_TRUE(store);
        id = store->Begin(MakeSend("kept"));
        ASSERT_TRUE(store->Complete(id, 1, "ok"));
    }
    // QTemporaryDir creates its folder for its owner only. Mode 0755 lets the unprivileged child
    // reach the copies inside.
    ASSERT_EQ(chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
    // A 0555 folder forbids creating files beside the database, while 0777 allows it. The store
    // must refuse to write in both.
    for (const mode_t folderMode : {0555, 0777}) {
        SCOPED_TRACE(folderMode);
        const QString folder = dir_.filePath(QStringLiteral("ro%1").arg(folderMode));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/kemsa-history.db");
        ASSERT_TRUE(QFile::copy(Path(), path));
        const std::string bytes = ReadBytes(path);
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0444), 0);
        // EXPECT_EXIT runs the block in a child process, so the setuid there affects only the
        // child. The child gathers every failure into one string, prints it in brackets and exits
        // 0 only when it is empty; "\[\]" matches that empty pair.
        ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), folderMode), 0);
        // Permissions bind a user, not the superuser: the checks run as nobody.
        EXPECT_EXIT(
            {
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                    _exit(2);
                QString error;
                std::unique_ptr<HistoryStore> store = OpenSqliteHistory(path, error);
                std::string problems;
                if (!store) {
                    problems += "not opened: " + error.toStdString() + "; ";
                } else {
                    // The one send recorded before the copy must still be counted and read.
                    if (store->RowCount({}) != 1 || !store->Send(id))
                        problems += "the recorded send is not read; ";
                    // Begin must return 0, and the error must name read-only access.
                    if (store->Begin(MakeSend("new")) != 0)
                        problems += "Begin wrote; ";
                    if (!store->Error().contains(QStringLiteral("읽기 전용")))
                        problems += "error: " + store->Error().toStdString() + "; ";
                    // Complete and Clear must both report failure.
                    if (store->Complete(id, 2, "x") || store->Clear())
                        problems += "Complete or Clear wrote; ";
                }
                std::fprintf(stderr, "[%s]\n", problems.c_str());
                _exit(problems.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "\\[\\]");
        // The folder is made writable again so that QTemporaryDir can remove it.
        chmod(folder.toLocal8Bit().constData(), 0755);
        // The bytes are unchanged even in the 0777 folder, where SQLite could have created files.
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

TEST_F(HistoryStoreTest, AWriterWaitsBrieflyForAnotherThenGivesUpWithWords)
{
    std::unique_ptr<HistoryStore> store = Open();
    ASSERT_TRUE(store);
    const int64_t id = store->Begin(MakeSend("first"));
    ASSERT_GT(id, 0);
    RawDb other(Path());
    // BEGIN EXCLUSIVE takes the write lock on the other connection and holds it until the ROLLBACK
    // below.
    ASSERT_TRUE(other.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
    // Begin waits briefly, then returns 0 with an error that mentions another kemsa.
    EXPECT_EQ(store->Begin(MakeSend("second")), 0);
    EXPECT_TRUE(store->Error().contains(QStringLiteral("다른 kemsa")))
        << store->Error().toStdString();
    EXPECT_FALSE(store->Complete(id, 1, "ok"));
    // Readers are not held up by a writer.
    EXPECT_EQ(store->RowCount({}), 1);
    ASSERT_TRUE(other.Exec(QStringLiteral("ROLLBACK")));
    // Once the lock is released, the same writes succeed, including completing the first send.
    EXPECT_GT(store->Begin(MakeSend("second")), 0);
    EXPECT_TRUE(store->Complete(id, 1, "ok"));
}

}  // namespace
}  // namespace kemsa
