// Reading a contacts CSV of 10,000 rows as the programs that write such files
// save it (Korean Excel's code page 949 CSV, a UTF-8 address-book export with
// every cell quoted, Excel's UTF-16 "Unicode text"), and writing the export.
#include "core/codepage.h"
#include "recipients/contactfiles.h"

#include <QStringEncoder>

#include <benchmark/benchmark.h>

#include <string>

namespace kemsa {
namespace {

// Data rows per table. Read marks an iteration as failed unless the reader returns exactly this
// many, so the header line that Table writes first must not be counted among them.
constexpr int kRows = 10000;

// Builds the whole file as text: a header line, then kRows lines, each ended by CRLF. For example,
// row 9000 gives 홍길동9000, 010-1000-3000 (9000 % 9000 is 0 and 9000 % 7000 is 2000), and the memo.
// Only the quoted form has a separator inside a cell, in its memo.
QString Table(QChar separator, bool quoted)
{
    const auto line = [&](const QStringList& cells) {
        QString out;
        for (const QString& cell : cells) {
            if (!out.isEmpty())
                out += separator;
            // When quoted is set, every cell is wrapped, the header included. No cell holds a
            // double quote, so nothing needs doubling.
            out += quoted ? u'"' + cell + u'"' : cell;
        }
        return out + QStringLiteral("\r\n");
    };
    QString text = line({QStringLiteral("이름"), QStringLiteral("휴대폰"), QStringLiteral("메모")});
    for (int i = 0; i < kRows; ++i) {
        text += line({QStringLiteral("홍길동%1").arg(i),
                      QStringLiteral("010-%1-%2").arg(1000 + i % 9000).arg(1000 + i % 7000),
                      quoted ? QStringLiteral("회사, 2층") : QStringLiteral("친구")});
    }
    return text;
}

void Read(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        const ContactFile file = ReadContactFile(bytes);
        // Checked on every iteration, so a reader that drops or adds rows reports an error instead
        // of a time.
        if (file.rows.size() != size_t(kRows))
            state.SkipWithError("not every row read");
        benchmark::DoNotOptimize(file);
    }
    // Reports rows per second as well as time per read.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadCsvCp949(benchmark::State& state)
{
    // The code page 949 file as Korean Excel saves it: commas, no quoting and no byte-order mark.
    Read(state, QByteArray::fromStdString(ToCp949Replacing(Table(u',', false))));
}

void BM_ReadCsvUtf8Quoted(benchmark::State& state)
{
    // The UTF-8 byte-order mark, then every cell quoted and the memo holding a comma.
    Read(state, "\xEF\xBB\xBF" + Table(u',', true).toUtf8());
}

// The floor: the same file only decoded, as any reader of it must.
void BM_DecodeUtf8Quoted(benchmark::State& state)
{
    const QByteArray bytes = "\xEF\xBB\xBF" + Table(u',', true).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(bytes));
}

void BM_ReadCsvUtf16Tabs(benchmark::State& state)
{
    // UTF-16 little-endian with its byte-order mark written first, and cells separated by tabs.
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    Read(state, encoder(Table(u'\t', false)));
}

void BM_WriteCsv(benchmark::State& state)
{
    // The contacts are built before the loop, so only WriteCsvContacts is timed. For i = 0 the
    // number is 01012341000.
    std::vector<ExportContact> contacts;
    for (int i = 0; i < kRows; ++i)
        contacts.push_back(
            {Ks("홍길동") + std::to_string(i), "0101234" + std::to_string(1000 + i % 9000)});
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteCsvContacts(contacts));
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_ReadCsvCp949)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCsvUtf8Quoted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf8Quoted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCsvUtf16Tabs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kemsa

BENCHMARK_MAIN();
