// Loading and saving the address book's list files: the whole-document path
// the program uses, and, as the baseline, the same keys read and written one
// by one through the single-key profile routines (each of which re-reads and
// rewrites the whole file).
#include "core/codepage.h"
#include "core/myutill.h"
#include "recipients/listfiles.h"
#include "recipients/record.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace kemsa {
namespace {

// One folder for the whole run, kept in a static. A file that one benchmark makes for a size is
// found and reused by the others, and the folder is removed with the static at exit.
QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString PathOf(const char* name)
{
    return Folder().filePath(QString::fromLatin1(name));
}

// Builds entries 1 to n. For a member list all are persons, marked by i % 2, so the odd entries
// are ticked. For a main list every tenth entry is a group whose info is a .kul file name, and
// none is marked. With n = 20, entries 10 and 20 are groups.
RecipientList MakeList(int n, bool members)
{
    const std::string name = Ks("홍길동");
    RecipientList list;
    for (int i = 1; i <= n; ++i) {
        const bool group = !members && i % 10 == 0;
        list.Add(RecipientRecord::Make(name + std::to_string(i), group ? kKindGroup : kKindPerson,
                                       group ? Ks("친구들") + std::to_string(i) + ".kul"
                                             : "010-1234-" + std::to_string(i),
                                       members ? static_cast<uint8_t>(i % 2) : 0));
    }
    return list;
}

// The list is 1-based, so marks[i - 1] holds entry i's mark, which is the index SaveKeyByKey reads
// back.
std::vector<bool> Marks(const RecipientList& list)
{
    std::vector<bool> marks;
    for (int i = 1; i <= list.Count(); ++i)
        marks.push_back(list.Get(i)->chk == 1);
    return marks;
}

// The main list file of n entries, written once per size.
QString MainListFile(int n)
{
    const QString path = Folder().filePath(QStringLiteral("main%1.kms").arg(n));
    // Written only when absent, so the first benchmark to need a size pays for it, outside any
    // timed loop.
    if (!QFile::exists(path))
        SaveMainList(MakeList(n, false), path);
    return path;
}

QString UserListPath(int n)
{
    const QString path = Folder().filePath(QStringLiteral("members%1.kul").arg(n));
    if (!QFile::exists(path)) {
        // The file object is given the folder with a trailing slash and then opened with the full
        // path.
        UserListFile file(Folder().path() + QLatin1Char('/'));
        file.Open(path.toStdString());
        const RecipientList list = MakeList(n, true);
        file.Save(list, Marks(list));
    }
    return path;
}

void BM_LoadMainList(benchmark::State& state)
{
    const QString path = MainListFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh list on each iteration, so a load never adds to the entries of the one before.
        RecipientList list;
        benchmark::DoNotOptimize(LoadMainList(list, path));
    }
}

// The loader's reads, one key per call: the count, then name, att, info (and
// chk for a user list) of every entry.
int LoadKeyByKey(const QString& path, const char* countKey, bool withMark)
{
    RecipientList list;
    const int n = SafeStrToInt(TrimBytes(ReadIniValue(path, "info", countKey, "")));
    // Entries are read by their 1-based section names i1 to in, each lookup reading the file
    // again.
    for (int i = 1; i <= n; ++i) {
        const std::string section = "i" + std::to_string(i);
        const std::string name = TrimBytes(ReadIniValue(path, section, "name", ""));
        const std::string att = TrimBytes(ReadIniValue(path, section, "att", ""));
        // An entry lacking name or att is skipped before its chk and info are read, so it costs
        // two reads instead of four.
        if (name.empty() || att.empty())
            continue;
        // A missing chk reads as "1", so an entry without one counts as ticked.
        const uint8_t chk = withMark ? static_cast<uint8_t>(SafeStrToInt(
                                           TrimBytes(ReadIniValue(path, section, "chk", "1"))))
                                     : 0;
        list.Add(RecipientRecord::Make(name, SafeStrToInt(att),
                                       TrimBytes(ReadIniValue(path, section, "info", "")), chk));
    }
    // The count is returned so that the reads have a result the benchmark keeps.
    return list.Count();
}

void BM_LoadMainListKeyByKey(benchmark::State& state)
{
    const QString path = MainListFile(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadKeyByKey(path, "listcount", false));
}

void BM_SaveMainList(benchmark::State& state)
{
    const RecipientList list = MakeList(static_cast<int>(state.range(0)), false);
    const QString path = PathOf("save.kms");
    for (auto _ : state) {
        // The old file is removed with the clock paused, so each timed save writes a new file.
        state.PauseTiming();
        QFile::remove(path);  // a save that changes nothing writes nothing
        state.ResumeTiming();
        benchmark::DoNotOptimize(SaveMainList(list, path));
    }
}

// The saver's writes, one key per call, into a fresh file: the count, then
// name, att, info (and chk, when marks are given) of every entry.
void SaveKeyByKey(benchmark::State& state, const RecipientList& list, const QString& path,
                  const char* countKey, const std::vector<bool>* marks)
{
    for (auto _ : state) {
        // Each timed iteration starts from no file at all, so every key is written fresh.
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
        // The count goes in first, and then one section per entry. At 1,000 entries that is 3,001
        // calls, or 4,001 with marks, each rewriting the whole file.
        WriteIniValue(path, "info", countKey, std::to_string(list.Count()));
        for (int i = 1; i <= list.Count(); ++i) {
            const RecipientRecord& r = *list.Get(i);
            const std::string section = "i" + std::to_string(i);
            WriteIniValue(path, section, "name", r.Name());
            WriteIniValue(path, section, "att", std::to_string(r.att));
            WriteIniValue(path, section, "info", r.Info());
            // Marks are given only for a user list, and entry i reads marks[i - 1].
            if (marks)
                WriteIniValue(path, section, "chk",
                              (*marks)[static_cast<size_t>(i - 1)] ? "1" : "0");
        }
    }
}

void BM_SaveMainListKeyByKey(benchmark::State& state)
{
    const RecipientList list = MakeList(static_cast<int>(state.range(0)), false);
    SaveKeyByKey(state, list, PathOf("save-keys.kms"), "listcount", nullptr);
}

void BM_LoadUserList(benchmark::State& state)
{
    const QString path = UserListPath(static_cast<int>(state.range(0)));
    const QString exeDir = Folder().path() + QLatin1Char('/');
    for (auto _ : state) {
        UserListFile file(exeDir);
        file.Open(path.toStdString());
        RecipientList list;
        file.Load(list);
        benchmark::DoNotOptimize(list.Count());
    }
}

void BM_LoadUserListKeyByKey(benchmark::State& state)
{
    const QString path = UserListPath(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadKeyByKey(path, "count", true));
}

void BM_SaveUserList(benchmark::State& state)
{
    const RecipientList list = MakeList(static_cast<int>(state.range(0)), true);
    const std::vector<bool> marks = Marks(list);
    const QString path = PathOf("save.kul");
    const QString exeDir = Folder().path() + QLatin1Char('/');
    for (auto _ : state) {
        state.PauseTiming();
        // The file is removed and the object opened while paused, so only Save is timed.
        QFile::remove(path);
        UserListFile file(exeDir);
        file.Open(path.toStdString());
        state.ResumeTiming();
        benchmark::DoNotOptimize(file.Save(list, marks));
    }
}

void BM_SaveUserListKeyByKey(benchmark::State& state)
{
    const RecipientList list = MakeList(static_cast<int>(state.range(0)), true);
    const std::vector<bool> marks = Marks(list);
    SaveKeyByKey(state, list, PathOf("save-keys.kul"), "count", &marks);
}

// The whole-document path at the target size and at the baseline's size; the
// key-by-key baseline is quadratic, so it runs at the smaller size, once.
constexpr int kTargetSize = 10000;
// The key-by-key baselines run only at this size. The whole-document benchmarks also run at it, so
// the two can be compared directly.
constexpr int kBaselineSize = 1000;

BENCHMARK(BM_LoadMainList)->Arg(kBaselineSize)->Arg(kTargetSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMainList)->Arg(kBaselineSize)->Arg(kTargetSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUserList)->Arg(kBaselineSize)->Arg(kTargetSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUserList)->Arg(kBaselineSize)->Arg(kTargetSize)->Unit(benchmark::kMillisecond);
// One iteration only: a quadratic baseline at 1,000 entries is already slow enough to time once.
BENCHMARK(BM_LoadMainListKeyByKey)
    ->Arg(kBaselineSize)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMainListKeyByKey)
    ->Arg(kBaselineSize)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUserListKeyByKey)
    ->Arg(kBaselineSize)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUserListKeyByKey)
    ->Arg(kBaselineSize)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kemsa

int main(int argc, char** argv)
{
    // The Qt application is created before any benchmark runs and lives until all are done.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
