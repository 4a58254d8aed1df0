#include "core/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kemsa {
namespace {
// ICU's "windows-949" is the Unified Hangul Code table Windows uses; its
// "CP949" and "EUC-KR" lack the 8,822 extended syllables (똠 = 8C 63).
constexpr char kCodec[] = "windows-949";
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
}  // namespace

// ASCII is the same in both encodings; taking it directly spares loading the
// converter's tables for the many texts (host names, numbers, settings) that
// need nothing more.
QString FromCp949(std::string_view bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder decoder(kCodec, QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::optional<std::string> ToCp949(const QString& text)
{
    if (IsAscii(text))
        return text.toLatin1().toStdString();
    QStringEncoder encoder(kCodec, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes.toStdString();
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
    QStringEncoder encoder(kCodec, QStringConverter::Flag::Stateless);
    return QByteArray(encoder(QString::fromUtf8(utf8Literal.data(),
                                                static_cast<qsizetype>(utf8Literal.size()))))
        .toStdString();
}

}  // namespace kemsa
