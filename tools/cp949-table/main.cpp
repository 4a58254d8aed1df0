// cp949-table: writes the code page 949 conversion tables the program uses
// (a C++ source file) from the windows-949 mapping of the ICU library that Qt
// is built with. The program then converts with these tables and never opens
// ICU's converter, whose tables cost more than a megabyte of memory and time
// at every start that shows or sends Korean text.
//
//   cp949-table OUTPUT.cpp
//
// It takes every byte, every pair after a lead byte and every UTF-16 code unit
// through ICU and checks that each answer has one of the shapes the program's
// converter knows; anything else stops the build.
#include "core/cp949tables.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr char kCodec[] = "windows-949";
using kemsa::cp949::kFirstLead;
using kemsa::cp949::kLeadCount;

QString Decode(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodec, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

QByteArray Bytes(std::initializer_list<char> bytes)
{
    return QByteArray(bytes.begin(), qsizetype(bytes.size()));
}

bool Fail(const std::string& what)
{
    std::fprintf(stderr, "cp949-table: %s\n", what.c_str());
    return false;
}

std::string Hex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Single bytes: 0 marks a lead byte (alone at the end of a text it is dropped).
bool SingleBytes(std::vector<unsigned>& single)
{
    single.assign(256, 0);
    for (int b = 0; b < 256; ++b) {
        const QString text = Decode(QByteArray(1, char(b)));
        const bool lead = unsigned(b) >= kFirstLead && unsigned(b) < kFirstLead + kLeadCount;
        if (lead != text.isEmpty() || (!lead && text.size() != 1))
            return Fail("unexpected single byte " + Hex(b));
        if (!lead)
            single[b] = text[0].unicode();
    }
    return true;
}

// Pairs: the character; 0xFFFD for a pair taken whole as undecodable; 0 for
// a lead byte whose next byte is no trail byte (U+FFFD for the lead, then the
// next byte is read again). Each pair is probed with a blank after it, so a
// second byte that is read again shows even when it is itself a lead byte.
bool Pairs(std::vector<unsigned>& pairs)
{
    pairs.assign(kLeadCount * 256, 0);
    for (unsigned lead = kFirstLead; lead < kFirstLead + kLeadCount; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const QString text = Decode(Bytes({char(lead), char(trail), ' '}));
            unsigned& entry = pairs[(lead - kFirstLead) * 256 + trail];
            if (text.size() == 2 && text[1] == QLatin1Char(' ') && text[0].unicode() != 0) {
                entry = text[0].unicode();  // a character, or U+FFFD for the whole pair
                continue;
            }
            if (text != QChar(0xFFFD) + Decode(Bytes({char(trail), ' '})))
                return Fail("unexpected pair " + Hex(lead) + " " + Hex(trail));
            entry = kemsa::cp949::kReadAgain;
        }
    }
    return true;
}

// UTF-16 code units (no surrogates): 0 has no CP949 form ('?'); 0xFFFF has
// none and is left out (ICU drops the default-ignorable characters); below
// 0x100 one byte; otherwise lead * 256 + trail.
bool CodeUnits(std::vector<unsigned>& encode)
{
    encode.assign(65536, 0);
    for (int u = 0; u < 65536; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        QStringEncoder encoder(kCodec, QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder(QString(QChar(char16_t(u))));
        if (encoder.hasError()) {
            if (bytes.isEmpty())
                encode[u] = kemsa::cp949::kLeftOut;
            else if (bytes != "?")
                return Fail("unexpected replacement for U+" + Hex(u));
            continue;
        }
        if (bytes.size() == 1 && (u == 0 || bytes[0] != 0))
            encode[u] = static_cast<unsigned char>(bytes[0]);
        else if (bytes.size() == 2 && static_cast<unsigned char>(bytes[0]) >= kFirstLead)
            encode[u] =
                static_cast<unsigned char>(bytes[0]) * 256u + static_cast<unsigned char>(bytes[1]);
        else
            return Fail("unexpected form of U+" + Hex(u));
    }
    return true;
}

// Characters beyond the 16-bit range have no CP949 form: '?', except the
// default-ignorable ones, which ICU leaves out. Those come as ranges
// (first, last).
bool Supplementary(std::vector<unsigned>& dropped)
{
    dropped.clear();
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        QStringEncoder encoder(kCodec, QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder(QString::fromUcs4(&c, 1));
        if (!encoder.hasError() || (!bytes.isEmpty() && bytes != "?"))
            return Fail("unexpected form of U+" + Hex(int(c)));
        if (!bytes.isEmpty())
            continue;
        if (!dropped.empty() && dropped.back() == c - 1)
            dropped.back() = c;
        else
            dropped.insert(dropped.end(), {unsigned(c), unsigned(c)});
    }
    return true;
}

void Table(std::string& out, const char* name, const std::vector<unsigned>& values)
{
    out += "extern const uint16_t " + std::string(name) + "[" + std::to_string(values.size()) +
           "] = {";
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i % 16 == 0) ? "\n" : " ";
        out += std::to_string(values[i]) + ",";
    }
    out += "\n};\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: cp949-table OUTPUT.cpp\n", stderr);
        return 2;
    }
    std::vector<unsigned> single, pairs, encode, dropped;
    if (!SingleBytes(single) || !Pairs(pairs) || !CodeUnits(encode) || !Supplementary(dropped))
        return 1;
    std::string out =
        "// Generated by tools/cp949-table from ICU's windows-949 mapping; do not edit.\n"
        "#include \"core/cp949tables.h\"\n\nnamespace kemsa::cp949 {\n";
    Table(out, "kSingle", single);
    Table(out, "kPairs", pairs);
    Table(out, "kEncode", encode);
    out += "extern const uint32_t kDroppedSupplementary[] = {";
    for (unsigned c : dropped)
        out += std::to_string(c) + ",";
    out +=
        "};\nextern const unsigned kDroppedSupplementaryCount = " + std::to_string(dropped.size()) +
        ";\n";
    out += "}  // namespace kemsa::cp949\n";
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(out.data(), qint64(out.size())) != qint64(out.size()))
        return Fail("cannot write " + std::string(argv[1])) ? 0 : 1;
    return 0;
}
