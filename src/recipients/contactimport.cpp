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
            i += len - 1;
        }
    }
    if (out.size() > limit) {
        // Cut before the last character that would not fit whole.
        size_t at = 0;
        while (at < out.size()) {
            const size_t len = static_cast<unsigned char>(out[at]) >= 0x81 ? 2 : 1;
            if (at + len > limit)
                break;
            at += len;
        }
        out.resize(at);
    }
    return out;
}

}  // namespace

void ContactImport::SetRows(const std::vector<ContactRow>& rows)
{
    rows_.clear();
    numbers_.clear();
    rows_.reserve(rows.size());
    numbers_.reserve(rows.size());
    for (const ContactRow& row : rows) {
        ImportRow r;
        r.sourceName = OneLine(row.name);
        r.line = row.line;
        rows_.push_back(std::move(r));
        numbers_.push_back(row.numbers);
    }
    Check();
}

void ContactImport::SetKnownNumbers(const std::vector<std::string>& storedNumbers)
{
    known_.clear();
    known_.reserve(storedNumbers.size());
    for (const std::string& stored : storedNumbers) {
        PhoneNumber number = NormalizePhoneNumber(stored);
        if (number.kind != NumberKind::None)
            known_.insert(std::move(number.digits));
    }
    Check();
}

void ContactImport::SetName(size_t row, const QString& name)
{
    if (row >= rows_.size())
        return;
    rows_[row].sourceName = OneLine(name);
    Check();
}

void ContactImport::Check()
{
    std::unordered_set<std::string> seen;
    seen.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        ImportRow& r = rows_[i];
        r.issues = 0;
        // The first mobile number the row has, else its first number at all.
        PhoneNumber chosen;
        QString chosenText;
        for (const QString& text : numbers_[i]) {
            PhoneNumber n = NormalizePhoneNumber(text.toStdString());
            if (n.kind == NumberKind::None)
                continue;
            if (chosen.kind == NumberKind::None || n.kind == NumberKind::Mobile) {
                const bool mobile = n.kind == NumberKind::Mobile;
                chosen = std::move(n);
                chosenText = text;
                if (mobile)
                    break;
            }
        }
        r.sourceNumber =
            chosenText.isEmpty() && !numbers_[i].isEmpty() ? numbers_[i].front() : chosenText;
        r.number = chosen.digits;
        if (chosen.kind == NumberKind::None)
            r.issues |= kImportNoNumber;
        else if (chosen.kind == NumberKind::Other)
            r.issues |= kImportNotMobile;
        if (!r.number.empty() && (known_.count(r.number) || !seen.insert(r.number).second))
            r.issues |= kImportDuplicate;

        bool lost = false;
        r.name = StoredText(r.sourceName, RecipientRecord::kNameMax, lost);
        if (lost)
            r.issues |= kImportNameLost;
        if (r.name.empty())
            r.name = GroupedPhoneNumber(r.number);
    }
}

ImportCounts ContactImport::Counts() const
{
    ImportCounts c;
    c.total = static_cast<int>(rows_.size());
    for (const ImportRow& r : rows_) {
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
    base = base.simplified().left(60);
    if (base.isEmpty())
        base = QStringLiteral("contacts");
    const QDir dir(folder);
    QString name = base + QStringLiteral(".kul");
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
    if (error.isEmpty())
        error = QStringLiteral("the group's file could not be written");
    return false;
}

}  // namespace kemsa
