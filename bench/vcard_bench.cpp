// Reading and writing vCard contacts files of 10,000 cards: as an Android
// phone exports them (2.1, quoted-printable UTF-8 names, every tenth with a
// photo) and as an iPhone does (3.0, grouped TEL lines, folded notes).
#include "core/codepage.h"
#include "recipients/contactfiles.h"

#include <QByteArray>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kemsa {
namespace {

// Every read benchmark expects exactly this many rows back, one per card.
constexpr int kCards = 10000;

// Encodes every byte as =XX, including plain ASCII, so the reader must decode the whole field; for
// example, the byte '7' (0x37) gives high nibble 3 and low nibble 7, which becomes "=37".
std::string QuotedPrintable(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += '=';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// A header line followed by 60 folded continuation lines, each starting with two spaces. The
// closing empty line ends the property, giving the reader a large value to skip over.
std::string Photo()
{
    std::string photo = "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n";
    for (int i = 0; i < 60; ++i)
        photo += "  ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ABCDEFGH\r\n";
    return photo + "\r\n";
}

QByteArray AndroidFile()
{
    const std::string photo = Photo();
    std::string file;
    // With i % 10 == 0, cards 0, 10, … 9990 carry the photo, which is 1000 photos in all.
    for (int i = 0; i < kCards; ++i) {
        const std::string n = std::to_string(i);
        file += "BEGIN:VCARD\r\nVERSION:2.1\r\n";
        // The family name and the given name (with the card's number) are encoded separately, so
        // each N line has two quoted-printable parts.
        file += "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + QuotedPrintable("홍") + ";" +
                QuotedPrintable("길동" + n) + ";;;\r\n";
        file +=
            "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + QuotedPrintable("홍길동" + n) + "\r\n";
        file += "TEL;HOME:02-555-" + n + "\r\nTEL;CELL;PREF:010-1234-" + n + "\r\n";
        if (i % 10 == 0)
            file += photo;
        file += "END:VCARD\r\n";
    }
    return QByteArray::fromStdString(file);
}

QByteArray IphoneFile()
{
    std::string file;
    for (int i = 0; i < kCards; ++i) {
        const std::string n = std::to_string(i);
        file += "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.1//EN\r\n";
        // Grouping puts item1.TEL and its item1.X-ABLabel under one prefix. The NOTE's second line
        // starts with a space, so the reader has to unfold it, joining "메" and "모" back into one
        // word.
        file += "N:박;지성" + n + ";;;\r\nFN:박지성" + n + "\r\nORG:가나다 주식회사;\r\n";
        file += "TEL;type=HOME;type=VOICE:02-555-" + n + "\r\n";
        file += "item1.TEL;type=CELL;type=VOICE;type=pref:010-2222-" + n + "\r\n";
        file += "item1.X-ABLabel:_$!<Mobile>!$_\r\n";
        file += "NOTE:회의 메모 회의 메모 회의 메모 회의 메모 회의 메\r\n 모 회의 메모\r\n";
        file += "END:VCARD\r\n";
    }
    return QByteArray::fromStdString(file);
}

void Read(benchmark::State& state, const QByteArray& file)
{
    // The file is built before this loop, so only parsing is timed. A wrong row count marks the
    // run as an error rather than stopping it.
    for (auto _ : state) {
        const ContactFile contacts = ReadVCardContacts(file);
        if (contacts.rows.size() != kCards)
            state.SkipWithError("wrong number of contacts");
        benchmark::DoNotOptimize(contacts.rows.data());
    }
    // Size of the input in megabytes, for working out throughput.
    state.counters["MB"] = double(file.size()) / 1e6;
}

// The baseline: the file decoded once as UTF-8 text, which costs about what
// any reader that looks at every byte costs.
void Decode(benchmark::State& state, const QByteArray& file)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(file).size());
}

void BM_DecodeAndroid(benchmark::State& state)
{
    Decode(state, AndroidFile());
}

void BM_DecodeIphone(benchmark::State& state)
{
    Decode(state, IphoneFile());
}

void BM_ReadAndroid(benchmark::State& state)
{
    Read(state, AndroidFile());
}

void BM_ReadIphone(benchmark::State& state)
{
    Read(state, IphoneFile());
}

void BM_Write(benchmark::State& state)
{
    // The 10,000 contacts are built outside the timed loop, so only WriteVCardContacts is
    // measured.
    std::vector<ExportContact> contacts;
    for (int i = 0; i < kCards; ++i)
        contacts.push_back({Ks("홍길동") + std::to_string(i), "010-1234-" + std::to_string(i)});
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteVCardContacts(contacts).size());
}

// Times are reported in milliseconds, which suits whole 10,000-card files.
BENCHMARK(BM_DecodeAndroid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIphone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndroid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIphone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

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
