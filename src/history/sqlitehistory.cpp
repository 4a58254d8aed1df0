// The history of sends in an SQLite database, through Qt SQL.
//
// Two copies of kemsa may write the same file at once: the journal is a
// write-ahead log (readers never wait for a writer) and a writer waits a
// short while for another's lock before it gives up. Nothing here deletes,
// recreates or repairs a file it cannot read: it is the user's data.
#include "core/codepage.h"
#include "core/logging.h"
#include "history/historyentry.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUrl>
#include <QVariant>

#include <cerrno>
#include <map>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace kemsa {

namespace {

// The first shape: sends and their recipients.
const char* const kSchemaV1[] = {"CREATE TABLE sends ("
                                 " id INTEGER PRIMARY KEY,"
                                 " time INTEGER NOT NULL,"  // milliseconds since 1970 (UTC)
                                 " route TEXT NOT NULL,"
                                 " account BLOB NOT NULL,"  // as given (CP949)
                                 " sender TEXT NOT NULL,"
                                 " callback TEXT NOT NULL,"
                                 " message TEXT NOT NULL,"        // UTF-8, for search
                                 " message_bytes BLOB NOT NULL,"  // as sent (CP949)
                                 " state INTEGER NOT NULL,"       // SendState
                                 " pid INTEGER NOT NULL,"  // the process that sends, while Sending
                                 " code INTEGER NOT NULL DEFAULT 0,"
                                 " result BLOB NOT NULL DEFAULT x'')",  // CP949
                                 "CREATE TABLE recipients ("
                                 " send_id INTEGER NOT NULL REFERENCES sends(id) ON DELETE CASCADE,"
                                 " position INTEGER NOT NULL,"
                                 " name TEXT NOT NULL,"        // UTF-8, for search
                                 " name_bytes BLOB NOT NULL,"  // as given (CP949)
                                 " number TEXT NOT NULL,"
                                 " PRIMARY KEY (send_id, position)) WITHOUT ROWID",
                                 nullptr};

// The reserved delivery time, where the send came from, the boot and host of
// the sending process (a pid means nothing on another boot or machine), the
// list's order by time without sorting the whole table, and the text a search
// looks through: the message and every name and number, one to a line (a
// word of a search holds no line break, so it never matches across two), in
// a narrow table of its own, so that a search that finds little reads that
// and not every send's and recipient's whole row; and the sends still being
// sent, which every opening looks at, without reading every send.
const char* const kSchemaV2[] = {
    "ALTER TABLE sends ADD COLUMN reserved TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE sends ADD COLUMN origin TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE sends ADD COLUMN boot TEXT NOT NULL DEFAULT ''",
    "CREATE INDEX sends_by_time ON sends (time, id)",
    "CREATE INDEX sends_sending ON sends (id) WHERE state = 0",
    "CREATE TABLE send_text ("
    " id INTEGER PRIMARY KEY REFERENCES sends(id) ON DELETE CASCADE,"
    " text TEXT NOT NULL)",
    "INSERT INTO send_text (id, text) SELECT id, replace(message, char(10), ' ') ||"
    " coalesce((SELECT group_concat(char(10) || replace(name, char(10), ' ') || char(10) ||"
    " number, '') FROM recipients WHERE send_id = sends.id), '') FROM sends",
    nullptr};

// SQLite's primary result codes the user's words depend on.
enum SqliteCode {
    kBusy = 5,
    kLocked = 6,
    kNoMem = 7,
    kReadOnly = 8,
    kIoErr = 10,
    kCorrupt = 11,
    kFull = 13,
    kCantOpen = 14,
    kNotADb = 26,
};

QString UserWords(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    QString words;
    switch (ok ? code : -1) {
    case kBusy:
    case kLocked:
        words = QStringLiteral("다른 kemsa가 발송 기록 파일을 쓰고 있어 기다리다 그만두었습니다");
        break;
    case kReadOnly:
        words = QStringLiteral("발송 기록 파일이 읽기 전용이라 쓸 수 없습니다");
        break;
    case kCorrupt:
    case kNotADb:
        words = QStringLiteral("발송 기록 파일이 손상되었거나 SQLite 데이터베이스가 아닙니다 "
                               "(파일은 그대로 둡니다)");
        break;
    case kFull:
        words = QStringLiteral("디스크가 가득 차서 발송 기록을 쓸 수 없습니다");
        break;
    case kCantOpen:
        words = QStringLiteral("발송 기록 파일을 열 수 없습니다");
        break;
    case kIoErr:
    case kNoMem:
    default:
        words = QStringLiteral("발송 기록 파일을 읽거나 쓰지 못했습니다");
        break;
    }
    const QString detail = error.text().trimmed();
    return detail.isEmpty() ? words : words + QStringLiteral(" (") + detail + QLatin1Char(')');
}

// This boot on this machine: a pid recorded under another is not ours to ask.
QString ThisBoot()
{
    QString boot;
#ifndef _WIN32
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (file.open(QIODevice::ReadOnly))
        boot = QString::fromLatin1(file.readAll()).trimmed();
#endif
    return QSysInfo::machineHostName() + QLatin1Char('/') + boot;
}

int64_t ThisProcess()
{
#ifdef _WIN32
    return static_cast<int64_t>(GetCurrentProcessId());
#else
    return static_cast<int64_t>(getpid());
#endif
}

// Whether the process `pid` of this boot still runs. A pid that was reused
// reads as running: the row then stays Sending until that process ends too.
bool ProcessAlive(int64_t pid)
{
    if (pid <= 0)
        return false;
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

QByteArray Bytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string StdBytes(const QVariant& value)
{
    const QByteArray bytes = value.toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// `word` as a LIKE pattern that finds it anywhere, its own %, _ and \ taken
// as they are.
QString ContainsPattern(const QString& word)
{
    QString escaped;
    escaped.reserve(word.size() + 2);
    escaped += QLatin1Char('%');
    for (const QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

// What a search looks through (see the schema): line breaks inside a field
// become spaces, so that only the fields' own boundaries are lines.
QString SearchText(const HistorySend& send)
{
    const auto oneLine = [](QString text) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    };
    QString text = oneLine(FromCp949(send.message));
    for (const HistoryRecipient& r : send.recipients) {
        text += QLatin1Char('\n') + oneLine(FromCp949(r.name));
        text += QLatin1Char('\n') + oneLine(QString::fromStdString(r.number));
    }
    return text;
}

QString FirstLine(const QString& message)
{
    constexpr int kMaxChars = 80;
    QString line = message.section(QLatin1Char('\n'), 0, 0);
    line.remove(QLatin1Char('\r'));
    if (line.size() > kMaxChars)
        line.truncate(kMaxChars);
    return line;
}

class SqliteHistory final : public HistoryStore {
public:
    SqliteHistory(const QString& connection) : connection_(connection) {}
    ~SqliteHistory() override
    {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }

    bool Open(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        if (!db.isValid())
            return Fail(QStringLiteral("발송 기록에 쓸 SQLite 드라이버(Qt SQL)가 없습니다"));
        db.setDatabaseName(path);
        // Another copy's write takes milliseconds; a lock held longer than
        // this is not worth holding a send for.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (!db.open())
            return Fail(db.lastError());
        if (!Exec(QStringLiteral("PRAGMA foreign_keys = ON")))
            return false;
        // Reading the version first tells a file that is no database from a
        // read-only one before anything tries to write.
        const std::optional<int> version = UserVersion();
        if (version && *version > kHistorySchemaVersion)
            return Fail(
                QStringLiteral("발송 기록 파일이 이 kemsa보다 새로운 판에서 만들어졌습니다"));
        if (!version || !SetUpForWriting(*version)) {
            // A file this user may only read is still shown; a damaged one
            // is not touched further.
            const QSqlError writeError = lastSqlError_;
            if (!MayBeReadOnly(writeError) || !ReopenReadOnly(path))
                return Fail(writeError);
        }
        // A search that finds little reads the whole search table: kept in
        // memory once read (about 25 MB at 100,000 sends). Without it the
        // history only reads more slowly.
        QSqlQuery(Db()).exec(QStringLiteral("PRAGMA cache_size = -32768"));
        Succeed();
        return true;
    }

    int64_t Begin(const HistorySend& send) override
    {
        if (readOnly_)
            return FailReadOnly(), 0;
        if (!Transaction())
            return 0;
        QSqlQuery insert(Db());
        insert.prepare(QStringLiteral(
            "INSERT INTO sends (time, route, origin, account, sender, callback, message,"
            " message_bytes, reserved, state, pid, boot, code, result)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, x'')"));
        const QDateTime time = send.time.isValid() ? send.time : QDateTime::currentDateTime();
        insert.addBindValue(time.toMSecsSinceEpoch());
        insert.addBindValue(QString::fromStdString(send.route));
        insert.addBindValue(QString::fromStdString(send.origin));
        insert.addBindValue(Bytes(send.account));
        insert.addBindValue(QString::fromStdString(send.sender));
        insert.addBindValue(QString::fromStdString(send.callback));
        insert.addBindValue(FromCp949(send.message));
        insert.addBindValue(Bytes(send.message));
        insert.addBindValue(QString::fromStdString(send.reserved));
        insert.addBindValue(static_cast<qlonglong>(ThisProcess()));
        insert.addBindValue(boot_);
        if (!insert.exec())
            return Rollback(insert.lastError()), 0;
        const int64_t id = insert.lastInsertId().toLongLong();
        QSqlQuery text(Db());
        text.prepare(QStringLiteral("INSERT INTO send_text (id, text) VALUES (?, ?)"));
        text.addBindValue(static_cast<qlonglong>(id));
        text.addBindValue(SearchText(send));
        if (!text.exec())
            return Rollback(text.lastError()), 0;
        QSqlQuery recipient(Db());
        recipient.prepare(QStringLiteral("INSERT INTO recipients (send_id, position, name,"
                                         " name_bytes, number) VALUES (?, ?, ?, ?, ?)"));
        int position = 0;
        for (const HistoryRecipient& r : send.recipients) {
            recipient.bindValue(0, static_cast<qlonglong>(id));
            recipient.bindValue(1, position++);
            recipient.bindValue(2, FromCp949(r.name));
            recipient.bindValue(3, Bytes(r.name));
            recipient.bindValue(4, QString::fromStdString(r.number));
            if (!recipient.exec())
                return Rollback(recipient.lastError()), 0;
        }
        if (!Commit())
            return 0;
        Succeed();
        return id;
    }

    bool Complete(int64_t id, int32_t code, const std::string& resultText) override
    {
        if (readOnly_)
            return FailReadOnly(), false;
        QSqlQuery update(Db());
        update.prepare(
            QStringLiteral("UPDATE sends SET state = 1, code = ?, result = ? WHERE id = ?"));
        update.addBindValue(code);
        update.addBindValue(Bytes(resultText));
        update.addBindValue(static_cast<qlonglong>(id));
        if (!update.exec())
            return Fail(update.lastError());
        // A send the user cleared from the history meanwhile has nothing
        // left to complete; that is no failure of the history.
        Succeed();
        return true;
    }

    std::vector<HistoryRow> Rows(const QString& filter, int offset, int limit) override
    {
        std::vector<HistoryRow> rows;
        if (limit <= 0)
            return Succeed(), rows;
        const QStringList words = FilterWords(filter);
        QSqlQuery query(Db());
        query.setForwardOnly(true);
        query.prepare(
            QStringLiteral("SELECT s.id, s.time, s.message, s.reserved, s.state, s.pid,"
                           " s.boot, s.code, s.result FROM sends s") +
            (words.isEmpty() ? QString() : QStringLiteral(" JOIN send_text t ON t.id = s.id")) +
            Where(words) + QStringLiteral(" ORDER BY s.time DESC, s.id DESC LIMIT ? OFFSET ?"));
        BindWords(query, words);
        query.addBindValue(limit);
        query.addBindValue(std::max(offset, 0));
        if (!query.exec())
            return Fail(query.lastError()), rows;
        std::map<int64_t, size_t> index;
        while (query.next()) {
            HistoryRow row;
            row.id = query.value(0).toLongLong();
            row.time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong());
            row.messageStart = FirstLine(query.value(2).toString());
            row.reserved = query.value(3).toString();
            row.state = ReadState(query.value(4).toInt(), query.value(5).toLongLong(),
                                  query.value(6).toString());
            row.code = query.value(7).toInt();
            row.resultText = FromCp949(StdBytes(query.value(8)));
            index.emplace(row.id, rows.size());
            rows.push_back(std::move(row));
        }
        if (query.lastError().isValid())
            return Fail(query.lastError()), std::vector<HistoryRow>();
        if (rows.empty())
            return Succeed(), rows;
        // The page's recipients in one pass over their keys: counts, and the
        // first names in position order.
        QString ids;
        for (const HistoryRow& row : rows) {
            if (!ids.isEmpty())
                ids += QLatin1Char(',');
            ids += QString::number(row.id);
        }
        QSqlQuery names(Db());
        names.setForwardOnly(true);
        if (!names.exec(QStringLiteral("SELECT send_id, position, name, number FROM recipients"
                                       " WHERE send_id IN (%1) ORDER BY send_id, position")
                            .arg(ids)))
            return Fail(names.lastError()), std::vector<HistoryRow>();
        constexpr int kFirstNames = 3;
        while (names.next()) {
            const auto found = index.find(names.value(0).toLongLong());
            if (found == index.end())
                continue;
            HistoryRow& row = rows[found->second];
            ++row.recipientCount;
            if (row.firstNames.size() < kFirstNames) {
                const QString name = names.value(2).toString();
                row.firstNames.append(name.isEmpty() ? names.value(3).toString() : name);
            }
        }
        Succeed();
        return rows;
    }

    int RowCount(const QString& filter) override
    {
        const QStringList words = FilterWords(filter);
        QSqlQuery query(Db());
        query.setForwardOnly(true);
        query.prepare((words.isEmpty() ? QStringLiteral("SELECT count(*) FROM sends")
                                       : QStringLiteral("SELECT count(*) FROM send_text t")) +
                      Where(words));
        BindWords(query, words);
        if (!query.exec() || !query.next())
            return Fail(query.lastError()), 0;
        Succeed();
        return query.value(0).toInt();
    }

    std::optional<HistorySend> Send(int64_t id) override
    {
        QSqlQuery query(Db());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral(
            "SELECT time, route, origin, account, sender, callback, message_bytes, reserved,"
            " state, pid, boot, code, result FROM sends WHERE id = ?"));
        query.addBindValue(static_cast<qlonglong>(id));
        if (!query.exec())
            return Fail(query.lastError()), std::nullopt;
        if (!query.next()) {
            if (query.lastError().isValid())
                return Fail(query.lastError()), std::nullopt;
            return Fail(QStringLiteral("발송 기록에 그 발송이 없습니다")), std::nullopt;
        }
        HistorySend send;
        send.id = id;
        send.time = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong());
        send.route = query.value(1).toString().toStdString();
        send.origin = query.value(2).toString().toStdString();
        send.account = StdBytes(query.value(3));
        send.sender = query.value(4).toString().toStdString();
        send.callback = query.value(5).toString().toStdString();
        send.message = StdBytes(query.value(6));
        send.reserved = query.value(7).toString().toStdString();
        send.state = ReadState(query.value(8).toInt(), query.value(9).toLongLong(),
                               query.value(10).toString());
        send.code = query.value(11).toInt();
        send.resultText = StdBytes(query.value(12));
        QSqlQuery recipients(Db());
        recipients.setForwardOnly(true);
        recipients.prepare(QStringLiteral("SELECT name_bytes, number FROM recipients"
                                          " WHERE send_id = ? ORDER BY position"));
        recipients.addBindValue(static_cast<qlonglong>(id));
        if (!recipients.exec())
            return Fail(recipients.lastError()), std::nullopt;
        while (recipients.next())
            send.recipients.push_back(
                {StdBytes(recipients.value(0)), recipients.value(1).toString().toStdString()});
        if (recipients.lastError().isValid())
            return Fail(recipients.lastError()), std::nullopt;
        Succeed();
        return send;
    }

    bool Clear() override
    {
        if (readOnly_)
            return FailReadOnly(), false;
        if (!Transaction())
            return false;
        for (const char* sql :
             {"DELETE FROM recipients", "DELETE FROM send_text", "DELETE FROM sends"}) {
            QSqlQuery query(Db());
            if (!query.exec(QLatin1String(sql)))
                return Rollback(query.lastError()), false;
        }
        if (!Commit())
            return false;
        Succeed();
        return true;
    }

    QString Error() const override { return error_; }

private:
    QSqlDatabase Db() const { return QSqlDatabase::database(connection_, false); }

    void Succeed() { error_.clear(); }
    bool Fail(const QString& words)
    {
        error_ = words;
        qCWarning(lcFiles, "history: %s", qPrintable(words));
        return false;
    }
    bool Fail(const QSqlError& error)
    {
        lastSqlError_ = error;
        return Fail(UserWords(error));
    }
    void FailReadOnly() { Fail(QStringLiteral("발송 기록 파일이 읽기 전용이라 쓸 수 없습니다")); }

    bool Exec(const QString& sql)
    {
        QSqlQuery query(Db());
        if (!query.exec(sql))
            return Fail(query.lastError());
        return true;
    }

    std::optional<int> UserVersion()
    {
        QSqlQuery query(Db());
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return Fail(query.lastError()), std::nullopt;
        return query.value(0).toInt();
    }

    // An immediate transaction takes the write lock at once, so two copies
    // migrating or writing together wait for each other instead of failing
    // halfway.
    bool Transaction() { return Exec(QStringLiteral("BEGIN IMMEDIATE")); }
    bool Commit()
    {
        QSqlQuery query(Db());
        if (query.exec(QStringLiteral("COMMIT")))
            return true;
        return Rollback(query.lastError());
    }
    bool Rollback(const QSqlError& error)
    {
        QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
        return Fail(error);
    }

    // Journal, schema and the rows of processes that are gone; false when
    // the file cannot be written.
    bool SetUpForWriting(int version)
    {
        // A file the journal mode cannot be set on is one this process
        // cannot write.
        QSqlQuery mode(Db());
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !mode.next())
            return Fail(mode.lastError());
        if (mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return Fail(QSqlError(QString(), QStringLiteral("no write-ahead log"),
                                  QSqlError::StatementError, QString::number(kReadOnly)));
        mode.finish();
        if (!Exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
            return false;
        for (int target = version + 1; target <= kHistorySchemaVersion; ++target) {
            if (!Transaction())
                return false;
            // Another copy may have migrated since the version was read.
            const std::optional<int> now = UserVersion();
            if (!now)
                return Rollback(lastSqlError_);
            if (*now >= target) {
                if (!Commit())
                    return false;
                continue;
            }
            for (const char* const* sql = HistorySchemaStep(target); *sql; ++sql) {
                QSqlQuery query(Db());
                if (!query.exec(QLatin1String(*sql)))
                    return Rollback(query.lastError());
            }
            QSqlQuery setVersion(Db());
            if (!setVersion.exec(QStringLiteral("PRAGMA user_version = %1").arg(target)))
                return Rollback(setVersion.lastError());
            if (!Commit())
                return false;
        }
        // Marking is for readers that do not ask about processes; until it
        // succeeds (a copy holding the lock, a file this user may only read)
        // every read here asks.
        MarkAbandoned();
        return true;
    }

    // Rows left Sending by a process that ended read Unknown from now on.
    bool MarkAbandoned()
    {
        QSqlQuery sending(Db());
        sending.setForwardOnly(true);
        if (!sending.exec(QStringLiteral("SELECT id, pid, boot FROM sends WHERE state = 0")))
            return Fail(sending.lastError());
        QVariantList gone;
        while (sending.next()) {
            if (ReadState(0, sending.value(1).toLongLong(), sending.value(2).toString()) ==
                SendState::Unknown)
                gone.append(sending.value(0));
        }
        sending.finish();
        if (gone.isEmpty())
            return true;
        QSqlQuery mark(Db());
        mark.prepare(QStringLiteral("UPDATE sends SET state = 2 WHERE id = ? AND state = 0"));
        mark.addBindValue(gone);
        if (!mark.execBatch())
            return Fail(mark.lastError());
        return true;
    }

    static bool MayBeReadOnly(const QSqlError& error)
    {
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
        return ok && (code == kReadOnly || code == kCantOpen || code == kIoErr);
    }

    bool ReopenReadOnly(const QString& path)
    {
        QSqlDatabase db = Db();
        // Reading a write-ahead-logged file takes its index file beside it;
        // in a folder where that cannot be made either, the file is read as
        // it lies, without locks.
        const QString asItLies =
            QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
        const std::pair<QString, QString> ways[] = {
            {path, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000")},
            {asItLies, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI")}};
        bool opened = false;
        for (const auto& [name, options] : ways) {
            db.close();
            db.setDatabaseName(name);
            db.setConnectOptions(options);
            if (!db.open())
                continue;
            const std::optional<int> version = UserVersion();
            if (version && *version == kHistorySchemaVersion) {
                opened = true;
                break;
            }
        }
        if (!opened)
            return false;
        readOnly_ = true;
        qCWarning(lcFiles, "history: %s is read-only; showing it without recording",
                  qPrintable(path));
        return true;
    }

    SendState ReadState(int stored, int64_t pid, const QString& boot) const
    {
        const auto state = static_cast<SendState>(stored);
        if (state != SendState::Sending)
            return state;
        return boot == boot_ && ProcessAlive(pid) ? SendState::Sending : SendState::Unknown;
    }

    static QStringList FilterWords(const QString& filter)
    {
        return filter.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    static QString Where(const QStringList& words)
    {
        QString where;
        for (qsizetype i = 0; i < words.size(); ++i) {
            where += where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
            where += QStringLiteral("t.text LIKE ? ESCAPE '\\'");
        }
        return where;
    }

    static void BindWords(QSqlQuery& query, const QStringList& words)
    {
        for (const QString& word : words) {
            query.addBindValue(ContainsPattern(word));
        }
    }

    const QString connection_;
    const QString boot_ = ThisBoot();
    bool readOnly_ = false;
    QString error_;
    QSqlError lastSqlError_;
};

}  // namespace

const char* const* HistorySchemaStep(int version)
{
    switch (version) {
    case 1:
        return kSchemaV1;
    case 2:
        return kSchemaV2;
    }
    return nullptr;
}

std::unique_ptr<HistoryStore> OpenSqliteHistory(const QString& path, QString& error)
{
    static QAtomicInteger<quint64> opened;
    auto store = std::make_unique<SqliteHistory>(
        QStringLiteral("kemsa-history-%1").arg(opened.fetchAndAddRelaxed(1)));
    if (!store->Open(path)) {
        error = store->Error();
        return nullptr;
    }
    error.clear();
    return store;
}

}  // namespace kemsa
