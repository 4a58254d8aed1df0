#include "core/codepage.h"

#include "core/cp949tables.h"

#include <QStringDecoder>

namespace kemsa {

// Converting with the windows-949 (Unified Hangul Code) tables generated at
// build time from ICU's mapping gives ICU's answer for every input without
// opening ICU's converter, whose tables cost more than a megabyte and a
// millisecond at the first Korean text.
using namespace cp949;

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool IsAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool IsLeftOut(char32_t c)
{
    for (unsigned i = 0; i + 1 < kDroppedSupplementaryCount; i += 2) {
        if (c >= kDroppedSupplementary[i] && c <= kDroppedSupplementary[i + 1])
            return true;
    }
    return false;
}

// Unicode -> CP949. A character without a CP949 form (a surrogate pair counts
// as one) becomes '?' and sets `failed`; default-ignorable characters without
// one, and a high surrogate at the very end, are left out and also set it.
std::string Encode(const QString& text, bool& failed)
{
    failed = false;
    std::string out;
    out.reserve(static_cast<size_t>(text.size()) * 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out += static_cast<char>(u);
            continue;
        }
        if (QChar::isSurrogate(u)) {
            failed = true;
            if (QChar::isHighSurrogate(u)) {
                if (i + 1 == n)
                    break;
                const char16_t low = text[i + 1].unicode();
                if (QChar::isLowSurrogate(low)) {
                    ++i;
                    if (IsLeftOut(QChar::surrogateToUcs4(u, low)))
                        continue;
                }
            }
            out += '?';
            continue;
        }
        const uint16_t code = kEncode[u];
        if (code == kLeftOut) {
            failed = true;
        } else if (code == kNoForm) {
            failed = true;
            out += '?';
        } else if (code < 0x100) {
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        }
    }
    return out;
}

}  // namespace

// ASCII is the same in both encodings and is taken directly.
QString FromCp949(std::string_view bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += QChar(char16_t(b));
            ++i;
        } else if (const uint16_t single = kSingle[b]) {
            out += QChar(char16_t(single));
            ++i;
        } else if (i + 1 == n) {
            // A lead byte at the very end has nothing to pair with: undecodable,
            // like a lead followed by a byte that cannot be its second half.
            out += QChar(kReplacement);
            ++i;
        } else {
            const uint16_t pair =
                kPairs[(b - kFirstLead) * 256 + static_cast<unsigned char>(bytes[i + 1])];
            if (pair == kReadAgain) {
                // No trail byte: the lead is undecodable, the next byte is read again.
                out += QChar(kReplacement);
                ++i;
            } else {
                out += QChar(char16_t(pair));
                i += 2;
            }
        }
    }
    return out;
}

std::optional<std::string> ToCp949(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1().toStdString();
    bool failed = false;
    std::string bytes = Encode(text, failed);
    if (failed)
        return std::nullopt;
    return bytes;
}

std::string ToCp949Replacing(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1().toStdString();
    bool failed = false;
    return Encode(text, failed);
}

std::optional<std::string> Utf8ToCp949(std::string_view utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError())
        return std::nullopt;
    return ToCp949(text);
}

std::string Cp949ToUtf8(std::string_view bytes)
{
    return FromCp949(bytes).toUtf8().toStdString();
}

std::string Ks(std::string_view utf8Literal)
{
    if (IsAscii(utf8Literal))
        return std::string(utf8Literal);
    bool failed = false;
    return Encode(QString::fromUtf8(utf8Literal.data(), static_cast<qsizetype>(utf8Literal.size())),
                  failed);
}

}  // namespace kemsa
