// The code page 949 conversions against ICU's windows-949 converter (through
// Qt), which the program's tables were made from: every byte, every byte pair,
// every UTF-16 code unit, the surrogate cases, and random texts mixing them.
#include "core/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kemsa {
namespace {

QString IcuDecode(const std::string& bytes)
{
    QStringDecoder decoder("windows-949", QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

struct IcuEncoded {
    std::string bytes;
    bool failed;
};

IcuEncoded IcuEncode(const QString& text)
{
    QStringEncoder encoder("windows-949", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder(text);
    return {bytes.toStdString(), encoder.hasError()};
}

std::string Hex(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex(' ').toStdString();
}

// ICU leaves out a lead byte that ends the input; the program's decoder reads
// it as undecodable (U+FFFD), as ICU reads a lead byte followed by a byte that
// cannot be its second half. A line feed is never a second half, so ICU's
// answer for the bytes plus a line feed, without that line feed, is the answer.
void ExpectSameDecoding(const std::string& bytes)
{
    const QString expected = IcuDecode(bytes + '\n').chopped(1);
    const QString got = FromCp949(bytes);
    if (got != expected)
        ADD_FAILURE() << "bytes " << Hex(bytes) << ": got " << Hex(got.toUtf8().toStdString())
                      << ", ICU " << Hex(expected.toUtf8().toStdString());
}

TEST(Cp949, EveryByteAndEveryPairDecodesAsIcuDoes)
{
    for (int a = 0; a < 256; ++a) {
        ExpectSameDecoding(std::string(1, char(a)));
        for (int b = 0; b < 256; ++b) {
            ExpectSameDecoding({char(a), char(b)});
            // A byte read again after an undecodable lead meets what follows.
            if (a >= 0x81)
                ExpectSameDecoding({char(a), char(b), 'A'});
        }
    }
}

TEST(Cp949, ALeadByteAtTheEndDecodesAsReplacement)
{
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"\xb1", u"\uFFFD"},
        {"a\xb0\xa1\xb1", u"a\uAC00\uFFFD"},    // 가 then a lone lead
        {"\xb0\xa1\xb0\xa1", u"\uAC00\uAC00"},  // whole pairs lose nothing
        {"\x81", u"\uFFFD"},
        {"\xfe", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(FromCp949(c.bytes), QString::fromStdU16String(c.text));
        EXPECT_EQ(Cp949ToUtf8(c.bytes), QString::fromStdU16String(c.text).toStdString());
    }
}

TEST(Cp949, EveryCodeUnitEncodesAsIcuDoes)
{
    for (int u = 0; u < 0x10000; ++u) {
        const QString text = QString(QChar(char16_t(u)));
        const IcuEncoded expected = IcuEncode(text);
        const std::optional<std::string> got = ToCp949(text);
        if (got.has_value() == expected.failed || (got && *got != expected.bytes))
            ADD_FAILURE() << "U+" << std::hex << u << ": " << (got ? Hex(*got) : "(none)")
                          << ", ICU " << Hex(expected.bytes);
    }
}

TEST(Cp949, SurrogatesAndIgnorablesEncodeAsIcuDoes)
{
    const char16_t high = 0xD83D, low = 0xDE00;  // an emoji
    const std::u16string cases[] = {
        {u'x', high, low, u'y'}, {u'x', high},         {u'x', low, u'y'},
        {high, high, low, u'y'}, {u'a', 0x034F, u'b'}, {u'a', 0xDB40, 0xDC01, u'b'},  // tag
        {0xD834, 0xDD73, u'z'},  {high, u'\u00B7'},    {u'\u1160', u'\u3000'},
    };
    for (const std::u16string& c : cases) {
        const QString text = QString::fromStdU16String(c);
        const IcuEncoded expected = IcuEncode(text);
        const std::optional<std::string> got = ToCp949(text);
        EXPECT_EQ(got.has_value(), !expected.failed) << Hex(expected.bytes);
        if (got) {
            EXPECT_EQ(*got, expected.bytes);
        }
    }
}

TEST(Cp949, RandomTextsConvertAsIcuDoes)
{
    std::mt19937 random(949);
    std::uniform_int_distribution<int> byte(0, 255), length(1, 12);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(size_t(length(random)), '\0');
        for (char& b : bytes)
            b = char(byte(random));
        ExpectSameDecoding(bytes);
    }
    // Texts of Korean, Latin, symbols, unmappable and ignorable characters.
    const char32_t pool[] = {U'a',      U' ',          U'\u00B7',     U'\u20AC',
                             U'\uAC00', U'\uB620',     U'\u3000',     U'\uE000',
                             U'\uF8F7', U'\u0080',     U'\u034F',     U'\u4E00',
                             U'\u0E01', U'\U0001F600', U'\U000E0001', U'\uFFFD'};
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
    for (int i = 0; i < 20000; ++i) {
        std::u32string text(size_t(length(random)), U'a');
        for (char32_t& c : text)
            c = pool[pick(random)];
        const QString q = QString::fromUcs4(text.data(), qsizetype(text.size()));
        const IcuEncoded expected = IcuEncode(q);
        const std::optional<std::string> strict = ToCp949(q);
        EXPECT_EQ(strict.has_value(), !expected.failed);
        if (strict) {
            EXPECT_EQ(*strict, expected.bytes);
        }
        // The literal form puts the same bytes out, failure or not.
        EXPECT_EQ(Ks(q.toUtf8().toStdString()), expected.bytes);
    }
}

}  // namespace
}  // namespace kemsa
