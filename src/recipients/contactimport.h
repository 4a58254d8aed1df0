// What an import would store: the contacts read from a file, each with the
// name and number it would get and what keeps it from being a clean new
// entry of the chosen list. Nothing is written until the caller writes the
// records it takes from here.
#pragma once

#include "recipients/contactfiles.h"
#include "recipients/phonenumber.h"
#include "recipients/record.h"

#include <QString>

#include <string>
#include <unordered_set>
#include <vector>

namespace kemsa {

class GroupList;

// What is wrong with a row; a row without any is imported by "only the
// good rows".
enum ImportIssue : unsigned {
    kImportDuplicate = 1,  // the number is already in the list, or on an earlier row
    kImportNotMobile = 2,  // digits, but no Korean mobile number
    kImportNoNumber = 4,   // no digit at all
    kImportNameLost = 8,   // the name has characters code page 949 cannot hold
};

struct ImportRow {
    QString sourceName;  // as the file gave it, or as the user edited it
    QString sourceNumber;
    std::string name;    // CP949 as it will be stored: a character without a
                         // form is shown as kLostCharacterMark; an empty name
                         // becomes the number (an entry without a name would
                         // not survive the next load)
    std::string number;  // as it will be stored
    unsigned issues = 0;
    int line = 0;
    bool Ok() const { return issues == 0; }
};

// "□", the visible stand-in for a character code page 949 has no form for.
extern const char* const kLostCharacterMark;

struct ImportCounts {
    int total = 0, ok = 0, duplicate = 0, notMobile = 0, noNumber = 0, nameLost = 0;
};

class ContactImport {
public:
    // The rows read from a file; their numbers are normalised and checked
    // against the numbers already known (see SetKnownNumbers).
    void SetRows(const std::vector<ContactRow>& rows);
    // The numbers of the list the contacts go to, as stored (they are
    // normalised here); the rows are checked again.
    void SetKnownNumbers(const std::vector<std::string>& storedNumbers);
    // The user's own name for row `row`, checked at once.
    void SetName(size_t row, const QString& name);

    const std::vector<ImportRow>& Rows() const { return rows_; }
    ImportCounts Counts() const;
    // The entries to store: persons, checked (so a group is sent to as
    // imported), in file order; every row, or only those without an issue.
    std::vector<RecipientRecord> Records(bool onlyOk) const;

private:
    // A number is a duplicate by the known numbers and the rows before it;
    // a row's own number and name are read once, when it comes in.
    void CheckDuplicates();

    std::vector<ImportRow> rows_;
    std::unordered_set<std::string> known_;
};

// The stored numbers of the persons of `list`.
std::vector<std::string> PersonNumbers(const RecipientList& list);
// The persons of `list` as an export takes them.
std::vector<ExportContact> ExportContactsOf(const RecipientList& list);

// A file name for a new group in `folder`, made from `baseName` (what the
// user named the group): letters, digits and a few safe marks only, ".kul"
// added, and a number appended when the name is taken. Relative to `folder`.
QString NewGroupFileName(const QString& folder, const QString& baseName);

// Appends `records` to a group's user list and writes its file, keeping
// what the file held. `list` is bound to the group already: the list a window
// shows (which then shows the new members and saves its own changes with
// them), or a fresh one opened on the group. False with `error` when the
// file could not be written; the list holds the new members still.
bool AddToGroup(GroupList& list, const std::vector<RecipientRecord>& records, QString& error);

}  // namespace kemsa
