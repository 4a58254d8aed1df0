// The history of sends at 100,000 sends of three recipients each: the
// window's first page, a search for a number and for a word of the message,
// each against the least query the same file can answer for it; and a send
// recorded in the history against the same send without one (the gateway
// simulator at KEMSA_BENCH_GATEWAY_PORT, the protocol's pauses set to 0).
#include "app/appcore.h"
#include "core/codepage.h"
#include "gateway/xroshot.h"
#include "history/historyentry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace kemsa {
namespace {

constexpr int kSends = 100000;

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString HistoryFile()
{
    return HistoryPath(Folder().path() + QLatin1Char('/'));
}

const QString kWords[] = {QStringLiteral("공지"), QStringLiteral("할인"), QStringLiteral("예약"),
                          QStringLiteral("안내"), QStringLiteral("확인"), QStringLiteral("모임"),
                          QStringLiteral("결제"), QStringLiteral("배송")};

// The history, made once per run: the store makes the file, the sends go in
// through one transaction of plain inserts (a send a minute, numbers unique
// per recipient, one message word in eight), and the store opens it again.
HistoryStore& Store()
{
    static std::unique_ptr<HistoryStore> store = [] {
        QString error;
        if (!OpenSqliteHistory(HistoryFile(), error)) {
            std::fprintf(stderr, "history: %s\n", qPrintable(error));
            std::exit(1);
        }
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(HistoryFile());
            db.open();
            db.transaction();
            QSqlQuery send(db), text(db), recipient(db);
            send.prepare(QStringLiteral(
                "INSERT INTO sends (id, time, route, origin, account, sender, callback, message,"
                " message_bytes, reserved, state, pid, boot, code, result)"
                " VALUES (?, ?, 'gateway', ?, 'bench', '0101112222', '0213334444', ?, ?, '',"
                " 1, 0, '', 1, 'Send ok')"));
            text.prepare(QStringLiteral("INSERT INTO send_text (id, text) VALUES (?, ?)"));
            recipient.prepare(QStringLiteral("INSERT INTO recipients (send_id, position, name,"
                                             " name_bytes, number) VALUES (?, ?, ?, ?, ?)"));
            const QString names[] = {QStringLiteral("김민준"), QStringLiteral("이서연"),
                                     QStringLiteral("박지호"), QStringLiteral("최수아")};
            const qint64 start = QDateTime::currentMSecsSinceEpoch() - 60000LL * kSends;
            for (int i = 0; i < kSends; ++i) {
                const QString message =
                    QStringLiteral("[%1] 회원님, 이번 주 일정을 알려 드립니다. %2")
                        .arg(kWords[i % 8])
                        .arg(i);
                const std::string bytes = ToCp949(message).value_or(std::string());
                send.addBindValue(i + 1);
                send.addBindValue(start + 60000LL * i);
                send.addBindValue(i % 2 ? QStringLiteral("window") : QStringLiteral("cli"));
                send.addBindValue(message);
                send.addBindValue(QByteArray::fromStdString(bytes));
                QString search = message;
                for (int r = 0; r < 3; ++r)
                    search += QLatin1Char('\n') + (r == 2 ? QString() : names[(i + r) % 4]) +
                              QStringLiteral("\n010%1").arg(i * 3 + r, 8, 10, QLatin1Char('0'));
                text.addBindValue(i + 1);
                text.addBindValue(search);
                if (!send.exec() || !text.exec()) {
                    std::fprintf(stderr, "filling the history failed\n");
                    std::exit(1);
                }
                for (int r = 0; r < 3; ++r) {
                    const QString name = r == 2 ? QString() : names[(i + r) % 4];
                    recipient.addBindValue(i + 1);
                    recipient.addBindValue(r);
                    recipient.addBindValue(name);
                    recipient.addBindValue(
                        QByteArray::fromStdString(ToCp949(name).value_or(std::string())));
                    recipient.addBindValue(
                        QStringLiteral("010%1").arg(i * 3 + r, 8, 10, QLatin1Char('0')));
                    recipient.exec();
                }
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        // The window's benchmark opens the same history: a copy, made while
        // no connection holds the file (all of it is in the main file then).
        if (const QByteArray copy = qgetenv("KEMSA_BENCH_HISTORY_COPY"); !copy.isEmpty())
            QFile::copy(HistoryFile(), QString::fromLocal8Bit(copy));
        std::unique_ptr<HistoryStore> s = OpenSqliteHistory(HistoryFile(), error);
        if (!s || s->RowCount({}) != kSends) {
            std::fprintf(stderr, "history: %s\n", qPrintable(error));
            std::exit(1);
        }
        return s;
    }();
    return *store;
}

void CheckRows(benchmark::State& state, const std::vector<HistoryRow>& rows, size_t least)
{
    if (rows.size() < least)
        state.SkipWithError("too few rows");
}

void BM_FirstPage(benchmark::State& state)
{
    HistoryStore& store = Store();
    for (auto _ : state) {
        std::vector<HistoryRow> rows = store.Rows({}, 0, 200);
        CheckRows(state, rows, 200);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);

// A number one recipient has: the whole history is searched.
void BM_SearchNumber(benchmark::State& state)
{
    HistoryStore& store = Store();
    for (auto _ : state) {
        std::vector<HistoryRow> rows = store.Rows(QStringLiteral("01000012345"), 0, 200);
        CheckRows(state, rows, 1);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_SearchNumber)->Unit(benchmark::kMillisecond);

// A word of one message in eight: a page of matches.
void BM_SearchWord(benchmark::State& state)
{
    HistoryStore& store = Store();
    for (auto _ : state) {
        std::vector<HistoryRow> rows = store.Rows(QStringLiteral("결제"), 0, 200);
        CheckRows(state, rows, 200);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_SearchWord)->Unit(benchmark::kMillisecond);

// The baselines: the same file through Qt SQL, the least each question takes.
void Baseline(benchmark::State& state, const QString& sql, const QVariantList& values)
{
    Store();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("b"));
        db.setDatabaseName(HistoryFile());
        db.open();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(sql);
        for (auto _ : state) {
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values[i]);
            int rows = 0;
            if (query.exec())
                while (query.next())
                    ++rows;
            if (!rows)
                state.SkipWithError("no rows");
            benchmark::DoNotOptimize(rows);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("b"));
}

void BM_BaselinePage(benchmark::State& state)
{
    Baseline(
        state,
        QStringLiteral("SELECT id, time, message FROM sends ORDER BY time DESC, id DESC LIMIT 200"),
        {});
}
BENCHMARK(BM_BaselinePage)->Unit(benchmark::kMillisecond);

void BM_BaselineScanNumbers(benchmark::State& state)
{
    Baseline(state, QStringLiteral("SELECT send_id FROM recipients WHERE number LIKE ?"),
             {QStringLiteral("%01000012345%")});
}
BENCHMARK(BM_BaselineScanNumbers)->Unit(benchmark::kMillisecond);

void BM_BaselineScanMessages(benchmark::State& state)
{
    Baseline(state, QStringLiteral("SELECT id FROM sends WHERE message LIKE ? LIMIT 200"),
             {QStringLiteral("%결제%")});
}
BENCHMARK(BM_BaselineScanMessages)->Unit(benchmark::kMillisecond);

// What a send adds to the history: its row and recipients, then its outcome.
void BM_RecordSend(benchmark::State& state)
{
    HistoryStore& store = Store();
    HistorySend send;
    send.route = "gateway";
    send.origin = "cli";
    send.account = "bench";
    send.sender = "0101112222";
    send.callback = "0213334444";
    send.message = Ks("[벤치] 회원님, 이번 주 일정을 알려 드립니다.");
    send.recipients = {{Ks("홍길동"), "01012345678"}, {Ks("김철수"), "01098765432"}};
    for (auto _ : state) {
        send.time = QDateTime::currentDateTime();
        const int64_t id = store.Begin(send);
        if (!id || !store.Complete(id, 1, "Send ok"))
            state.SkipWithError("not recorded");
    }
}
BENCHMARK(BM_RecordSend)->Unit(benchmark::kMillisecond);

// One send through AppCore against the simulator with the history (the
// 100,000 sends) and the same send by another AppCore in a folder where the
// history cannot be opened, in turns; each send timed alone, the medians and
// the median of the pairs' differences in the counters (milliseconds).
void BM_SendWithAndWithoutHistory(benchmark::State& state)
{
    const int port = qEnvironmentVariableIntValue("KEMSA_BENCH_GATEWAY_PORT");
    if (port <= 0) {
        state.SkipWithError("KEMSA_BENCH_GATEWAY_PORT is not set");
        return;
    }
    Store();
    QTemporaryDir noHistory;
    // A folder in the history's place: it cannot be opened as a file.
    QDir(noHistory.path()).mkpath(QStringLiteral("kemsa-history.db"));
    std::unique_ptr<AppCore> cores[2];
    for (int k = 0; k < 2; ++k) {
        cores[k] =
            std::make_unique<AppCore>(QCoreApplication::applicationFilePath(), std::string("bench"),
                                      nullptr, AppCore::StartWith::SettingsOnly);
        AppCore& core = *cores[k];
        core.AppDir =
            k == 0 ? Folder().path() + QLatin1Char('/') : noHistory.path() + QLatin1Char('/');
        core.GatewayAddress = "127.0.0.1";
        core.GatewayPortText = std::to_string(port);
        core.GatewayClient->SendPauseMs = 0;
    }
    const std::string message = Ks("[벤치] 회원님, 이번 주 일정을 알려 드립니다.");
    const std::string recipients = Ks("홍길동") + ":01012345678;" + Ks("김철수") + ":01098765432;";
    const auto send = [&](AppCore& core) {
        int32_t code = 0;
        std::string text;
        const auto start = std::chrono::steady_clock::now();
        core.SendSingleMessage({}, "bench", "pw", "0101112222", "0213334444", message, {},
                               recipients, code, text);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        if (code != 1)
            state.SkipWithError("the send failed");
        return took.count();
    };
    // The first send of each opens (or fails to open) its history.
    send(*cores[0]);
    send(*cores[1]);
    std::vector<double> with, without, added;
    for (auto _ : state) {
        with.push_back(send(*cores[0]));
        without.push_back(send(*cores[1]));
        added.push_back(with.back() - without.back());
    }
    if (!cores[0]->History() || cores[1]->History())
        state.SkipWithError("the history was not as the benchmark needs it");
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["with_ms"] = median(with);
    state.counters["without_ms"] = median(without);
    state.counters["added_ms"] = median(added);
}
BENCHMARK(BM_SendWithAndWithoutHistory)->Iterations(25)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kemsa

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
