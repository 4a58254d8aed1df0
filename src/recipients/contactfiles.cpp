// Which reader a contacts file goes to. A file picked by mistake (a picture,
// a document) is refused here, before a reader makes contacts of its bytes.
#include "recipients/contactfiles.h"

#include <QStringDecoder>

#include <algorithm>

namespace kemsa {

namespace {

bool HasUtf16Bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

// The text of a file with a UTF-16 byte-order mark, at most `limit` characters.
QString Utf16Text(const QByteArray& bytes, qsizetype limit)
{
    QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                        : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless);
    const QByteArrayView body = QByteArrayView(bytes).sliced(2);
    return decoder(body.first(std::min(body.size(), limit * 2) & ~qsizetype(1)));
}

// The start of the file as text, enough to find its first line that is not
// blank. Only ASCII is looked at, so any single-byte reading of the other
// encodings serves.
QString Head(const QByteArray& bytes)
{
    constexpr qsizetype kHead = 4096;
    if (HasUtf16Bom(bytes))
        return Utf16Text(bytes, kHead);
    QByteArrayView head = QByteArrayView(bytes).first(std::min(bytes.size(), kHead));
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    return QString::fromLatin1(head);
}

bool IsBlankText(const QByteArray& bytes)
{
    if (HasUtf16Bom(bytes))
        return Utf16Text(bytes, bytes.size()).trimmed().isEmpty();
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    return body.trimmed().isEmpty();
}

// NUL bytes never occur in text of a byte encoding; other control bytes
// occur now and then (a form feed, the old end-of-file mark), but not in
// quantity.
bool IsBinary(const QByteArray& bytes)
{
    if (HasUtf16Bom(bytes))
        return false;
    qsizetype controls = 0;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0)
            return true;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            ++controls;
    }
    return controls * 20 > bytes.size();
}

bool StartsAsVCard(const QByteArray& bytes)
{
    // Old Mac files end their lines with CR alone.
    const QString head = Head(bytes).replace(u'\r', u'\n');
    for (QStringView line : QStringView(head).tokenize(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        return line.compare(u"BEGIN:VCARD", Qt::CaseInsensitive) == 0;
    }
    return false;
}

}  // namespace

ContactFile ReadContactFile(const QByteArray& bytes)
{
    ContactFile file;
    if (IsBlankText(bytes)) {
        file.error = QStringLiteral("파일이 비어 있습니다.");
        return file;
    }
    if (IsBinary(bytes)) {
        file.error = QStringLiteral("연락처 파일이 아닙니다. CSV나 vCard 파일을 고르십시오.");
        return file;
    }
    return StartsAsVCard(bytes) ? ReadVCardContacts(bytes) : ReadCsvContacts(bytes);
}

}  // namespace kemsa
