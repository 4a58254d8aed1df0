// Importing a 10,000-row CSV into a new group as the import does it: read
// and split the file, check every row, write the group's file. The baseline
// is the part no import can do without: saving the same 10,000 members to a
// user-list file.
#include "core/codepage.h"
#include "recipients/contactfiles.h"
#include "recipients/contactimport.h"
#include "recipients/grouplist.h"
#include "recipients/listfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace kemsa {
namespace {

constexpr int kRows = 10000;

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString ExeDir()
{
    return Folder().path() + QLatin1Char('/');
}

// A Korean Excel CSV (code page 949): a header, names, numbers written with
// dashes, one in fifty repeated, some with a quoted memo holding a comma.
const QByteArray& Csv()
{
    static const QByteArray csv = [] {
        std::string text = Ks("이름,휴대폰,메모") + "\r\n";
        const std::string name = Ks("홍길동");
        for (int i = 0; i < kRows; ++i) {
            const int n = i % 50 == 49 ? i - 1 : i;
            char number[32];
            std::snprintf(number, sizeof number, "010-%04d-%04d", 1000 + n / 10000, n % 10000);
            text += name + std::to_string(i) + "," + number + ",";
            text += i % 3 == 0 ? "\"" + Ks("거래처, 서울") + "\"" : Ks("친구");
            text += "\r\n";
        }
        return QByteArray::fromStdString(text);
    }();
    return csv;
}

void RemoveGroupFiles()
{
    QDir dir(Folder().path());
    for (const QString& name : dir.entryList({QStringLiteral("*.kul")}, QDir::Files))
        dir.remove(name);
}

void BM_ImportCsvIntoNewGroup(benchmark::State& state)
{
    RemoveGroupFiles();
    size_t stored = 0;
    for (auto _ : state) {
        const ContactFile file = ReadContactFile(Csv());
        ContactImport import;
        import.SetRows(file.rows);
        const std::vector<RecipientRecord> records = import.Records(true);
        const QString name = NewGroupFileName(ExeDir(), QStringLiteral("imported"));
        GroupList group(ExeDir());
        group.OpenGroup(0, RecipientRecord::Make("imported", kKindGroup, name.toStdString()));
        QString error;
        if (!AddToGroup(group, records, error))
            state.SkipWithError(qPrintable(error));
        stored = records.size();
    }
    state.counters["rows"] = kRows;
    state.counters["stored"] = static_cast<double>(stored);
    RemoveGroupFiles();
}

void BM_SaveSameMembers(benchmark::State& state)
{
    RemoveGroupFiles();
    ContactImport import;
    import.SetRows(ReadContactFile(Csv()).rows);
    RecipientList members;
    for (const RecipientRecord& r : import.Records(true))
        members.Add(r);
    const std::vector<bool> marks(static_cast<size_t>(members.Count()), true);
    int n = 0;
    for (auto _ : state) {
        UserListFile file(ExeDir());
        file.Open("saved" + std::to_string(++n) + ".kul");
        if (!file.Save(members, marks))
            state.SkipWithError(qPrintable(file.Error()));
    }
    RemoveGroupFiles();
}

BENCHMARK(BM_ImportCsvIntoNewGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSameMembers)->Unit(benchmark::kMillisecond);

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
