// Contacts in CSV as spreadsheets and address books save it: the encoding,
// the separator and the columns are not said anywhere in such a file, so they
// are told from the file itself.
#include "core/codepage.h"
#include "recipients/contactfiles.h"
#include "recipients/phonenumber.h"

#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <array>
#include <utility>

namespace kemsa {

namespace {

struct Decoded {
    QString text;
    QString encoding;
};

// A byte-order mark says the encoding; without one, text that is valid UTF-8
// is UTF-8 (Korean text in code page 949 hardly ever is), and anything else is
// what Korean Windows programs write, code page 949, read with the program's
// own tables (ICU's windows-949 answers without loading ICU's converter).
Decoded Decode(const QByteArray& bytes)
{
    const auto startsWith = [&](const char* bom) { return bytes.startsWith(bom); };
    if (startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3),
                QStringLiteral("UTF-8")};
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        QStringDecoder decoder(startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                      : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        return {decoder(QByteArrayView(bytes).sliced(2)), QStringLiteral("UTF-16")};
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return {std::move(text), QStringLiteral("UTF-8")};
    return {FromCp949(std::string_view(bytes.constData(), size_t(bytes.size()))),
            QStringLiteral("CP949")};
}

struct Record {
    int line = 0;  // where the record starts, from 1
    QStringList cells;
};

struct Table {
    std::vector<Record> records;  // blank records left out
    int openQuoteLine = 0;        // the line of a quote never closed; then no records
};

bool IsBlank(const Record& record)
{
    for (const QString& cell : record.cells) {
        if (!QStringView(cell).trimmed().isEmpty())
            return false;
    }
    return true;
}

// Reads at most `limit` records. A quoted cell holds separators, doubled
// quotes and line breaks; a quote anywhere else is a character like any
// other, and what follows a closing quote up to the separator is kept.
Table Parse(QStringView text, QChar separator, size_t limit)
{
    Table table;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    while (i < n && table.records.size() < limit) {
        Record record;
        record.line = line;
        if (!table.records.empty())
            record.cells.reserve(table.records.back().cells.size());
        for (;;) {
            QString cell;
            if (i < n && text[i] == u'"') {
                const int openLine = line;
                qsizetype from = ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text[i];
                    if (c == u'"') {
                        cell += text.sliced(from, i - from);
                        if (i + 1 < n && text[i + 1] == u'"') {
                            cell += u'"';
                            i += 2;
                            from = i;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == u'\n' || (c == u'\r' && (i + 1 == n || text[i + 1] != u'\n')))
                        ++line;
                    ++i;
                }
                if (!closed) {
                    table.records.clear();
                    table.openQuoteLine = openLine;
                    return table;
                }
            }
            const qsizetype from = i;
            while (i < n && text[i] != separator && text[i] != u'\r' && text[i] != u'\n')
                ++i;
            if (i > from)
                cell += text.sliced(from, i - from);
            record.cells.append(std::move(cell));
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            if (i < n) {
                if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                    ++i;
                ++i;
                ++line;
            }
            break;
        }
        if (!IsBlank(record))
            table.records.push_back(std::move(record));
    }
    return table;
}

struct Separator {
    QChar character;
    const char16_t* word;
};

constexpr std::array<Separator, 3> kSeparators = {{
    {u',', u"쉼표"},
    {u';', u"세미콜론"},
    {u'\t', u"탭"},
}};

// The separator that splits the first records into the same number of cells
// most often; more cells win a tie, then the order above. A file of one
// column splits on none of them and is read as comma-separated.
const Separator& DetectSeparator(QStringView text)
{
    constexpr size_t kSample = 50;
    const Separator* best = &kSeparators[0];
    size_t bestAgreeing = 0;
    qsizetype bestCells = 1;
    for (const Separator& candidate : kSeparators) {
        const Table sample = Parse(text, candidate.character, kSample);
        std::vector<qsizetype> counts;
        for (const Record& record : sample.records)
            counts.push_back(record.cells.size());
        std::sort(counts.begin(), counts.end());
        // The most frequent cell count, and how many records have it.
        size_t agreeing = 0;
        qsizetype cells = 1;
        for (size_t a = 0; a < counts.size();) {
            size_t b = a;
            while (b < counts.size() && counts[b] == counts[a])
                ++b;
            if (b - a >= agreeing) {
                agreeing = b - a;
                cells = counts[a];
            }
            a = b;
        }
        if (cells <= 1)
            continue;
        if (agreeing > bestAgreeing || (agreeing == bestAgreeing && cells > bestCells)) {
            best = &candidate;
            bestAgreeing = agreeing;
            bestCells = cells;
        }
    }
    return *best;
}

// A spreadsheet runs a cell that starts with = + - @ (or a tab or carriage
// return, which some take for one) as a formula; an apostrophe in front makes
// it text. An apostrophe in front of such an apostrophe keeps a name that
// really starts with one as it is.
bool NeedsGuard(QStringView cell)
{
    while (cell.startsWith(u'\''))
        cell = cell.sliced(1);
    if (cell.isEmpty())
        return false;
    const QChar c = cell.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString Unguarded(const QString& cell)
{
    if (cell.startsWith(u'\'') && NeedsGuard(QStringView(cell).sliced(1)))
        return cell.sliced(1);
    return cell;
}

QString CellValue(const Record& record, qsizetype column)
{
    if (column < 0 || column >= record.cells.size())
        return {};
    return Unguarded(record.cells[column]).trimmed();
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int DigitCount(QStringView cell)
{
    return int(std::count_if(cell.begin(), cell.end(), IsAsciiDigit));
}

// Digits as people write phone numbers: at least seven, and nothing else but
// the usual punctuation and spaces.
bool LooksLikePhone(QStringView cell)
{
    int digits = 0;
    for (const QChar c : cell) {
        if (IsAsciiDigit(c))
            ++digits;
        else if (!(c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u'+' || c == u' '))
            return false;
    }
    return digits >= 7;
}

bool LooksLikeName(QStringView cell)
{
    return !LooksLikePhone(cell) &&
           std::any_of(cell.begin(), cell.end(), [](QChar c) { return c.isLetter(); });
}

// The first column (not in `taken`) whose cells pass `test` in most rows, or
// -1.
template <typename Test>
qsizetype GuessColumn(const std::vector<Record>& records, size_t first, qsizetype columns,
                      const std::vector<qsizetype>& taken, Test test)
{
    for (qsizetype column = 0; column < columns; ++column) {
        if (std::find(taken.begin(), taken.end(), column) != taken.end())
            continue;
        size_t passing = 0;
        for (size_t r = first; r < records.size(); ++r) {
            if (test(QStringView(CellValue(records[r], column))))
                ++passing;
        }
        if (passing * 2 > records.size() - first)
            return column;
    }
    return -1;
}

// How well a header cell names a column: 0 an exact word, 1 a cell that
// contains it, -1 neither.
template <size_t N> int WordMatch(const QString& cell, const char16_t* const (&words)[N])
{
    int best = -1;
    for (const char16_t* word : words) {
        const QStringView w(word);
        if (cell == w)
            return 0;
        if (cell.contains(w))
            best = 1;
    }
    return best;
}

constexpr const char16_t* kNameWords[] = {u"이름", u"성명", u"name"};
constexpr const char16_t* kMobileWords[] = {u"휴대폰", u"핸드폰", u"휴대전화", u"mobile", u"cell"};
constexpr const char16_t* kPhoneWords[] = {u"전화", u"번호", u"연락처", u"phone", u"tel"};

struct Columns {
    bool header = false;
    qsizetype name = -1;
    std::vector<qsizetype> phones;  // best first
};

Columns FindColumns(const std::vector<Record>& records)
{
    Columns columns;
    qsizetype width = 0;
    for (const Record& record : records)
        width = std::max(width, record.cells.size());

    const Record& first = records.front();
    std::vector<std::pair<int, qsizetype>> phoneRanks;  // (rank, column)
    std::vector<std::pair<int, qsizetype>> nameRanks;
    bool digitsInFirst = false;
    for (qsizetype c = 0; c < first.cells.size(); ++c) {
        const QString cell = first.cells[c].trimmed().toLower();
        if (DigitCount(cell) >= 7)
            digitsInFirst = true;
        if (const int m = WordMatch(cell, kMobileWords); m >= 0)
            phoneRanks.emplace_back(m, c);
        else if (const int o = WordMatch(cell, kPhoneWords); o >= 0)
            phoneRanks.emplace_back(2 + o, c);
        else if (const int n = WordMatch(cell, kNameWords); n >= 0)
            nameRanks.emplace_back(n, c);
    }
    columns.header = !digitsInFirst && (!phoneRanks.empty() || !nameRanks.empty());
    const size_t data = columns.header ? 1 : 0;

    if (columns.header) {
        std::sort(phoneRanks.begin(), phoneRanks.end());
        for (const auto& [rank, column] : phoneRanks) {
            // A column named like a phone column that never holds a number
            // is its neighbour's label ("Phone 1 - Type": "Mobile") or a
            // running number ("번호": 1, 2, 3).
            const bool holdsNumbers =
                std::any_of(records.begin() + 1, records.end(), [column = column](const Record& r) {
                    return DigitCount(CellValue(r, column)) >= 7;
                });
            if (holdsNumbers)
                columns.phones.push_back(column);
        }
        std::sort(nameRanks.begin(), nameRanks.end());
        if (!nameRanks.empty())
            columns.name = nameRanks.front().second;
    }
    if (columns.phones.empty()) {
        std::vector<qsizetype> taken;
        if (columns.name >= 0)
            taken.push_back(columns.name);
        const qsizetype phone = GuessColumn(records, data, width, taken, LooksLikePhone);
        if (phone >= 0)
            columns.phones.push_back(phone);
    }
    if (columns.name < 0)
        columns.name = GuessColumn(records, data, width, columns.phones, LooksLikeName);
    return columns;
}

ContactFile Failed(const QString& error)
{
    ContactFile file;
    file.error = error;
    return file;
}

// A cell as the writer puts it: guarded against formulas, and quoted when it
// holds a separator (any of those the reader tells apart), a quote or a line
// break.
void AppendCell(QString& out, const QString& value)
{
    QString cell = NeedsGuard(value) ? u'\'' + value : value;
    const bool quote = std::any_of(cell.begin(), cell.end(), [](QChar c) {
        return c == u',' || c == u';' || c == u'\t' || c == u'"' || c == u'\r' || c == u'\n';
    });
    if (!quote) {
        out += cell;
        return;
    }
    out += u'"';
    out += cell.replace(u'"', QStringLiteral("\"\""));
    out += u'"';
}

}  // namespace

ContactFile ReadCsvContacts(const QByteArray& bytes)
{
    const Decoded decoded = Decode(bytes);
    const Separator& separator = DetectSeparator(decoded.text);
    const Table table = Parse(decoded.text, separator.character, size_t(-1));
    if (table.openQuoteLine > 0)
        return Failed(QStringLiteral("%1번째 줄에서 연 따옴표가 닫히지 않았습니다.")
                          .arg(table.openQuoteLine));
    if (table.records.empty())
        return Failed(QStringLiteral("파일이 비어 있습니다."));

    const Columns columns = FindColumns(table.records);
    if (columns.header && table.records.size() == 1)
        return Failed(QStringLiteral("파일에 연락처가 없습니다."));
    if (columns.phones.empty())
        return Failed(QStringLiteral("전화번호 열을 찾을 수 없습니다."));

    ContactFile file;
    file.format =
        QStringLiteral("CSV, %1, %2").arg(decoded.encoding, QStringView(separator.word).toString());
    file.rows.reserve(table.records.size());
    for (size_t r = columns.header ? 1 : 0; r < table.records.size(); ++r) {
        const Record& record = table.records[r];
        ContactRow row;
        row.line = record.line;
        row.name = CellValue(record, columns.name);
        for (const qsizetype column : columns.phones) {
            QString cell = CellValue(record, column);
            if (cell.isEmpty())
                continue;
            if (!cell.contains(u':')) {
                row.numbers.append(std::move(cell));
                continue;
            }
            // Google's export puts all numbers of one kind in one cell,
            // "010-1234-5678 ::: 010-2222-3333".
            for (const QStringView part : QStringView(cell).tokenize(u":::")) {
                const QStringView number = part.trimmed();
                if (!number.isEmpty())
                    row.numbers.append(number.toString());
            }
        }
        if (!row.name.isEmpty() || !row.numbers.isEmpty())
            file.rows.push_back(std::move(row));
    }
    return file;
}

QByteArray WriteCsvContacts(const std::vector<ExportContact>& contacts)
{
    QString text = QStringLiteral("이름,전화번호\r\n");
    for (const ExportContact& contact : contacts) {
        AppendCell(text, FromCp949(contact.name));
        text += u',';
        // A mobile number written with its hyphens stays text in a
        // spreadsheet, which would otherwise drop its leading zero.
        AppendCell(text, FromCp949(GroupedPhoneNumber(contact.number)));
        text += QStringLiteral("\r\n");
    }
    return "\xEF\xBB\xBF" + text.toUtf8();
}

QByteArray WriteCsvTable(const std::vector<QStringList>& rows)
{
    QString text;
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += u',';
            AppendCell(text, row[i]);
        }
        text += QStringLiteral("\r\n");
    }
    return "\xEF\xBB\xBF" + text.toUtf8();
}

}  // namespace kemsa
