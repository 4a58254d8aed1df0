// vCard contacts: any bytes read either to an error without rows or to rows
// that each have a name or a number, all of one line, in file order; the
// rows written out come back with the same names and numbers, in lines of at
// most 75 octets that never end inside a UTF-8 sequence.
//
// Input: the file's bytes.
#include "fuzzsupport.h"

#include "core/codepage.h"
#include "recipients/contactfiles.h"

#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// What a text becomes in a vCard value and back: one line, without the
// blanks around it.
QString AsRead(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return text.trimmed();
}

void CheckLines(const QByteArray& written)
{
    FUZZ_CHECK(written.isEmpty() || written.endsWith("\r\n"), "the last line has no CRLF");
    for (const QByteArray& line : written.split('\n')) {
        if (line.isEmpty())
            continue;
        FUZZ_CHECK(line.endsWith('\r'), "a line ends without CR: " + line.toStdString());
        FUZZ_CHECK(line.size() - 1 <= 75, "a line is longer than 75 octets: " + line.toStdString());
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        utf8(line);
        FUZZ_CHECK(!utf8.hasError(),
                   "a line cuts a UTF-8 sequence: " +
                       kemsa::fuzz::Hex(std::string(line.constData(), size_t(line.size()))));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const kemsa::ContactFile file = kemsa::ReadVCardContacts(bytes);
    if (!file.Ok()) {
        FUZZ_CHECK(file.rows.empty(), "rows with an error");
        return 0;
    }
    FUZZ_CHECK(file.format.startsWith(QLatin1String("vCard")), file.format.toStdString());

    std::vector<kemsa::ExportContact> contacts;
    std::vector<std::pair<QString, QString>> expected;
    int line = 0;
    for (const kemsa::ContactRow& row : file.rows) {
        FUZZ_CHECK(!row.name.isEmpty() || !row.numbers.isEmpty(), "a row with nothing");
        FUZZ_CHECK(row.line > line, "rows out of file order");
        line = row.line;
        FUZZ_CHECK(row.name == AsRead(row.name), "a name of more lines or blanks around it");
        for (const QString& number : row.numbers)
            FUZZ_CHECK(!number.isEmpty() && number == AsRead(number), number.toStdString());

        // A number written as a tel: URI would be read as the number it holds.
        QString first = row.numbers.value(0);
        if (first.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            first.clear();
        const kemsa::ExportContact contact{kemsa::ToCp949Replacing(row.name),
                                           kemsa::ToCp949Replacing(first)};
        const QString name = AsRead(kemsa::FromCp949(contact.name));
        const QString number = AsRead(kemsa::FromCp949(contact.number));
        contacts.push_back(contact);
        if (!name.isEmpty() || !number.isEmpty())
            expected.emplace_back(name, number);
    }

    if (contacts.empty())
        return 0;  // nothing to write: an empty file, which is no vCard file
    const QByteArray written = kemsa::WriteVCardContacts(contacts);
    CheckLines(written);
    const kemsa::ContactFile back = kemsa::ReadVCardContacts(written);
    FUZZ_CHECK(back.Ok(), back.error.toStdString() + " in " + written.toStdString());
    FUZZ_CHECK(back.rows.size() == expected.size(),
               std::to_string(back.rows.size()) + " rows from " + written.toStdString());
    for (size_t i = 0; i < expected.size(); ++i) {
        const kemsa::ContactRow& row = back.rows[i];
        FUZZ_CHECK(row.name == expected[i].first,
                   row.name.toStdString() + " for " + expected[i].first.toStdString());
        const QString& number = expected[i].second;
        FUZZ_CHECK(row.numbers == (number.isEmpty() ? QStringList() : QStringList{number}),
                   row.numbers.join(u'|').toStdString() + " for " + number.toStdString());
    }
    return 0;
}
