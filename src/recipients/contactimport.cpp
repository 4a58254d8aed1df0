/*
 * Turns the rows read from a contacts file into the entries an import would store, and also lists
 * a group's persons, names new group files and appends to a group. SetRows flattens each name,
 * lets ChooseNumber pick and flag a number, then StoreName converts the name to code page 949;
 * CheckDuplicates then marks repeats. SetRows and SetKnownNumbers each clear their own data and
 * rerun CheckDuplicates, so either may be called first with the same flags as a result. Counts and
 * Records only read the issue bits these set.
 */
#include "recipients/contactimport.h"

#include "core/codepage.h"
#include "core/logging.h"
#include "recipients/grouplist.h"

#include <QDir>
#include <QFileInfo>

namespace kemsa {

const char* const kLostCharacterMark = "\xA1\xE0";  // □ in code page 949

namespace {

// A name as one line: line breaks and other control characters (a quoted
// CSV field may hold them) become spaces, runs of blanks one space.
QString OneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            blank = true;
            continue;
        }
        // Leading blanks are dropped because nothing is in `out` yet, trailing ones because no
        // character follows: "  Kim\n Lee " gives "Kim Lee".
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        out += c;
    }
    return out;
}

// `text` in code page 949, every character without a form as the mark, cut
// to `limit` bytes between characters. `lost` tells whether a mark was put.
std::string StoredText(const QString& text, size_t limit, bool& lost)
{
    lost = false;
    std::string out;
    // The whole text is tried first; only when it fails is each character converted alone, so a
    // mark replaces just the characters without a form.
    if (std::optional<std::string> whole = ToCp949(text)) {
        out = std::move(*whole);
    } else {
        lost = true;
        out.reserve(static_cast<size_t>(text.size()) * 2);
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            // A surrogate pair is one character.
            const qsizetype len =
                (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) ? 2 : 1;
            if (std::optional<std::string> one = ToCp949(text.mid(i, len)))
                out += *one;
            else
                out += kLostCharacterMark;
            // Steps past the low half of a surrogate pair so it is not converted again on its own.
            i += len - 1;
        }
    }
    if (out.size() > limit) {
        // Cut before the last character that would not fit whole.
        size_t at = 0;
        while (at < out.size()) {
            // A byte of 0x81 or more is taken as the first of a two-byte character. With limit 5
            // and "AB" followed by two such characters (6 bytes), `at` goes 0, 1, 2, 4, stops
            // because 4 + 2 > 5, and 4 bytes are kept.
            const size_t len = static_cast<unsigned char>(out[at]) >= 0x81 ? 2 : 1;
            if (at + len > limit)
                break;
            at += len;
        }
        out.resize(at);
    }
    return out;
}

// The row's number: the first of its numbers that is a mobile one, else the
// first that has digits at all.
void ChooseNumber(ImportRow& row, const QStringList& numbers)
{
    PhoneNumber chosen;
    for (const QString& text : numbers) {
        PhoneNumber n = NormalizePhoneNumber(text.toStdString());
        // Numbers without digits are skipped; once one is chosen only a mobile one replaces it,
        // and a mobile one ends the search, so a non-mobile first number followed by a mobile one
        // yields the mobile one.
        if (n.kind == NumberKind::None ||
            (chosen.kind != NumberKind::None && n.kind != NumberKind::Mobile))
            continue;
        const bool mobile = n.kind == NumberKind::Mobile;
        chosen = std::move(n);
        row.sourceNumber = text;
        if (mobile)
            break;
    }
    // With no usable number, the first one as written is still kept for showing.
    if (row.sourceNumber.isEmpty() && !numbers.isEmpty())
        row.sourceNumber = numbers.front();
    row.number = chosen.digits;
    if (chosen.kind == NumberKind::None)
        row.issues |= kImportNoNumber;
    else if (chosen.kind == NumberKind::Other)
        row.issues |= kImportNotMobile;
}

void StoreName(ImportRow& row)
{
    bool lost = false;
    row.name = StoredText(row.sourceName, RecipientRecord::kNameMax, lost);
    // The flag is cleared first because SetName calls this again, and a corrected name must lose
    // the flag it had before.
    row.issues &= ~kImportNameLost;
    if (lost)
        row.issues |= kImportNameLost;
    // Relies on row.number being set already, which is why SetRows runs ChooseNumber before
    // StoreName.
    if (row.name.empty())
        row.name = GroupedPhoneNumber(row.number);
}

}  // namespace

void ContactImport::SetRows(const std::vector<ContactRow>& rows)
{
    rows_.clear();
    rows_.reserve(rows.size());
    for (const ContactRow& row : rows) {
        ImportRow r;
        r.sourceName = OneLine(row.name);
        r.line = row.line;
        ChooseNumber(r, row.numbers);
        StoreName(r);
        rows_.push_back(std::move(r));
    }
    CheckDuplicates();
}

void ContactImport::SetKnownNumbers(const std::vector<std::string>& storedNumbers)
{
    known_.clear();
    known_.reserve(storedNumbers.size());
    for (const std::string& stored : storedNumbers) {
        PhoneNumber number = NormalizePhoneNumber(stored);
        // A stored entry without digits cannot match any row, so it is left out.
        if (number.kind != NumberKind::None)
            known_.insert(std::move(number.digits));
    }
    CheckDuplicates();
}

void ContactImport::SetName(size_t row, const QString& name)
{
    if (row >= rows_.size())
        return;
    rows_[row].sourceName = OneLine(name);
    // Only the name changes, so the duplicate flags stay as they were.
    StoreName(rows_[row]);
}

void ContactImport::CheckDuplicates()
{
    std::unordered_set<std::string> seen;
    seen.reserve(rows_.size());
    for (ImportRow& r : rows_) {
        r.issues &= ~kImportDuplicate;
        // An empty number is never a duplicate. The first row with a number is flagged only when
        // the list already knows it; every later row with the same number is flagged too.
        if (!r.number.empty() && (known_.count(r.number) || !seen.insert(r.number).second))
            r.issues |= kImportDuplicate;
    }
}

ImportCounts ContactImport::Counts() const
{
    ImportCounts c;
    c.total = static_cast<int>(rows_.size());
    for (const ImportRow& r : rows_) {
        // A row with several issues counts in each of their columns, while `ok` counts only rows
        // with none.
        c.ok += r.Ok() ? 1 : 0;
        c.duplicate += (r.issues & kImportDuplicate) ? 1 : 0;
        c.notMobile += (r.issues & kImportNotMobile) ? 1 : 0;
        c.noNumber += (r.issues & kImportNoNumber) ? 1 : 0;
        c.nameLost += (r.issues & kImportNameLost) ? 1 : 0;
    }
    return c;
}

std::vector<RecipientRecord> ContactImport::Records(bool onlyOk) const
{
    std::vector<RecipientRecord> out;
    out.reserve(rows_.size());
    for (const ImportRow& r : rows_) {
        if (onlyOk && !r.Ok())
            continue;
        out.push_back(RecipientRecord::Make(r.name, kKindPerson, r.number, 1));
    }
    return out;
}

std::vector<std::string> PersonNumbers(const RecipientList& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.Count()));
    // The list is indexed from 1 through Count().
    for (int k = 1; k <= list.Count(); ++k) {
        const RecipientRecord* r = list.Get(k);
        if (r->att == kKindPerson)
            out.emplace_back(r->Info());
    }
    return out;
}

std::vector<ExportContact> ExportContactsOf(const RecipientList& list)
{
    std::vector<ExportContact> out;
    out.reserve(static_cast<size_t>(list.Count()));
    for (int k = 1; k <= list.Count(); ++k) {
        const RecipientRecord* r = list.Get(k);
        if (r->att == kKindPerson)
            out.push_back({std::string(r->Name()), std::string(r->Info())});
    }
    return out;
}

QString NewGroupFileName(const QString& folder, const QString& baseName)
{
    // The name goes into the main list as the group's file (code page 949)
    // and onto the disk: only what both hold, and nothing that could name
    // another folder.
    QString base;
    for (const QChar c : baseName.trimmed()) {
        const bool safe = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') ||
                          c == QLatin1Char(' ');
        if (safe && ToCp949(QString(c)))
            base += c;
    }
    // simplified() merges the spaces left where characters were dropped, and the name is cut to 60
    // characters.
    base = base.simplified().left(60);
    if (base.isEmpty())
        base = QStringLiteral("contacts");
    const QDir dir(folder);
    QString name = base + QStringLiteral(".kul");
    // Tries "-2", "-3" and so on until no file has the name, so with "Team.kul" taken the result
    // is "Team-2.kul".
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = base + QStringLiteral("-%1.kul").arg(n);
    return name;
}

bool AddToGroup(GroupList& list, const std::vector<RecipientRecord>& records, QString& error)
{
    error.clear();
    try {
        list.AddUserEntries(records);
        if (list.SaveUserList())
            return true;
        error = list.Error();
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "importing into a group failed");
    }
    // A failed save without a message, or a thrown exception, still leaves the caller an error to
    // show.
    if (error.isEmpty())
        error = QStringLiteral("the group's file could not be written");
    return false;
}

}  // namespace kemsa
