#include "core/ini.h"

#include "core/codepage.h"
#include "core/filelock.h"
#include "core/logging.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kemsa {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A section with more lines than this gets a hash index of its keys; smaller
// ones (every section of the list files) are cheaper to scan than to index.
constexpr std::size_t kKeyIndexThreshold = 16;

bool IsBlank(unsigned char c)
{
    return c <= 32;
}

std::string_view Trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// The byte after a CP949 lead byte is the second half of the same character
// and may look like an ASCII letter (똠 is 8C 63); folding it would make two
// different characters match.
bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

std::string Fold(std::string_view s)
{
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c)) {
            ++i;
            continue;
        }
        out[i] = static_cast<char>(FoldAscii(c));
    }
    return out;
}

// Compares a name as written in the file with an already folded name, without
// building a folded copy of the former.
bool MatchesFolded(std::string_view name, std::string_view folded)
{
    if (name.size() != folded.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsLeadByte(c) && i + 1 < name.size()) {
            if (name[i] != folded[i] || name[i + 1] != folded[i + 1])
                return false;
            ++i;
            continue;
        }
        if (FoldAscii(c) != static_cast<unsigned char>(folded[i]))
            return false;
    }
    return true;
}

bool IsUsableName(std::string_view trimmed)
{
    return !trimmed.empty() && trimmed.find_first_of(std::string_view("\r\n\0", 3)) == kNone;
}

enum class Eol : unsigned char { None, CrLf, Lf, Cr };
enum class Kind : unsigned char { Other, Header, Key };

std::string_view EolBytes(Eol eol)
{
    switch (eol) {
    case Eol::CrLf:
        return "\r\n";
    case Eol::Lf:
        return "\n";
    case Eol::Cr:
        return "\r";
    case Eol::None:
        break;
    }
    return {};
}

struct Line {
    std::string text;  // without its line end; CP949 in every document
    // In a Unicode document, a line as it was read when its text is not plain
    // ASCII: written back as these bytes while the line is not changed.
    std::string raw;
    bool keepRaw = false;
    Eol eol = Eol::None;
    Kind kind = Kind::Other;
    std::size_t nameBegin = 0;  // the trimmed section or key name inside text
    std::size_t nameLen = 0;
    std::size_t valueBegin = 0;  // just after the '=' of a key line

    std::string_view Name() const { return std::string_view(text).substr(nameBegin, nameLen); }
    std::string_view RawValue() const { return std::string_view(text).substr(valueBegin); }
};

// A header line: after trimming it starts with '[' and holds a ']'; the name
// is what lies between them. A '[' line without ']' is not a header, so it
// cannot cut a section in two.
bool ClassifyHeader(Line& line)
{
    const std::string_view text(line.text);
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() != '[')
        return false;
    const std::size_t close = t.find(']');
    if (close == kNone)
        return false;
    const std::string_view name = Trim(t.substr(1, close - 1));
    line.kind = Kind::Header;
    line.nameBegin = static_cast<std::size_t>(name.data() - text.data());
    line.nameLen = name.size();
    return true;
}

// A key line holds '=' with a non-blank name before it; anything else is kept
// as it is and never addressed.
void ClassifyKey(Line& line)
{
    const std::string_view text(line.text);
    const std::size_t eq = text.find('=');
    if (eq == kNone)
        return;
    const std::string_view name = Trim(text.substr(0, eq));
    if (name.empty())
        return;
    line.kind = Kind::Key;
    line.nameBegin = static_cast<std::size_t>(name.data() - text.data());
    line.nameLen = name.size();
    line.valueBegin = eq + 1;
}

Line MakeKeyLine(std::string_view name, std::string_view value)
{
    Line line;
    line.text.reserve(name.size() + 1 + value.size());
    line.text.append(name).append(1, '=').append(value);
    line.eol = Eol::CrLf;
    line.kind = Kind::Key;
    line.nameLen = name.size();
    line.valueBegin = name.size() + 1;
    return line;
}

Line MakeHeaderLine(std::string_view name)
{
    Line line;
    line.text.reserve(name.size() + 2);
    line.text.append(1, '[').append(name).append(1, ']');
    line.eol = Eol::CrLf;
    line.kind = Kind::Header;
    line.nameBegin = 1;
    line.nameLen = name.size();
    return line;
}

// The value a reader gets from the text after a key's '='.
std::string_view Unquoted(std::string_view raw)
{
    std::string_view v = Trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

std::string ReadValue(const Line& line)
{
    return std::string(Unquoted(line.RawValue()));
}

// How a value is written after "key=": as it is when a reader gets it back
// unchanged, else between double quotes, which a reader removes again (so
// leading or trailing blanks, and a value that is itself quoted, survive).
// A value holding CR, LF or 0 has no line that reads back as it.
std::optional<std::string> ValueAsWritten(std::string_view value)
{
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != kNone)
        return std::nullopt;
    if (Unquoted(value) == value)
        return std::string(value);
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted.append(1, '"').append(value).append(1, '"');
    return quoted;
}

bool IsAsciiText(std::string_view s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A Unicode file holds what CP949 text turns into; only text that comes back
// the same from there may be written into one.
bool SurvivesUnicode(std::string_view cp949)
{
    if (IsAsciiText(cp949))
        return true;
    const std::optional<std::string> back = ToCp949(FromCp949(cp949));
    return back && *back == cp949;
}

std::string Utf8Of(std::string_view cp949)
{
    if (IsAsciiText(cp949))
        return std::string(cp949);
    const QByteArray utf8 = FromCp949(cp949).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

struct Block {
    // lines[0] is the header, except in the first block, which holds the lines
    // before any header and is never addressed.
    std::vector<Line> lines;
    bool hasHeader = false;
    bool erased = false;
    // Set on the first section of each name: later ones are shadowed.
    bool primary = false;
    // Next block with the same folded name, so that erasing a name finds
    // every copy without scanning the whole file.
    std::size_t nextSame = kNone;
    // Folded key name -> line index of its first occurrence; only for big
    // sections.
    std::optional<std::unordered_map<std::string, std::size_t>> keyIndex;

    std::string_view Name() const { return lines.front().Name(); }

    void BuildKeyIndex()
    {
        keyIndex.reset();
        std::unordered_map<std::string, std::size_t> index;
        index.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Kind::Key)
                index.emplace(Fold(lines[i].Name()), i);
        }
        keyIndex = std::move(index);
    }

    std::size_t FindKey(const std::string& folded) const
    {
        if (keyIndex) {
            const auto it = keyIndex->find(folded);
            return it == keyIndex->end() ? kNone : it->second;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Kind::Key && MatchesFolded(lines[i].Name(), folded))
                return i;
        }
        return kNone;
    }
};

}  // namespace

struct IniDocument::Impl {
    struct Chain {
        std::size_t first;
        std::size_t last;
    };

    std::vector<Block> blocks;                      // blocks[0]: lines before any header
    std::unordered_map<std::string, Chain> byName;  // folded section name -> its blocks
    std::size_t erasedCount = 0;
    Encoding encoding = Encoding::Cp949;
    // A UTF-16 document: the file's bytes, which are never changed.
    std::string original;

    bool Unicode() const { return encoding != Encoding::Cp949; }
    bool Writable() const { return encoding == Encoding::Cp949 || encoding == Encoding::Utf8; }

    Impl() { blocks.emplace_back(); }

    // Links block `i` (which has a header) into the name index.
    void Register(std::size_t i)
    {
        Block& b = blocks[i];
        const std::string_view name = b.Name();
        if (name.empty())
            return;  // "[]" still ends the previous section but cannot be addressed
        auto [it, inserted] = byName.try_emplace(Fold(name), Chain{i, i});
        if (inserted) {
            b.primary = true;
        } else {
            blocks[it->second.last].nextSame = i;
            it->second.last = i;
        }
    }

    std::size_t FindSection(const std::string& folded) const
    {
        const auto it = byName.find(folded);
        return it == byName.end() ? kNone : it->second.first;
    }

    // Drops the tombstones of erased sections once they make up most of the
    // vector, so that repeated erasing stays linear overall.
    void CompactIfSparse()
    {
        if (erasedCount < 32 || erasedCount * 2 < blocks.size())
            return;
        std::vector<Block> kept;
        kept.reserve(blocks.size() - erasedCount);
        for (Block& b : blocks) {
            if (!b.erased)
                kept.push_back(std::move(b));
        }
        blocks = std::move(kept);
        erasedCount = 0;
        byName.clear();
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i].primary = false;
            blocks[i].nextSame = kNone;
            if (blocks[i].hasHeader)
                Register(i);
        }
    }

    // The block holding the document's last line (the only line that may
    // lack a line end), or kNone for an empty document.
    std::size_t LastLineBlock() const
    {
        for (std::size_t i = blocks.size(); i-- > 0;) {
            if (!blocks[i].erased && !blocks[i].lines.empty())
                return i;
        }
        return kNone;
    }
};

IniDocument::IniDocument() = default;
IniDocument::~IniDocument() = default;

IniDocument::IniDocument(const IniDocument& other)
    : d_(other.d_ ? std::make_unique<Impl>(*other.d_) : nullptr)
{
}

IniDocument& IniDocument::operator=(const IniDocument& other)
{
    if (this != &other) {
        IniDocument copy(other);
        d_.swap(copy.d_);
    }
    return *this;
}

IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes)
{
    auto impl = std::make_unique<Impl>();
    // A byte-order mark makes the file a Unicode file, whose text is read as
    // CP949 (a character without a CP949 form reads as '?'). The lines are
    // parsed in UTF-8: its line ends, brackets and '=' are the same bytes.
    std::string utf8;
    if (StartsWith(bytes, kUtf8Bom)) {
        impl->encoding = Encoding::Utf8;
        bytes.remove_prefix(kUtf8Bom.size());
    } else if (StartsWith(bytes, kUtf16LeBom) || StartsWith(bytes, kUtf16BeBom)) {
        const bool le = StartsWith(bytes, kUtf16LeBom);
        impl->encoding = le ? Encoding::Utf16Le : Encoding::Utf16Be;
        impl->original.assign(bytes);
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        const QString text =
            decoder(QByteArrayView(bytes.data() + 2, static_cast<qsizetype>(bytes.size() - 2)));
        const QByteArray u8 = text.toUtf8();
        utf8.assign(u8.constData(), static_cast<std::size_t>(u8.size()));
        bytes = utf8;
    }
    const bool unicode = impl->Unicode();
    auto finishBlock = [&impl] {
        Block& b = impl->blocks.back();
        if (b.hasHeader && b.lines.size() > kKeyIndexThreshold)
            b.BuildKeyIndex();
    };

    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Line line;
        const std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == kNone) {
            line.text.assign(bytes.substr(pos));
            pos = bytes.size();
        } else {
            line.text.assign(bytes.substr(pos, end - pos));
            if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
                line.eol = Eol::CrLf;
                pos = end + 2;
            } else {
                line.eol = bytes[end] == '\r' ? Eol::Cr : Eol::Lf;
                pos = end + 1;
            }
        }
        if (unicode && !IsAsciiText(line.text)) {
            line.raw = std::move(line.text);
            line.text = ToCp949Replacing(
                QString::fromUtf8(line.raw.data(), static_cast<qsizetype>(line.raw.size())));
            line.keepRaw = true;
        }

        if (ClassifyHeader(line)) {
            finishBlock();
            Block b;
            b.hasHeader = true;
            b.lines.push_back(std::move(line));
            impl->blocks.push_back(std::move(b));
            impl->Register(impl->blocks.size() - 1);
        } else {
            Block& b = impl->blocks.back();
            if (b.hasHeader)
                ClassifyKey(line);
            b.lines.push_back(std::move(line));
        }
    }
    finishBlock();

    IniDocument doc;
    doc.d_ = std::move(impl);
    return doc;
}

std::string IniDocument::Serialize() const
{
    std::string out;
    if (!d_)
        return out;
    if (!d_->Writable())
        return d_->original;
    const bool unicode = d_->Unicode();
    std::size_t size = unicode ? kUtf8Bom.size() : 0;
    for (const Block& b : d_->blocks) {
        for (const Line& l : b.lines)
            size += (l.keepRaw ? l.raw.size() : l.text.size()) + 2;
    }
    out.reserve(size);
    if (unicode)
        out.append(kUtf8Bom);
    for (const Block& b : d_->blocks) {
        for (const Line& l : b.lines) {
            if (l.keepRaw)
                out.append(l.raw);
            else if (unicode)
                out.append(Utf8Of(l.text));
            else
                out.append(l.text);
            out.append(EolBytes(l.eol));
        }
    }
    return out;
}

IniDocument::Encoding IniDocument::FileEncoding() const
{
    return d_ ? d_->encoding : Encoding::Cp949;
}

bool IniDocument::IsWritable() const
{
    return !d_ || d_->Writable();
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const
{
    if (!d_)
        return std::nullopt;
    const std::string_view s = Trim(section);
    const std::string_view k = Trim(key);
    if (s.empty() || k.empty())
        return std::nullopt;
    const std::size_t bi = d_->FindSection(Fold(s));
    if (bi == kNone)
        return std::nullopt;
    const Block& b = d_->blocks[bi];
    const std::size_t li = b.FindKey(Fold(k));
    if (li == kNone)
        return std::nullopt;
    return ReadValue(b.lines[li]);
}

std::string IniDocument::Value(std::string_view section, std::string_view key,
                               std::string_view def) const
{
    std::optional<std::string> v = Value(section, key);
    return v ? std::move(*v) : std::string(def);
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    if (d_ && !d_->Writable()) {
        qCWarning(lcFiles, "not changed: a UTF-16 file is read but never written");
        return false;
    }
    const std::string_view s = Trim(section);
    const std::string_view k = Trim(key);
    // A section name ends at its first ']'; a key name at its first '='; a
    // line that starts with ';' is a comment to people and to most readers.
    if (!IsUsableName(s) || !IsUsableName(k) || s.find(']') != kNone || k.find('=') != kNone ||
        k.front() == ';')
        return false;
    const std::optional<std::string> written = ValueAsWritten(value);
    if (!written)
        return false;
    // The line must read back as this key with this value: "[k=v]" would be
    // a section header.
    {
        Line probe;
        probe.text.append(k).append(1, '=').append(*written);
        if (ClassifyHeader(probe))
            return false;
        ClassifyKey(probe);
        if (probe.kind != Kind::Key || probe.Name() != k || ReadValue(probe) != value)
            return false;
    }
    if (d_ && d_->Unicode() &&
        !(SurvivesUnicode(s) && SurvivesUnicode(k) && SurvivesUnicode(value)))
        return false;
    const std::string& v = *written;

    if (!d_)
        d_ = std::make_unique<Impl>();
    Impl& im = *d_;

    const std::string fs = Fold(s);
    const std::size_t bi = im.FindSection(fs);
    if (bi != kNone) {
        Block& b = im.blocks[bi];
        const std::string fk = Fold(k);
        const std::size_t li = b.FindKey(fk);
        if (li != kNone) {
            Line& old = b.lines[li];
            if (ReadValue(old) == value)
                return true;  // already reads back so: leave the line's bytes alone
            Line line = MakeKeyLine(old.Name(), v);
            if (old.keepRaw) {
                // The key's name as the file has it, also where its CP949 form
                // lost characters.
                const std::string_view raw(old.raw);
                line.raw.assign(Trim(raw.substr(0, raw.find('='))))
                    .append(1, '=')
                    .append(Utf8Of(v));
                line.keepRaw = true;
            }
            old = std::move(line);
            return true;
        }

        // After the section's last non-blank line, so that blank lines that
        // separate it from the next section stay where they are.
        std::size_t at = b.lines.size();
        while (at > 1 && Trim(b.lines[at - 1].text).empty())
            --at;
        b.lines.insert(b.lines.begin() + static_cast<std::ptrdiff_t>(at), MakeKeyLine(k, v));
        if (b.lines[at - 1].eol == Eol::None)
            b.lines[at - 1].eol = Eol::CrLf;
        // Key lines all lie before `at`, so no indexed position moved.
        try {
            if (b.keyIndex)
                b.keyIndex->emplace(fk, at);
            else if (b.lines.size() > kKeyIndexThreshold)
                b.BuildKeyIndex();
        } catch (...) {
            LogCaught(lcFiles(), QtDebugMsg, "indexing the keys of a section failed");
            b.keyIndex.reset();  // lookups fall back to scanning the section
        }
        return true;
    }

    const std::size_t lastBlock = im.LastLineBlock();
    Block nb;
    nb.hasHeader = true;
    nb.lines.reserve(2);
    nb.lines.push_back(MakeHeaderLine(s));
    nb.lines.push_back(MakeKeyLine(k, v));
    im.blocks.push_back(std::move(nb));
    try {
        im.Register(im.blocks.size() - 1);
    } catch (...) {
        im.blocks.pop_back();
        throw;
    }
    // Otherwise the new header would be glued to a last line without a line end.
    if (lastBlock != kNone && im.blocks[lastBlock].lines.back().eol == Eol::None)
        im.blocks[lastBlock].lines.back().eol = Eol::CrLf;
    return true;
}

bool IniDocument::HasSection(std::string_view section) const
{
    if (!d_)
        return false;
    const std::string_view s = Trim(section);
    return !s.empty() && d_->FindSection(Fold(s)) != kNone;
}

std::vector<std::string> IniDocument::Sections() const
{
    std::vector<std::string> names;
    if (!d_)
        return names;
    for (const Block& b : d_->blocks) {
        if (b.hasHeader && !b.erased && b.primary)
            names.emplace_back(b.Name());
    }
    return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const
{
    std::vector<std::string> names;
    if (!d_)
        return names;
    const std::string_view s = Trim(section);
    if (s.empty())
        return names;
    const std::size_t bi = d_->FindSection(Fold(s));
    if (bi == kNone)
        return names;
    const Block& b = d_->blocks[bi];
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
        const Line& l = b.lines[i];
        if (l.kind == Kind::Key && b.FindKey(Fold(l.Name())) == i)
            names.emplace_back(l.Name());
    }
    return names;
}

void IniDocument::EraseSection(std::string_view section)
{
    if (!d_ || !d_->Writable())
        return;
    const std::string_view s = Trim(section);
    if (s.empty())
        return;
    Impl& im = *d_;
    const auto it = im.byName.find(Fold(s));
    if (it == im.byName.end())
        return;
    for (std::size_t i = it->second.first; i != kNone;) {
        Block& b = im.blocks[i];
        const std::size_t next = b.nextSame;
        std::vector<Line>().swap(b.lines);
        b.keyIndex.reset();
        b.erased = true;
        b.nextSame = kNone;
        ++im.erasedCount;
        i = next;
    }
    im.byName.erase(it);
    im.CompactIfSparse();
}

void IniDocument::EraseKey(std::string_view section, std::string_view key)
{
    if (!d_ || !d_->Writable())
        return;
    const std::string_view s = Trim(section);
    const std::string_view k = Trim(key);
    if (s.empty() || k.empty())
        return;
    const std::size_t bi = d_->FindSection(Fold(s));
    if (bi == kNone)
        return;
    Block& b = d_->blocks[bi];
    const std::size_t li = b.FindKey(Fold(k));
    if (li == kNone)
        return;
    b.lines.erase(b.lines.begin() + static_cast<std::ptrdiff_t>(li));
    if (b.keyIndex) {
        try {
            b.BuildKeyIndex();
        } catch (...) {
            LogCaught(lcFiles(), QtDebugMsg, "indexing the keys of a section failed");
            b.keyIndex.reset();
        }
    }
}

namespace IniFile {

namespace {

constexpr int kLockWaitMs = 10000;

std::string_view View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Settings, list and group files are small: anything larger is no such file.
constexpr qint64 kMaxFileBytes = 64 << 20;

enum class ReadResult { Read, Missing, Unreadable };

// A file written in place (see WriteInPlace) is half old, half new while it
// is written; its writer holds an exclusive lock on it (FileLock), so a reader
// that shares the lock reads it whole. A reader that cannot get the lock in
// time reads anyway, as it did before files were written in place.
void ShareLock(QFile& file)
{
#ifdef Q_OS_UNIX
    const QDeadlineTimer deadline(kLockWaitMs);
    unsigned pause = 1;
    while (::flock(file.handle(), LOCK_SH | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            return;
        QThread::msleep(pause);
        pause = pause < 16 ? pause * 2 : 16;
    }
#else
    Q_UNUSED(file);
#endif
}

enum class Sharing { Shared, AlreadyLocked };

// Reads a whole file that is a regular file of at most kMaxFileBytes. Anything
// else (a FIFO, whose open would wait for a writer for good; a device such as
// /dev/zero, which never ends; a folder; a file too large) is unreadable and
// is never opened.
ReadResult ReadRegularFile(const QString& path, QByteArray* bytes,
                           Sharing sharing = Sharing::Shared)
{
    bytes->clear();
    const QFileInfo info(path);
    if (!info.exists())
        return ReadResult::Missing;
    if (!info.isFile() || info.size() > kMaxFileBytes) {
        qCWarning(lcFiles, "not read: %s is %s", qPrintable(QDir::toNativeSeparators(path)),
                  info.isFile() ? "larger than 64 MiB" : "not a regular file");
        return ReadResult::Unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unreadable;
    if (sharing == Sharing::Shared)
        ShareLock(file);
    *bytes = file.readAll();
    // The same bound for a file that grew since it was looked at.
    if (file.error() != QFileDevice::NoError || bytes->size() > kMaxFileBytes) {
        bytes->clear();
        return ReadResult::Unreadable;
    }
    return ReadResult::Read;
}

// A missing file reads as empty; any other failure to read is an error, so an
// unreadable file is never replaced by a document built from nothing. The
// caller holds the file's lock.
bool ReadForUpdate(const QString& path, QByteArray* bytes)
{
    return ReadRegularFile(path, bytes, Sharing::AlreadyLocked) != ReadResult::Unreadable;
}

bool IsUtf16(std::string_view bytes)
{
    return StartsWith(bytes, kUtf16LeBom) || StartsWith(bytes, kUtf16BeBom);
}

void WarnUtf16(const QString& path)
{
    qCWarning(lcFiles,
              "not written: %s is a UTF-16 file, which is read but never written (save it "
              "as ANSI or UTF-8 to let kemsa change it)",
              qPrintable(QDir::toNativeSeparators(path)));
}

// The bytes over the old ones in the file itself: for a file whose folder
// takes no new file. Not atomic (a crash can leave half old, half new; readers
// are kept out by the lock), which is why it is only the fallback. The new
// bytes are written before the file is cut to their size, so a failed write
// never leaves an emptied file.
bool WriteInPlace(const QString& path, std::string_view bytes)
{
    QFile out(path);
    const auto fail = [&] {
        qCWarning(lcFiles, "not written in place: %s: %s", qPrintable(LogPath(path)),
                  qPrintable(out.errorString()));
        return false;
    };
    // ReadWrite: WriteOnly would cut the file to nothing first.
    if (!out.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return fail();
    const auto size = static_cast<qint64>(bytes.size());
    if (out.write(bytes.data(), size) != size || !out.flush() || !out.resize(size))
        return fail();
#ifdef Q_OS_UNIX
    if (::fsync(out.handle()) != 0) {
        qCWarning(lcFiles, "not written in place: %s: %s", qPrintable(LogPath(path)),
                  std::strerror(errno));
        return false;
    }
#endif
    return true;
}

// Atomically: a temporary file in the same folder, renamed over the old file.
// Only when the folder refuses the temporary file but the file exists and may
// be written, in place.
bool WriteFile(const QString& path, std::string_view bytes)
{
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    if (out.open(QIODevice::WriteOnly)) {
        const auto size = static_cast<qint64>(bytes.size());
        if (out.write(bytes.data(), size) != size) {
            qCWarning(lcFiles, "not written: %s: %s", qPrintable(LogPath(path)),
                      qPrintable(out.errorString()));
            out.cancelWriting();
            return false;
        }
        if (!out.commit()) {
            qCWarning(lcFiles, "not written: %s: %s", qPrintable(LogPath(path)),
                      qPrintable(out.errorString()));
            return false;
        }
        return true;
    }
    const QFileInfo target(path);
    if (!target.isFile() || !target.isWritable() || QFileInfo(target.absolutePath()).isWritable()) {
        qCWarning(lcFiles, "not written: %s: %s", qPrintable(LogPath(path)),
                  qPrintable(out.errorString()));
        return false;
    }
    return WriteInPlace(path, bytes);
}

}  // namespace

IniDocument Load(const QString& path, bool* ok)
{
    if (ok)
        *ok = false;
    try {
        QByteArray bytes;
        if (ReadRegularFile(path, &bytes) != ReadResult::Read)
            return IniDocument();
        IniDocument doc = IniDocument::Parse(View(bytes));
        if (ok)
            *ok = true;
        return doc;
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "reading an INI file failed", path);
        return IniDocument();
    }
}

std::string Read(const QString& path, std::string_view section, std::string_view key,
                 std::string_view def)
{
    try {
        return Load(path).Value(section, key, def);
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "reading a key of an INI file failed", path);
        return std::string(def);
    }
}

bool Update(const QString& path, const std::function<bool(IniDocument&)>& edit)
{
    try {
        if (!edit)
            return false;
        FileLock lock(path);
        if (!lock.Acquire(kLockWaitMs))
            return false;
        QByteArray before;
        if (!ReadForUpdate(path, &before))
            return false;
        IniDocument doc = IniDocument::Parse(View(before));
        if (!doc.IsWritable()) {
            WarnUtf16(path);
            return false;
        }
        if (!edit(doc))
            return false;
        const std::string after = doc.Serialize();
        if (after == View(before))
            return true;
        return WriteFile(path, after);
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "updating an INI file failed; it is left as it was",
                  path);
        return false;
    }
}

bool Write(const QString& path, std::string_view section, std::string_view key,
           std::string_view value)
{
    return Update(path, [&](IniDocument& doc) { return doc.SetValue(section, key, value); });
}

bool Save(const QString& path, const IniDocument& doc)
{
    try {
        if (!doc.IsWritable()) {
            WarnUtf16(path);
            return false;
        }
        const std::string bytes = doc.Serialize();
        FileLock lock(path);
        if (!lock.Acquire(kLockWaitMs))
            return false;
        QByteArray before;
        if (!ReadForUpdate(path, &before))
            return false;
        if (IsUtf16(View(before))) {
            WarnUtf16(path);
            return false;
        }
        return WriteFile(path, bytes);
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "saving an INI file failed; it is left as it was", path);
        return false;
    }
}

}  // namespace IniFile

}  // namespace kemsa
