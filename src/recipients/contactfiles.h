// Contacts read from and written to the files other programs exchange them
// in: CSV as spreadsheets save it, and vCard as phones and address books
// export it. Reading only says what the file holds; whether a number is a
// mobile one, or already known, is decided by the import (contactimport.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kemsa {

// One contact as the file holds it, before anything is checked.
struct ContactRow {
    QString name;
    // Its phone numbers as written, best first: the mobile one (a vCard's
    // CELL, a CSV's mobile column) before the others, otherwise file order.
    // Empty when the contact has none.
    QStringList numbers;
    int line = 0;  // the file line the contact starts on (from 1), for messages
};

struct ContactFile {
    std::vector<ContactRow> rows;
    // Empty when the file was read; otherwise what is wrong with it, in words
    // for the user (Korean). A file with an error gives no rows at all.
    QString error;
    // What was read, for the user: the kind and the encoding, e.g.
    // "CSV, UTF-8, 쉼표" or "vCard 2.1".
    QString format;
    bool Ok() const { return error.isEmpty(); }
};

// Reads a contacts file whatever it is: an empty or binary file is refused,
// a file whose first line that is not blank is BEGIN:VCARD is read as vCard,
// anything else as CSV.
ContactFile ReadContactFile(const QByteArray& bytes);
ContactFile ReadCsvContacts(const QByteArray& bytes);
ContactFile ReadVCardContacts(const QByteArray& bytes);

// A stored entry to export: its name and number as the list files hold them
// (CP949 bytes).
struct ExportContact {
    std::string name;
    std::string number;
};

// CSV in UTF-8 with a byte-order mark (so a spreadsheet opens it in the right
// encoding), CRLF lines, a header row "이름,전화번호".
QByteArray WriteCsvContacts(const std::vector<ExportContact>& contacts);
// Any table as the CSV above is written (UTF-8 with a byte-order mark, CRLF,
// cells guarded against formulas and quoted where needed); the first row is
// the header.
QByteArray WriteCsvTable(const std::vector<QStringList>& rows);
// vCard 3.0 in UTF-8, CRLF lines, one card per contact with FN, N and a
// TEL;TYPE=CELL.
QByteArray WriteVCardContacts(const std::vector<ExportContact>& contacts);

}  // namespace kemsa
