// vCard files as phones and address books export them: 2.1 (Android, older
// phones, Outlook), 3.0 (iPhone, most address books) and 4.0. Only what an
// address book entry needs is read: the name (FN, else N) and every TEL. All
// other properties are stepped over without keeping their values, so a file
// full of photos costs no more memory than its bytes.
#include "core/codepage.h"
#include "recipients/contactfiles.h"

#include <QStringDecoder>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kemsa {

namespace {

using std::string_view;

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII case-insensitive comparison with an upper-case `upper`.
bool Is(string_view text, string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (AsciiUpper(text[i]) != upper[i])
            return false;
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

string_view Trimmed(string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

string_view Unquoted(string_view text)
{
    text = Trimmed(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

bool IsAscii(string_view bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The physical lines of the file, without their CRLF, LF or CR ends.
class LineReader {
public:
    explicit LineReader(string_view text) : text_(text) {}

    bool Next(string_view& line)
    {
        if (pos_ >= text_.size())
            return false;
        ++number_;
        // The next LF is looked up once and kept, so a file of CR lines is
        // not searched to its end for every line.
        if (!lfKnown_ || lf_ < pos_) {
            lfKnown_ = true;
            const void* lf = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
            lf_ = lf ? size_t(static_cast<const char*>(lf) - text_.data()) : text_.size();
        }
        size_t end = lf_;
        size_t next = lf_ + 1;
        const void* cr = std::memchr(text_.data() + pos_, '\r', lf_ - pos_);
        if (cr) {
            end = size_t(static_cast<const char*>(cr) - text_.data());
            if (end + 1 != lf_)
                next = end + 1;  // a CR alone ends the line
        }
        line = text_.substr(pos_, end - pos_);
        pos_ = next;
        return true;
    }
    int Number() const { return number_; }

private:
    string_view text_;
    size_t pos_ = 0;
    size_t lf_ = 0;  // the next LF at or after pos_, or the end of the text
    bool lfKnown_ = false;
    int number_ = 0;
};

// Where the head of a content line ("item1.TEL;TYPE=CELL") ends: its first
// colon outside a quoted parameter value. npos when the line has none.
size_t HeadEnd(string_view line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return string_view::npos;
}

// The property name of a head, without its group ("item1.").
string_view PropertyName(string_view head)
{
    const size_t semi = head.find(';');
    string_view name = Trimmed(head.substr(0, semi));
    const size_t dot = name.rfind('.');
    if (dot != string_view::npos)
        name.remove_prefix(dot + 1);
    return name;
}

struct Params {
    bool quotedPrintable = false;
    bool cell = false;
    std::string charset;  // upper case; empty when not given
};

bool IsCellType(string_view values)
{
    values = Unquoted(values);
    while (!values.empty()) {
        const size_t comma = values.find(',');
        if (Is(Unquoted(values.substr(0, comma)), "CELL"))
            return true;
        if (comma == string_view::npos)
            break;
        values.remove_prefix(comma + 1);
    }
    return false;
}

void ReadParam(string_view param, Params& params)
{
    const size_t eq = param.find('=');
    if (eq == string_view::npos) {
        // 2.1 lets a parameter be written as its bare value.
        const string_view value = Trimmed(param);
        if (Is(value, "QUOTED-PRINTABLE"))
            params.quotedPrintable = true;
        else if (Is(value, "CELL"))
            params.cell = true;
        return;
    }
    const string_view name = Trimmed(param.substr(0, eq));
    const string_view value = param.substr(eq + 1);
    if (Is(name, "TYPE")) {
        params.cell = params.cell || IsCellType(value);
    } else if (Is(name, "ENCODING")) {
        const string_view encoding = Unquoted(value);
        if (Is(encoding, "QUOTED-PRINTABLE"))
            params.quotedPrintable = true;
    } else if (Is(name, "CHARSET")) {
        params.charset.clear();
        for (char c : Unquoted(value))
            params.charset += AsciiUpper(c);
    }
}

// The parameters of a head: what follows the name, split at semicolons
// outside quotes.
Params ReadParams(string_view head)
{
    Params params;
    const size_t semi = head.find(';');
    if (semi == string_view::npos)
        return params;
    string_view rest = head.substr(semi + 1);
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] == '"') {
            quoted = !quoted;
        } else if (i == rest.size() || (rest[i] == ';' && !quoted)) {
            ReadParam(rest.substr(start, i - start), params);
            start = i + 1;
        }
    }
    return params;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiUpper(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string DecodeQuotedPrintable(string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool IsKoreanCharset(string_view charset)
{
    for (string_view name : {"EUC-KR", "CP949", "KS_C_5601-1987", "KS_C_5601", "KSC5601",
                             "WINDOWS-949", "MS949", "UHC", "X-WINDOWS-949"}) {
        if (charset == name)
            return true;
    }
    return false;
}

enum class Version { V21, V30, V40, Unknown };

// The bytes of a value as text. Without a charset a 3.0 or 4.0 value is
// UTF-8; a 2.1 one is whatever the phone used, so UTF-8 when it reads as
// UTF-8, else the Korean code page.
QString DecodeCharset(string_view bytes, const std::string& charset, Version version)
{
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    if (IsAscii(bytes))
        return QString::fromLatin1(view);
    if (IsKoreanCharset(charset))
        return FromCp949(bytes);
    if (!charset.empty() && charset != "UTF-8" && charset != "UTF8") {
        QStringDecoder decoder(charset.c_str(), QStringConverter::Flag::Stateless);
        if (decoder.isValid())
            return decoder(view);
    }
    if (charset.empty() && (version == Version::V21 || version == Version::Unknown)) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder(view);
        return decoder.hasError() ? FromCp949(bytes) : text;
    }
    return QString::fromUtf8(view);
}

// Undoes the text escapes (\\ \, \; \: \n); a backslash before anything else
// stays, as 2.1 writers leave lone backslashes in values.
QString Unescaped(const QString& text)
{
    if (!text.contains(u'\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n' || next == u'N') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u'\\' || next == u',' || next == u';' || next == u':') {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Names and numbers are single lines wherever they go (the list files keep
// one per line): a line break or other control character, which a value may
// hold escaped or quoted-printable, becomes a space.
QString OneLine(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return text.trimmed();
}

// The components of a structured value (N), split at unescaped semicolons.
QStringList Components(const QString& text)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            ++i;
        } else if (text[i] == u';') {
            parts += OneLine(Unescaped(text.mid(start, i - start)));
            start = i + 1;
        }
    }
    parts += OneLine(Unescaped(text.mid(start)));
    return parts;
}

// Names written family name first, without a space: Hangul, CJK ideographs
// (a Korean name in Hanja) and kana.
bool IsEastAsian(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0x3040 && u <= 0x30FF) ||
            (u >= 0x3130 && u <= 0x318F) || (u >= 0x3400 && u <= 0x4DBF) ||
            (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA960 && u <= 0xA97F) ||
            (u >= 0xAC00 && u <= 0xD7FF))
            return true;
    }
    return false;
}

QString NameFromN(const QString& value)
{
    const QStringList parts = Components(value);
    const QString family = parts.value(0);
    const QString given = parts.value(1);
    const QString middle = parts.value(2);
    if (IsEastAsian(family + given))
        return family + given;
    QStringList words;
    for (const QString& word : {given, middle, family}) {
        if (!word.isEmpty())
            words += word;
    }
    return words.join(u' ');
}

// One kept property of a card, its value still as the file holds it.
struct RawProperty {
    std::string value;
    Params params;
};

struct Card {
    int line = 0;
    std::string version;
    bool hasFn = false;
    bool hasN = false;
    RawProperty fn;
    RawProperty n;
    std::vector<RawProperty> tels;
};

Version VersionOf(string_view text)
{
    if (text == "2.1")
        return Version::V21;
    if (text == "3.0")
        return Version::V30;
    if (text == "4.0")
        return Version::V40;
    return Version::Unknown;
}

QString DecodeValue(const RawProperty& property, Version version)
{
    if (property.params.quotedPrintable) {
        const std::string bytes = DecodeQuotedPrintable(property.value);
        return DecodeCharset(bytes, property.params.charset, version);
    }
    return DecodeCharset(property.value, property.params.charset, version);
}

QString PhoneText(const RawProperty& property, Version version)
{
    QString number = OneLine(Unescaped(DecodeValue(property, version)));
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        number.remove(0, 4);
        // A tel URI's own parameters (";ext=12") are no part of the number to dial.
        const qsizetype semi = number.indexOf(u';');
        if (semi >= 0)
            number.truncate(semi);
        number = number.trimmed();
    }
    return number;
}

class VCardReader {
public:
    ContactFile Read(string_view text);

private:
    void Start(string_view line, int number);
    void Continue(string_view piece);
    bool Finish();
    bool Dispatch(string_view name, string_view head, string_view value);
    void EndCard();
    void Fail(const QString& message)
    {
        file_.rows.clear();
        file_.error = message;
    }

    ContactFile file_;
    // The content line being read (it may go on over several physical lines).
    bool open_ = false;
    bool keep_ = false;  // a property that is read: its text is gathered
    bool quotedPrintable_ = false;
    bool softBreak_ = false;  // quoted-printable with "=" at the line end
    std::string text_;
    int textLine_ = 0;
    // Cards: 2.1 may nest one in another (AGENT); only the outer one counts.
    int depth_ = 0;
    Card card_;
    int cards_ = 0;
    std::string firstVersion_;
    bool mixed_ = false;
};

void VCardReader::Start(string_view line, int number)
{
    open_ = true;
    textLine_ = number;
    const size_t colon = HeadEnd(line);
    const string_view head = line.substr(0, colon);
    const string_view name = PropertyName(head);
    keep_ = Is(name, "BEGIN") || Is(name, "END") || Is(name, "VERSION") || Is(name, "FN") ||
            Is(name, "N") || Is(name, "TEL");
    const Params params = ReadParams(head);
    quotedPrintable_ = params.quotedPrintable;
    softBreak_ = quotedPrintable_ && !line.empty() && line.back() == '=';
    if (keep_)
        text_.assign(line);
}

void VCardReader::Continue(string_view piece)
{
    if (keep_)
        text_ += piece;
    softBreak_ = quotedPrintable_ && !piece.empty() && piece.back() == '=';
}

bool VCardReader::Finish()
{
    if (!open_)
        return true;
    open_ = false;
    if (!keep_)
        return true;
    const string_view line = text_;
    const size_t colon = HeadEnd(line);
    // A line without a colon is no content line: the unindented lines of a
    // 2.1 base64 block, or stray text.
    if (colon == string_view::npos)
        return true;
    const string_view head = line.substr(0, colon);
    return Dispatch(PropertyName(head), head, line.substr(colon + 1));
}

bool VCardReader::Dispatch(string_view name, string_view head, string_view value)
{
    if (Is(name, "BEGIN")) {
        if (Is(Trimmed(value), "VCARD") && ++depth_ == 1) {
            card_ = Card();
            card_.line = textLine_;
        }
        return true;
    }
    if (Is(name, "END")) {
        if (!Is(Trimmed(value), "VCARD"))
            return true;
        if (depth_ == 0) {
            Fail(QString::fromUtf8("%1번째 줄에 END:VCARD가 있지만 그 앞에 BEGIN:VCARD가 없습니다.")
                     .arg(textLine_));
            return false;
        }
        if (--depth_ == 0)
            EndCard();
        return true;
    }
    if (depth_ != 1)
        return true;
    if (Is(name, "VERSION")) {
        card_.version = std::string(Trimmed(value));
        return true;
    }
    RawProperty property{std::string(value), ReadParams(head)};
    if (Is(name, "TEL")) {
        card_.tels.push_back(std::move(property));
    } else if (Is(name, "FN")) {
        if (!card_.hasFn) {
            card_.hasFn = true;
            card_.fn = std::move(property);
        }
    } else if (Is(name, "N") && !card_.hasN) {
        card_.hasN = true;
        card_.n = std::move(property);
    }
    return true;
}

void VCardReader::EndCard()
{
    if (cards_++ == 0)
        firstVersion_ = card_.version;
    else if (card_.version != firstVersion_)
        mixed_ = true;

    const Version version = VersionOf(card_.version);
    ContactRow row;
    row.line = card_.line;
    if (card_.hasFn)
        row.name = OneLine(Unescaped(DecodeValue(card_.fn, version)));
    if (row.name.isEmpty() && card_.hasN)
        row.name = NameFromN(DecodeValue(card_.n, version));
    QStringList others;
    for (const RawProperty& tel : card_.tels) {
        const QString number = PhoneText(tel, version);
        if (number.isEmpty())
            continue;
        (tel.params.cell ? row.numbers : others) += number;
    }
    row.numbers += others;
    if (!row.name.isEmpty() || !row.numbers.isEmpty())
        file_.rows.push_back(std::move(row));
}

ContactFile VCardReader::Read(string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    LineReader lines(text);
    string_view line;
    while (lines.Next(line)) {
        if (open_ && softBreak_) {
            // The soft line break of quoted-printable: the value goes on,
            // without the "=".
            if (keep_)
                text_.pop_back();
            Continue(line);
            continue;
        }
        if (line.empty()) {
            if (!Finish())
                return file_;
            continue;
        }
        if (IsBlank(line.front())) {
            if (open_)
                Continue(line.substr(1));
            continue;
        }
        if (!Finish())
            return file_;
        Start(line, lines.Number());
    }
    if (!Finish())
        return file_;

    if (depth_ > 0) {
        Fail(QString::fromUtf8("vCard가 중간에 끊겼습니다: %1번째 줄에서 시작한 연락처가 "
                               "END:VCARD 없이 파일 끝에 이릅니다.")
                 .arg(card_.line));
        return file_;
    }
    if (cards_ == 0) {
        Fail(QString::fromUtf8("vCard 연락처가 하나도 없습니다 (BEGIN:VCARD로 시작해 "
                               "END:VCARD로 끝나는 부분이 없습니다)."));
        return file_;
    }
    file_.format = !mixed_ && VersionOf(firstVersion_) != Version::Unknown
                       ? QStringLiteral("vCard ") + QString::fromLatin1(firstVersion_)
                       : QStringLiteral("vCard");
    return file_;
}

// Text escaped for a vCard 3.0 value.
std::string Escaped(const QString& text)
{
    std::string out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(size_t(utf8.size()) + 8);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '\\':
        case ',':
        case ';':
            out += '\\';
            out += c;
            break;
        case '\r':
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                break;
            out += "\\n";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One content line, folded so that no physical line is longer than 75
// octets, never inside a UTF-8 sequence.
void AppendLine(QByteArray& out, string_view line)
{
    constexpr size_t kMax = 75;
    size_t room = kMax;
    while (line.size() > room) {
        size_t cut = room;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.data(), qsizetype(cut));
        out.append("\r\n ");
        line.remove_prefix(cut);
        room = kMax - 1;  // the leading space counts
    }
    out.append(line.data(), qsizetype(line.size()));
    out.append("\r\n");
}

}  // namespace

ContactFile ReadVCardContacts(const QByteArray& bytes)
{
    return VCardReader().Read(string_view(bytes.constData(), size_t(bytes.size())));
}

QByteArray WriteVCardContacts(const std::vector<ExportContact>& contacts)
{
    QByteArray out;
    out.reserve(qsizetype(contacts.size()) * 96);
    for (const ExportContact& contact : contacts) {
        const std::string name = Escaped(FromCp949(contact.name));
        const std::string number = Escaped(FromCp949(contact.number));
        out.append("BEGIN:VCARD\r\nVERSION:3.0\r\n");
        AppendLine(out, "FN:" + name);
        // The whole name as the family name: exact on the way back, and FN
        // is what readers show.
        AppendLine(out, "N:" + name + ";;;;");
        if (!number.empty())
            AppendLine(out, "TEL;TYPE=CELL:" + number);
        out.append("END:VCARD\r\n");
    }
    return out;
}

}  // namespace kemsa
