// Contacts files: any bytes read either to an error and no rows or to rows
// that each hold a name or a number, in file order; and any entries written
// as CSV read back to the same names and numbers.
//
// Input: the bytes of a file; the same bytes split at NUL bytes are also the
// names and numbers of entries to export (name, number, name, ...), a
// number's bytes taken as digits.
#include "fuzzsupport.h"

#include "core/codepage.h"
#include "recipients/contactfiles.h"
#include "recipients/phonenumber.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using kemsa::fuzz::Hex;

namespace {

void CheckRead(std::string_view bytes)
{
    const QByteArray file(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const kemsa::ContactFile read = kemsa::ReadContactFile(file);
    if (!read.Ok()) {
        FUZZ_CHECK(read.rows.empty(), Hex(bytes));
        return;
    }
    // The vCard reader answers for its own rows.
    if (!read.format.startsWith(QStringLiteral("CSV, ")))
        return;
    int line = 1;
    for (const kemsa::ContactRow& row : read.rows) {
        FUZZ_CHECK(!row.name.isEmpty() || !row.numbers.isEmpty(), Hex(bytes));
        FUZZ_CHECK(row.line >= line, Hex(bytes));
        for (const QString& number : row.numbers)
            FUZZ_CHECK(!number.isEmpty() && number == number.trimmed(), Hex(bytes));
        line = row.line;
    }
}

// Seven digits or more, as a number that is exported is.
std::string Digits(std::string_view bytes)
{
    std::string digits = "0101234";
    for (const char c : bytes)
        digits += static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
    return digits;
}

void CheckRoundTrip(std::string_view bytes)
{
    // A column is taken for numbers only when some cell holds a number.
    std::vector<kemsa::ExportContact> contacts = {{"", "01012345678"}};
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = bytes.find('\0', start);
        parts.push_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    for (std::size_t i = 0; i < parts.size(); i += 2)
        contacts.push_back(
            {std::string(parts[i]), i + 1 < parts.size() ? Digits(parts[i + 1]) : ""});

    const QByteArray written = kemsa::WriteCsvContacts(contacts);
    const kemsa::ContactFile read = kemsa::ReadCsvContacts(written);
    FUZZ_CHECK(read.Ok(), Hex(bytes) + " " + read.error.toStdString());
    FUZZ_CHECK(read.format == QStringLiteral("CSV, UTF-8, 쉼표"), Hex(bytes));
    std::size_t r = 0;
    for (const kemsa::ExportContact& contact : contacts) {
        // Reading trims a cell, and a row left with neither name nor number
        // is no contact.
        const QString name = kemsa::FromCp949(contact.name).trimmed();
        if (name.isEmpty() && contact.number.empty())
            continue;
        FUZZ_CHECK(r < read.rows.size(), Hex(bytes));
        const kemsa::ContactRow& row = read.rows[r++];
        FUZZ_CHECK(row.name == name, Hex(bytes) + " read " + Hex(row.name.toStdString()));
        const QStringList numbers =
            contact.number.empty()
                ? QStringList()
                : QStringList{QString::fromStdString(kemsa::GroupedPhoneNumber(contact.number))};
        FUZZ_CHECK(row.numbers == numbers, Hex(bytes));
    }
    FUZZ_CHECK(r == read.rows.size(), Hex(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckRead(bytes);
    CheckRoundTrip(bytes);
    return 0;
}
