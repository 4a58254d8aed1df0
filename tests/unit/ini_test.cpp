#include "core/filelock.h"
#include "core/ini.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;

namespace kemsa {
namespace {

std::string ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

void WriteBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

QString Fixture(const char* utf8Name)
{
    return QStringLiteral(KEMSA_FIXTURES_DIR "/") + QString::fromUtf8(utf8Name);
}

std::uint64_t Inode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_ino);
}

unsigned Mode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return static_cast<unsigned>(st.st_mode & 07777);
}

QStringList FolderEntries(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Inserts `what` just before the first occurrence of `before` in `bytes`.
std::string InsertBefore(std::string bytes, const std::string& before, const std::string& what)
{
    const std::size_t at = bytes.find(before);
    EXPECT_NE(at, std::string::npos) << before;
    return bytes.insert(at, what);
}

// ---------------------------------------------------------------------------
// Reading: the rules of the Windows profile functions.

struct ReadCase {
    const char* what;
    std::string doc;
    std::string section;
    std::string key;
    std::optional<std::string> want;
};

TEST(IniRead, ProfileRules)
{
    const std::optional<std::string> absent;
    const ReadCase cases[] = {
        {"names ignore ASCII case", "[Info]\r\nListCount=4\r\n", "iNFO", "LISTCOUNT", "4"},
        {"names are trimmed", " \t[  info \t]  \r\n\t count \t=4\r\n", " info ", "count\t", "4"},
        {"key names may hold blanks", "[s]\r\nmy key = v\r\n", "s", "MY KEY", "v"},
        {"value trimmed of bytes up to 32", "[s]\r\nk=\t \x01v w\x1f \r\n", "s", "k", "v w"},
        {"double quotes removed", "[s]\r\nk= \"a b\" \r\n", "s", "k", "a b"},
        {"single quotes removed", "[s]\r\nk='x'\r\n", "s", "k", "x"},
        {"blanks inside quotes kept", "[s]\r\nk=\" v \"\r\n", "s", "k", " v "},
        {"only one pair removed", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "\"x\""},
        {"mismatched quotes kept", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
        {"a lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"empty quotes give empty", "[s]\r\nk=''\r\n", "s", "k", ""},
        {"empty value is present", "[s]\r\nk=\r\n", "s", "k", ""},
        {"value keeps later equals signs", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        {"value keeps brackets", "[s]\r\nk=Ver[1]\r\n", "s", "k", "Ver[1]"},
        {"NUL inside a value kept", "[s]\r\nk=a\0b\r\n"s, "s", "k", "a\0b"s},
        {"first key wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"first section wins", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
        {"a later same-named section is not merged", "[s]\r\na=1\r\n[s]\r\nb=2\r\n", "s", "b",
         absent},
        {"lines before any section are not keys", "k=1\r\n[s]\r\nx=2\r\n", "s", "k", absent},
        {"line without '=' is not a key", "[s]\r\nk\r\n", "s", "k", absent},
        {"text after ']' ignored", "[s] ; note\r\nk=1\r\n", "s", "k", "1"},
        {"name ends at the first ']'", "[a]b]\r\nk=1\r\n", "a", "k", "1"},
        {"'[' line without ']' does not open a section", "[a]\r\n[b\r\nk=1\r\n", "a", "k", "1"},
        {"... and cannot be found", "[a]\r\n[b\r\nk=1\r\n", "b", "k", absent},
        {"'[]' ends the previous section", "[a]\r\n[]\r\nk=1\r\n", "a", "k", absent},
        {"LF line ends", "[s]\nk=v\n", "s", "k", "v"},
        {"CR line ends", "[s]\rk=v\rx=y", "s", "x", "y"},
        {"mixed line ends", "[s]\nk=v\r\n[t]\rx=y\n", "t", "x", "y"},
        {"no final line end", "[s]\r\nk=v", "s", "k", "v"},
        {"CP949 names match byte for byte",
         "[\xb1\xe8"
         "Ab]\r\nk=1\r\n",
         "\xb1\xe8"
         "aB",
         "k", "1"},
        {"second byte of a CP949 character is not case-folded", "[\x8c\x63]\r\nk=1\r\n", "\x8c\x43",
         "k", absent},
        {"bytes from 0x80 are not case-folded", "[s]\r\n\xc0=1\r\n", "s", "\xe0", absent},
        {"empty names find nothing", "[]\r\n=1\r\n", "", "", absent},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const IniDocument doc = IniDocument::Parse(c.doc);
        EXPECT_EQ(doc.Value(c.section, c.key), c.want);
        EXPECT_EQ(doc.Value(c.section, c.key, "<def>"), c.want.value_or("<def>"));
    }
}

TEST(IniRead, SectionsAndKeysListFirstOccurrencesInFileOrder)
{
    const IniDocument doc =
        IniDocument::Parse("junk=1\r\n[Alpha]\r\nOne=1\r\n; c\r\n =0\r\ntwo=2\r\n"
                           "ONE=3\r\n[beta]\r\n[ALPHA]\r\nthree=3\r\n[]\r\n");
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(doc.Keys("alpha"), (std::vector<std::string>{"One", "two"}));
    EXPECT_TRUE(doc.Keys("beta").empty());
    EXPECT_TRUE(doc.Keys("gamma").empty());
    EXPECT_TRUE(doc.HasSection(" BETA "));
    EXPECT_FALSE(doc.HasSection("junk"));
    EXPECT_FALSE(doc.HasSection(""));
}

// ---------------------------------------------------------------------------
// Writing.

struct WriteCase {
    const char* what;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

// Only a regular file of at most 64 MiB is read: a FIFO would hold the read
// in open() until a writer came, a device such as /dev/zero never ends. Such
// a file reads as unreadable (defaults) and is never written over.
TEST(IniFile, OnlyRegularFilesOfBoundedSizeAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("p.kul"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = dir.filePath(QStringLiteral("large.ini"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[info]\r\ncount=1\r\n");
        ASSERT_TRUE(file.resize((qint64(64) << 20) + 1));  // sparse: no disk taken
    }
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));

    for (const QString& path : {fifo, large, folder, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        bool ok = true;
        const IniDocument doc = IniFile::Load(path, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(doc.Value("info", "count", "none"), "none");
        EXPECT_EQ(IniFile::Read(path, "info", "count", "none"), "none");
        if (path != QStringLiteral("/dev/zero")) {
            EXPECT_FALSE(IniFile::Write(path, "info", "count", "2"));
        }
    }
    EXPECT_EQ(QFileInfo(large).size(), (qint64(64) << 20) + 1);

    // A file of exactly 64 MiB is still read.
    ASSERT_TRUE(QFile::resize(large, qint64(64) << 20));
    bool ok = false;
    EXPECT_EQ(IniFile::Load(large, &ok).Value("info", "count", "none"), "1");
    EXPECT_TRUE(ok);
}

TEST(IniWrite, SetValueReplacesAppendsKeyOrAppendsSection)
{
    const WriteCase cases[] = {
        {"replace keeps the key as written", "[s]\r\nListCount=1\r\nx=2\r\n", "S", "listcount", "9",
         "[s]\r\nListCount=9\r\nx=2\r\n"},
        {"replace rewrites a padded LF line", "[s]\n  k  =  old  \nx=1\n", "s", "k", "new",
         "[s]\nk=new\r\nx=1\n"},
        {"same value leaves the line alone", "[s]\nk=v\n", "s", "k", "v", "[s]\nk=v\n"},
        {"replace in the first of two same keys", "[s]\r\nk=1\r\nk=2\r\n", "s", "K", "3",
         "[s]\r\nk=3\r\nk=2\r\n"},
        {"new key after the last non-blank line", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "z", "3",
         "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
        {"comments count as content", "[a]\r\n; note\r\n \t\r\n", "a", "k", "v",
         "[a]\r\n; note\r\nk=v\r\n \t\r\n"},
        {"new key in a header-only last line", "[a]", "a", "k", "v", "[a]\r\nk=v\r\n"},
        {"new key in the first same-named section", "[s]\r\na=1\r\n[S]\r\nb=2\r\n", "s", "b", "3",
         "[s]\r\na=1\r\nb=3\r\n[S]\r\nb=2\r\n"},
        {"new section at the end, no blank line", "[a]\r\nx=1\r\n", "b", "y", "2",
         "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
        {"missing final line end added before a key", "[a]\r\nx=1", "a", "y", "2",
         "[a]\r\nx=1\r\ny=2\r\n"},
        {"missing final line end added before a section", "[a]\r\nx=1", "b", "y", "2",
         "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
        {"replace of a last line without line end", "[a]\r\nx=1", "a", "x", "2", "[a]\r\nx=2\r\n"},
        {"empty document", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"lines before any section are left out", "k=1\r\n", "s", "k", "2",
         "k=1\r\n[s]\r\nk=2\r\n"},
        {"'[' line without ']' is no section", "[b\r\n", "b", "k", "v", "[b\r\n[b]\r\nk=v\r\n"},
        {"LF file keeps its own line ends", "[a]\nx=1\n[b]\ny=2\n", "a", "z", "3",
         "[a]\nx=1\nz=3\r\n[b]\ny=2\n"},
        {"names written trimmed", "", " Sec\t", " Key ", "v", "[Sec]\r\nKey=v\r\n"},
        {"value a reader gets back unchanged is written as it is", "", "s", "k", "a \"q\" 'b'",
         "[s]\r\nk=a \"q\" 'b'\r\n"},
        {"blanks around a value are kept between quotes", "", "s", "k", " \"q\" ",
         "[s]\r\nk=\" \"q\" \"\r\n"},
        {"a quoted value keeps its quotes", "", "s", "k", "'x'", "[s]\r\nk=\"'x'\"\r\n"},
        {"a value of blanks", "", "s", "k", " \t", "[s]\r\nk=\" \t\"\r\n"},
        {"a lone quote is no pair", "", "s", "k", "\"", "[s]\r\nk=\"\r\n"},
        {"a padded line that reads back the same is left alone", "[s]\r\nk =  v \r\n", "s", "K",
         "v", "[s]\r\nk =  v \r\n"},
        {"key may start with '[' when the line has no ']'", "", "s", "[k", "v", "[s]\r\n[k=v\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        IniDocument doc = IniDocument::Parse(c.before);
        ASSERT_TRUE(doc.SetValue(c.section, c.key, c.value));
        EXPECT_EQ(doc.Serialize(), c.after);
        // What was written reads back the same from the bytes.
        EXPECT_EQ(IniDocument::Parse(doc.Serialize()).Value(c.section, c.key),
                  doc.Value(c.section, c.key));
        EXPECT_TRUE(doc.Value(c.section, c.key).has_value());
    }
}

TEST(IniWrite, ValueWithLineBreaksIsRefusedAndCannotAddLinesOrSections)
{
    const std::string before = "[s]\r\nk=1\r\n";
    IniDocument doc = IniDocument::Parse(before);
    EXPECT_FALSE(doc.SetValue("s", "k", "x\r\n[evil]\r\nk=2\n\0=3"s));
    EXPECT_FALSE(doc.SetValue("s", "j", "\r"));
    EXPECT_FALSE(doc.SetValue("t", "j", "a\nb"));
    EXPECT_FALSE(doc.SetValue("s", "j", "a\0b"s));
    EXPECT_EQ(doc.Serialize(), before);
}

// A write is refused unless the key then reads back exactly as written.
TEST(IniWrite, WhatWouldReadBackDifferentlyIsRefusedAndChangesNothing)
{
    const struct {
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        {"", "k", "v"},           {" \t", "k", "v"},    {"s", "", "v"},     {"s", "\r\n", "v"},
        {"a]b", "k", "v"},                            // the name would end at the ']'
        {"[s]", "k", "v"},        {"s", "a=b", "v"},  // the name would end at the '='
        {"s", "=k", "v"},         {"s\rt", "k", "v"},   {"s", "k\nj", "v"}, {"s\0t"s, "k", "v"},
        {"s", "k\0j"s, "v"},      {"s", "[x]", "v"},     // the line would be a section header
        {"s", "[x]y", "v"},       {"s", "[k", "v]"},     // "[k=v]" too
        {"s", "[k", "a]b"},       {"s", "[k", "\"]\""},  // and its quoted form
        {"s", ";k", "v"},  // a comment line to people and most readers
        {"s", "; k", "v"},        {"s", "k", "a\rb"},   {"s", "k", "\n"},   {"s", "k", "a\0"s},
        {"s", "new", "a\r\n[x]"},
    };
    const std::string before = "[s]\r\nk=1";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.section) + " / " + testing::PrintToString(c.key) +
                     " = " + testing::PrintToString(c.value));
        IniDocument doc = IniDocument::Parse(before);
        EXPECT_FALSE(doc.SetValue(c.section, c.key, c.value));
        EXPECT_EQ(doc.Serialize(), before);
    }
}

// Whether two names address the same key, as the engine matches names.
bool SameKey(const std::string& s1, const std::string& k1, const std::string& s2,
             const std::string& k2)
{
    IniDocument doc;
    return doc.SetValue(s1, k1, "1") && doc.SetValue(s2, k2, "2") && doc.Value(s1, k1) == "2";
}

// Random names and values, heavy in the bytes the reader cares about: each
// write is refused, or the key reads back exactly from the written bytes and
// every other key is unchanged.
TEST(IniWrite, EveryAcceptedWriteReadsBackExactly)
{
    const char alphabet[] = {'[',  ']', '=', ';', '"',    '\'',   ' ',    '\t',   '\r',   '\n',
                             '\0', 'a', 'K', '1', '\x01', '\x8c', '\x63', '\xb0', '\xa1', '\xff'};
    std::mt19937 rng(31337);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 6);
    auto text = [&] {
        std::string t(static_cast<std::size_t>(length(rng)), 'x');
        for (char& c : t)
            c = alphabet[pick(rng)];
        return t;
    };
    const std::string starts[] = {"", "[s]\r\nk=1\r\n[t]\nx = \"2\" \n",
                                  "\xef\xbb\xbf[s]\r\nk=\xea\xb0\x80\r\n"};
    int accepted = 0;
    int refused = 0;
    // Many short runs from each start keep the documents small and varied.
    for (int run = 0; run < 30; ++run) {
        const std::string& start = starts[run % std::size(starts)];
        IniDocument doc = IniDocument::Parse(start);
        std::vector<std::pair<std::string, std::string>> names;  // every key seen so far
        for (const std::string& s : doc.Sections()) {
            for (const std::string& k : doc.Keys(s))
                names.emplace_back(s, k);
        }
        for (int i = 0; i < 150; ++i) {
            const std::string section = i % 3 == 0 ? "s" : text();
            const std::string key = i % 2 == 0 ? "k" : text();
            const std::string value = text();
            std::vector<std::optional<std::string>> others;
            for (const auto& [s, k] : names)
                others.push_back(doc.Value(s, k));
            const std::string bytes = doc.Serialize();
            auto what = [&] {
                return testing::PrintToString(section) + " / " + testing::PrintToString(key) +
                       " = " + testing::PrintToString(value) + " in " +
                       testing::PrintToString(bytes);
            };
            if (!doc.SetValue(section, key, value)) {
                ++refused;
                ASSERT_EQ(doc.Serialize(), bytes) << what();
                continue;
            }
            ++accepted;
            const IniDocument back = IniDocument::Parse(doc.Serialize());
            ASSERT_EQ(back.Value(section, key), value) << what();
            for (std::size_t n = 0; n < names.size(); ++n) {
                const auto& [s, k] = names[n];
                if (back.Value(s, k) != others[n] && !SameKey(s, k, section, key))
                    ADD_FAILURE() << "key " << testing::PrintToString(s) << " / "
                                  << testing::PrintToString(k) << " changed by " << what();
            }
            doc = back;
            names.emplace_back(section, key);
        }
    }
    // Both outcomes were met often enough for the test to mean something.
    EXPECT_GT(accepted, 1000) << refused;
    EXPECT_GT(refused, 1000) << accepted;
}

TEST(IniWrite, EraseKeyAndSection)
{
    IniDocument doc = IniDocument::Parse("[a]\r\nx=1\r\nX=2\r\n[B]\r\ny=1\r\n[b]\r\nz=1\r\n"
                                         "[c]\r\nw=1");
    doc.EraseKey("A", "x");
    EXPECT_EQ(doc.Value("a", "x"), "2") << "the shadowed duplicate becomes visible";
    doc.EraseSection("b");
    EXPECT_EQ(doc.Serialize(), "[a]\r\nX=2\r\n[c]\r\nw=1");
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"a", "c"}));
    doc.EraseSection("c");
    // The last remaining line already ends in CR LF, so nothing merges.
    ASSERT_TRUE(doc.SetValue("d", "k", "v"));
    EXPECT_EQ(doc.Serialize(), "[a]\r\nX=2\r\n[d]\r\nk=v\r\n");
    doc.EraseKey("a", "nothing");
    doc.EraseSection("nothing");
    EXPECT_EQ(doc.Serialize(), "[a]\r\nX=2\r\n[d]\r\nk=v\r\n");
}

// Big sections and many sections go through hash indexes; the rules must not
// change with size.
TEST(IniWrite, LargeDocumentsFollowTheSameRules)
{
    std::string text = "[big]\r\n";
    for (int i = 0; i < 40; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    text += "KEY5=shadowed\r\n\r\n";
    for (int i = 0; i < 300; ++i)
        text += "[s" + std::to_string(i) + "]\r\nv=" + std::to_string(i) + "\r\n";
    IniDocument doc = IniDocument::Parse(text);

    EXPECT_EQ(doc.Value("BIG", "key5"), "5");
    ASSERT_TRUE(doc.SetValue("big", "new", "n"));
    EXPECT_EQ(doc.Value("big", "NEW"), "n");
    doc.EraseKey("big", "key5");
    EXPECT_EQ(doc.Value("big", "key5"), "shadowed");
    EXPECT_EQ(doc.Value("big", "key6"), "6");

    for (int i = 0; i < 300; i += 3) {
        doc.EraseSection("s" + std::to_string(i));
        doc.EraseSection("S" + std::to_string(i + 1));
    }
    ASSERT_TRUE(doc.SetValue("s2", "w", "x"));
    ASSERT_TRUE(doc.SetValue("s0", "v", "again"));
    const IniDocument back = IniDocument::Parse(doc.Serialize());
    for (const IniDocument* d : {static_cast<const IniDocument*>(&doc), &back}) {
        for (int i = 0; i < 300; ++i) {
            const std::string s = "s" + std::to_string(i);
            SCOPED_TRACE(s);
            if (i == 0)
                EXPECT_EQ(d->Value(s, "v"), "again");
            else if (i % 3 == 2)
                EXPECT_EQ(d->Value(s, "v"), std::to_string(i));
            else
                EXPECT_FALSE(d->HasSection(s));
        }
        EXPECT_EQ(d->Value("s2", "w"), "x");
        EXPECT_EQ(d->Sections().size(), 1u + 100u + 1u);
        EXPECT_EQ(d->Sections().back(), "s0");
    }
    // The big section kept its blank line after the inserted key.
    EXPECT_NE(doc.Serialize().find("KEY5=shadowed\r\nnew=n\r\n\r\n[s2]"), std::string::npos);
}

TEST(IniDocument, CopiesAreIndependent)
{
    IniDocument a = IniDocument::Parse("[s]\r\nk=1\r\n");
    IniDocument b = a;
    ASSERT_TRUE(b.SetValue("s", "k", "2"));
    EXPECT_EQ(a.Value("s", "k"), "1");
    EXPECT_EQ(b.Value("s", "k"), "2");
    IniDocument c = std::move(b);
    a = c;
    EXPECT_EQ(a.Value("s", "k"), "2");
    IniDocument empty;
    EXPECT_EQ(empty.Serialize(), "");
    EXPECT_TRUE(empty.SetValue("s", "k", "v"));
    EXPECT_EQ(empty.Serialize(), "[s]\r\nk=v\r\n");
}

// ---------------------------------------------------------------------------
// Files with a byte-order mark.

// Log lines of one category while alive.
class LogCapture {
public:
    explicit LogCapture(const char* category)
    {
        category_ = category;
        lines_.clear();
        previous_ = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static const std::vector<std::string>& Lines() { return lines_; }

private:
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && category_ == context.category)
            lines_.push_back(text.toStdString());
    }
    static inline std::string category_;
    static inline std::vector<std::string> lines_;
    QtMessageHandler previous_ = nullptr;
};

std::string Utf16(const char* utf8, bool littleEndian)
{
    const std::u16string units = QString::fromUtf8(utf8).toStdU16String();
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : units) {
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// A file an editor saved in UTF-8 with its mark: the first section is found,
// names and values are CP949 to the program, and a write keeps the mark, the
// UTF-8 and every line it does not change.
TEST(IniEncoding, Utf8WithByteOrderMarkIsReadAndWrittenAsUtf8)
{
    // [SSINFO] id=x / [info] 설명=휴대폰 / memo=snow ☃ (no CP949 form)
    const std::string file = "\xEF\xBB\xBF[SSINFO]\r\nid=x\r\n[info]\r\n"
                             "\xEC\x84\xA4\xEB\xAA\x85=\xED\x9C\xB4\xEB\x8C\x80\xED\x8F\xB0\r\n"
                             "memo=snow \xE2\x98\x83\r\n";
    IniDocument doc = IniDocument::Parse(file);
    EXPECT_EQ(doc.FileEncoding(), IniDocument::Encoding::Utf8);
    EXPECT_TRUE(doc.IsWritable());
    EXPECT_EQ(doc.Serialize(), file);
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"SSINFO", "info"}));
    EXPECT_EQ(doc.Value("ssinfo", "id"), "x");
    EXPECT_EQ(doc.Value("info", "\xbc\xb3\xb8\xed"), "\xc8\xde\xb4\xeb\xc6\xf9");  // CP949
    EXPECT_EQ(doc.Value("info", "memo"), "snow ?");

    // 한 in CP949 goes in as UTF-8; the line with ☃ is not rewritten for a
    // value it already reads as.
    ASSERT_TRUE(doc.SetValue("SSINFO", "id", "\xc7\xd1"));
    ASSERT_TRUE(doc.SetValue("info", "memo", "snow ?"));
    ASSERT_TRUE(doc.SetValue("info", "\xbc\xb3\xb8\xed", "2"));
    ASSERT_TRUE(doc.SetValue("new", "k", "v"));
    EXPECT_EQ(doc.Serialize(), "\xEF\xBB\xBF[SSINFO]\r\nid=\xED\x95\x9C\r\n[info]\r\n"
                               "\xEC\x84\xA4\xEB\xAA\x85=2\r\nmemo=snow \xE2\x98\x83\r\n"
                               "[new]\r\nk=v\r\n");
    // A key whose name lost a character to '?' keeps its name as the file has it.
    IniDocument lossy = IniDocument::Parse("\xEF\xBB\xBF[s]\r\n\xE2\x98\x83=1\r\n");
    ASSERT_TRUE(lossy.SetValue("s", "?", "2"));
    EXPECT_EQ(lossy.Serialize(), "\xEF\xBB\xBF[s]\r\n\xE2\x98\x83=2\r\n");

    // Bytes that are no CP949 text cannot go into a Unicode file unchanged.
    const std::string before = doc.Serialize();
    EXPECT_FALSE(doc.SetValue("info", "k", "a\xb0"));  // a lead byte without its pair
    EXPECT_FALSE(doc.SetValue("info", "\xb0", "v"));
    EXPECT_FALSE(doc.SetValue("\xb0", "k", "v"));
    EXPECT_EQ(doc.Serialize(), before);
}

TEST(IniEncoding, Utf16IsReadAsUnicodeAndNeverChanged)
{
    for (const bool le : {true, false}) {
        SCOPED_TRACE(le ? "UTF-16 LE" : "UTF-16 BE");
        const std::string file = Utf16("[SSINFO]\r\nid= \"x\" \r\n[info]\r\n설명=한 ☃\r\n", le);
        IniDocument doc = IniDocument::Parse(file);
        EXPECT_EQ(doc.FileEncoding(),
                  le ? IniDocument::Encoding::Utf16Le : IniDocument::Encoding::Utf16Be);
        EXPECT_FALSE(doc.IsWritable());
        EXPECT_EQ(doc.Value("SSINFO", "id"), "x");
        EXPECT_EQ(doc.Value("info", "\xbc\xb3\xb8\xed"), "\xc7\xd1 ?");
        EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"SSINFO", "info"}));

        LogCapture log("kemsa.files");
        EXPECT_FALSE(doc.SetValue("SSINFO", "id", "y"));
        doc.EraseKey("SSINFO", "id");
        doc.EraseSection("info");
        EXPECT_EQ(doc.Serialize(), file);
        EXPECT_EQ(doc.Value("SSINFO", "id"), "x");
        EXPECT_EQ(LogCapture::Lines().size(), 1u);
    }
}

TEST(IniEncoding, WritesToAUtf16FileFailWithAWarningAndChangeNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kemsa.ini"));
    for (const bool le : {true, false}) {
        SCOPED_TRACE(le ? "UTF-16 LE" : "UTF-16 BE");
        const std::string file = Utf16("[INFO]\r\nTOTALSEND1=3\r\n", le);
        WriteBytes(path, file);
        EXPECT_EQ(IniFile::Read(path, "info", "totalsend1", ""), "3");

        LogCapture log("kemsa.files");
        EXPECT_FALSE(IniFile::Write(path, "INFO", "TOTALSEND1", "4"));
        EXPECT_FALSE(IniFile::Update(path, [](IniDocument&) { return true; }));
        EXPECT_FALSE(IniFile::Save(path, IniDocument::Parse("[INFO]\r\nTOTALSEND1=4\r\n")));
        EXPECT_FALSE(IniFile::Save(dir.filePath(QStringLiteral("copy.ini")), IniFile::Load(path)));
        EXPECT_EQ(ReadBytes(path), file);
        EXPECT_EQ(FolderEntries(dir.path()), QStringList{"kemsa.ini"});
        ASSERT_EQ(LogCapture::Lines().size(), 4u);
        EXPECT_NE(LogCapture::Lines()[0].find("UTF-16"), std::string::npos);
        EXPECT_NE(LogCapture::Lines()[0].find("kemsa.ini"), std::string::npos);
    }
}

TEST(IniEncoding, AWriteKeepsTheUtf8MarkOfTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kemsa.ini"));
    WriteBytes(path, "\xEF\xBB\xBF[SSINFO]\r\nid=A1B2\r\n");
    EXPECT_EQ(IniFile::Read(path, "SSINFO", "id", "default"), "A1B2");
    ASSERT_TRUE(IniFile::Write(path, "SSINFO", "pw", "C3"));
    ASSERT_TRUE(IniFile::Write(path, "INFO", "TOTALSEND1", "1"));
    EXPECT_EQ(ReadBytes(path),
              "\xEF\xBB\xBF[SSINFO]\r\nid=A1B2\r\npw=C3\r\n[INFO]\r\nTOTALSEND1=1\r\n");
    EXPECT_EQ(IniFile::Load(path).Sections(), (std::vector<std::string>{"SSINFO", "INFO"}));
}

// ---------------------------------------------------------------------------
// Parsing arbitrary bytes.

TEST(IniParse, UntouchedBytesRoundTrip)
{
    const std::string inputs[] = {
        "",
        "a",
        "\r\n",
        "a\r\n",
        "a\n",
        "a\r",
        "\r\r\n\n\r",
        "a\n\rb",
        "[s]\rk=v\r\nx=y\nz",
        "[s]\r\n\r\n\r\n",
        "\0\0[s]\0\r\n\0k\0=\0"s,
        "\xef\xbb\xbf[s]\r\nk=v\r\n",
    };
    for (const std::string& in : inputs) {
        SCOPED_TRACE(testing::PrintToString(in));
        EXPECT_EQ(IniDocument::Parse(in).Serialize(), in);
    }
}

TEST(IniParse, RandomJunkRoundTripsAndStaysEditable)
{
    // Heavy in the bytes the parser cares about, so that the junk holds
    // headers, keys, quotes and every kind of line end.
    const char alphabet[] = {'[',  ']', '=', '\r', '\n', '\0',   ' ',    '\t',   '"',
                             '\'', 'a', 'A', 'k',  's',  '\x8c', '\x63', '\xff', '\x80'};
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet));
    std::string junk;
    junk.reserve(1 << 18);
    while (junk.size() < (1u << 18)) {
        const int i = pick(rng);
        junk += i < static_cast<int>(sizeof alphabet) ? alphabet[i] : static_cast<char>(rng());
    }

    IniDocument doc = IniDocument::Parse(junk);
    ASSERT_EQ(doc.Serialize(), junk);

    const std::vector<std::string> sections = doc.Sections();
    ASSERT_GT(sections.size(), 100u) << "the junk should hold many headers";
    std::vector<std::pair<std::string, std::optional<std::string>>> seen;
    for (const std::string& s : sections) {
        for (const std::string& k : doc.Keys(s))
            seen.emplace_back(s + "\n" + k, doc.Value(s, k));
    }
    ASSERT_GT(seen.size(), 100u);

    ASSERT_TRUE(doc.SetValue("fresh section", "fresh key", "v"));
    const IniDocument back = IniDocument::Parse(doc.Serialize());
    EXPECT_EQ(back.Value("fresh section", "fresh key"), "v");
    for (const auto& [where, value] : seen) {
        const std::size_t nl = where.find('\n');
        EXPECT_EQ(back.Value(where.substr(0, nl), where.substr(nl + 1)), value);
    }
}

TEST(IniParse, HundredKilobyteLines)
{
    const std::string big(100 * 1024, 'x');
    const std::string junk(100 * 1024, '\x8c');
    const std::string text = "[s]\r\nk=" + big + "\r\n" + junk;
    IniDocument doc = IniDocument::Parse(text);
    EXPECT_EQ(doc.Serialize(), text);
    EXPECT_EQ(doc.Value("s", "k"), big);
    ASSERT_TRUE(doc.SetValue("s", big.substr(0, 50000), "y"));
    EXPECT_EQ(doc.Serialize(), text + "\r\n" + big.substr(0, 50000) + "=y\r\n");
}

// ---------------------------------------------------------------------------
// Files written by a Windows copy of the program (CP949, CR LF).

TEST(IniFixtures, UntouchedFilesRoundTripAndReadAsExpected)
{
    const std::string list = ReadBytes(Fixture("listinfo.kms"));
    const std::string group = ReadBytes(Fixture("친구들.kul"));
    ASSERT_EQ(list.size(), 297u);
    ASSERT_EQ(group.size(), 256u);

    const IniDocument l = IniDocument::Parse(list);
    EXPECT_EQ(l.Serialize(), list);
    // "설명" and its default text, as the CP949 bytes in the file.
    EXPECT_EQ(l.Value("info", "\xbc\xb3\xb8\xed"),
              "KEMSA \xc8\xde\xb4\xeb\xc6\xf9 \xb9\xae\xc1\xa6\xb8\xde\xbc\xbc\xc1\xf6 "
              "\xb9\xdf\xbc\xdb \xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5 << rize >> Ver[1]");
    EXPECT_EQ(l.Value("INFO", "ListCount"), "4");
    EXPECT_EQ(l.Value("i1", "info"), "\xc4\xa3\xb1\xb8\xb5\xe9.kul");
    EXPECT_EQ(l.Value("i3", "name"), std::nullopt);
    EXPECT_EQ(l.Value("i4", "name"), "\xb1\xe8:\xc6\xc0\xc0\xe5;");
    EXPECT_EQ(l.Sections(), (std::vector<std::string>{"info", "i1", "i2", "i3", "i4", "i5"}));

    const IniDocument g = IniDocument::Parse(group);
    EXPECT_EQ(g.Serialize(), group);
    EXPECT_EQ(g.Value("i3", "name"), "\x8c\x63\xb9\xe6\xb0\xa2\xc7\xcf");
    EXPECT_EQ(g.Value("i3", "chk"), std::nullopt);
    EXPECT_EQ(g.Value("memo", "note"), "kept through a save");
}

TEST(IniFixtures, OneChangeTouchesOnlyItsLine)
{
    const std::string list = ReadBytes(Fixture("listinfo.kms"));
    const std::string group = ReadBytes(Fixture("친구들.kul"));

    {
        SCOPED_TRACE("replace in place");
        IniDocument doc = IniDocument::Parse(list);
        ASSERT_TRUE(doc.SetValue("I2", "ATT", "1"));
        std::string want = list;
        const std::size_t at = want.find("att=2", want.find("[i2]"));
        ASSERT_NE(at, std::string::npos);
        want.replace(at, 5, "att=1");
        EXPECT_EQ(doc.Serialize(), want);
    }
    {
        SCOPED_TRACE("append a key to a middle section");
        IniDocument doc = IniDocument::Parse(group);
        ASSERT_TRUE(doc.SetValue("i3", "chk", "0"));
        EXPECT_EQ(doc.Serialize(), InsertBefore(group, "[i4]", "chk=0\r\n"));
    }
    {
        SCOPED_TRACE("append a section");
        IniDocument doc = IniDocument::Parse(list);
        ASSERT_TRUE(doc.SetValue("i6", "name", "\xc7\xd1"));
        EXPECT_EQ(doc.Serialize(), list + "[i6]\r\nname=\xc7\xd1\r\n");
    }
}

// ---------------------------------------------------------------------------
// IniFile: single-key access, atomic writes, the lock.

class IniFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Dir() const { return dir_.path(); }

    QTemporaryDir dir_;
};

TEST_F(IniFileTest, MissingFileReadsAsDefaultAndWriteCreatesIt)
{
    const QString path = Path("new.ini");
    bool ok = true;
    EXPECT_EQ(IniFile::Load(path, &ok).Serialize(), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(IniFile::Read(path, "s", "k", "def"), "def");

    ASSERT_TRUE(IniFile::Write(path, "s", "k", "v"));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=v\r\n");
    EXPECT_EQ(IniFile::Read(path, "S", "K", "def"), "v");
    EXPECT_EQ(IniFile::Read(path, "s", "other", "def"), "def");
    IniFile::Load(path, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(FolderEntries(Dir()), QStringList{"new.ini"});
}

TEST_F(IniFileTest, KoreanFileNameAndFixtureBytesSurviveAWrite)
{
    const QString path = Path(QString::fromUtf8("친구들.kul"));
    ASSERT_TRUE(QFile::copy(Fixture("친구들.kul"), path));
    const std::string before = ReadBytes(path);

    EXPECT_EQ(IniFile::Read(path, "memo", "note", ""), "kept through a save");
    ASSERT_TRUE(IniFile::Write(path, "i3", "chk", "0"));
    EXPECT_EQ(ReadBytes(path), InsertBefore(before, "[i4]", "chk=0\r\n"));
    EXPECT_EQ(IniFile::Read(path, "i3", "chk", "1"), "0");
}

TEST_F(IniFileTest, WriteFailsWhenTheFolderIsMissing)
{
    const QString path = Path("missing/a.ini");
    EXPECT_FALSE(IniFile::Write(path, "s", "k", "v"));
    EXPECT_FALSE(IniFile::Save(path, IniDocument::Parse("[s]\r\nk=v\r\n")));
    EXPECT_FALSE(IniFile::Update(path, [](IniDocument&) { return true; }));
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    EXPECT_TRUE(FolderEntries(Dir()).isEmpty());
}

TEST_F(IniFileTest, FailedOrThrowingEditLeavesTheFileAlone)
{
    const QString path = Path("a.ini");
    const std::string before = "[s]\r\nk=1\r\n";
    WriteBytes(path, before);
    const std::uint64_t inode = Inode(path);

    EXPECT_FALSE(IniFile::Update(path, [](IniDocument& d) {
        d.SetValue("s", "k", "2");
        return false;
    }));
    EXPECT_FALSE(IniFile::Update(path, [](IniDocument& d) -> bool {
        d.SetValue("s", "k", "3");
        throw std::runtime_error("edit failed");
    }));
    EXPECT_FALSE(IniFile::Write(path, "s", "bad=key", "v"));
    EXPECT_FALSE(IniFile::Update(path, nullptr));

    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(Inode(path), inode);
    EXPECT_EQ(FolderEntries(Dir()), QStringList{"a.ini"}) << "no lock or temporary file left";
}

TEST_F(IniFileTest, WritesReplaceTheFileWholeAndOnlyWhenSomethingChanged)
{
    const QString path = Path("a.ini");
    WriteBytes(path, "[s]\nk=1\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
    const std::uint64_t inode = Inode(path);

    // An unchanged value is not written at all.
    ASSERT_TRUE(IniFile::Write(path, "s", "k", "1"));
    EXPECT_EQ(Inode(path), inode);

    // A reader that opened the old file keeps seeing it whole: the new bytes
    // arrive as a different file renamed over the name, never by rewriting in
    // place.
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(IniFile::Write(path, "s", "k", "2"));
    EXPECT_EQ(reader.readAll(), QByteArray("[s]\nk=1\n"));
    EXPECT_NE(Inode(path), inode);
    EXPECT_EQ(ReadBytes(path), "[s]\nk=2\r\n");
    EXPECT_EQ(Mode(path), 0640u) << "the replacement keeps the old file's permissions";

    // Save always replaces the whole file with the document.
    IniDocument doc = IniDocument::Parse("[t]\r\nx=1");
    ASSERT_TRUE(IniFile::Save(path, doc));
    EXPECT_EQ(ReadBytes(path), "[t]\r\nx=1");
    EXPECT_EQ(FolderEntries(Dir()), QStringList{"a.ini"});
}

TEST_F(IniFileTest, TwoWritersAtOnceLoseNoKeys)
{
    const QString path = Path("shared.ini");
    constexpr int kPerWriter = 40;
    bool okA = true;
    bool okB = true;
    auto writer = [&path](const std::string& prefix, bool* ok) {
        for (int i = 0; i < kPerWriter; ++i) {
            // Each writer also bumps a key of its own in a shared section, so
            // the two keep rewriting the same lines.
            *ok &= IniFile::Write(path, "shared", prefix + std::to_string(i), std::to_string(i));
            *ok &= IniFile::Update(path, [&](IniDocument& d) {
                const int n = std::stoi(d.Value("count", prefix, "0"));
                return d.SetValue("count", prefix, std::to_string(n + 1));
            });
        }
    };
    std::thread a(writer, "a", &okA);
    std::thread b(writer, "b", &okB);
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);

    const IniDocument doc = IniFile::Load(path);
    for (const char* prefix : {"a", "b"}) {
        EXPECT_EQ(doc.Value("count", prefix), std::to_string(kPerWriter)) << prefix;
        for (int i = 0; i < kPerWriter; ++i)
            EXPECT_EQ(doc.Value("shared", prefix + std::to_string(i)), std::to_string(i))
                << prefix << i;
    }
    EXPECT_EQ(FolderEntries(Dir()), QStringList{"shared.ini"});
}

TEST_F(IniFileTest, LockLeftByADeadProcessDoesNotBlock)
{
    const QString path = Path("a.ini");

    // A copy that takes the lock and dies without releasing it.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        FileLock lock(path);
        ::_exit(lock.Acquire(1000) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(path + ".lock"));

    EXPECT_TRUE(IniFile::Write(path, "s", "k", "v"));
    EXPECT_EQ(IniFile::Read(path, "s", "k", ""), "v");
    EXPECT_EQ(FolderEntries(Dir()), QStringList{"a.ini"});
}

TEST_F(IniFileTest, HeldLockMakesOthersWaitUntilReleased)
{
    const QString path = Path("a.ini");
    FileLock holder(path);
    ASSERT_TRUE(holder.Acquire(0));
    FileLock waiter(path);
    EXPECT_FALSE(waiter.Acquire(50));
    holder.Release();
    EXPECT_TRUE(waiter.Acquire(0));
    waiter.Release();
    EXPECT_EQ(FolderEntries(Dir()), QStringList{});
}

// Runs `check` as a user for whom permission bits count: in this process when
// it is not the superuser, else in a child that becomes "nobody". The child's
// exit status is the number of failed checks; 255 when it could not drop its
// rights.
int RunUnprivileged(const std::function<int()>& check)
{
    if (::geteuid() != 0)
        return check();
    const struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return 255;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = ::fork();
    if (child < 0)
        return 255;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(255);
        ::_exit(std::min(check(), 254));
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 255;
    return WEXITSTATUS(status);
}

// A shared folder whose files may be written but which takes no new file: no
// temporary file and no lock file can be made there, so the file is written
// in place, under a lock on the file itself.
TEST_F(IniFileTest, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    ASSERT_TRUE(QFile::setPermissions(
        Dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                   QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const QString folder = Path("shared");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/kemsa.ini";
    WriteBytes(path, "[INFO]\r\nTOTALSEND1=12345\r\n; note\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const std::uint64_t inode = Inode(path);

    const int failed = RunUnprivileged([&] {
        int failures = 0;
        // The folder must really refuse a new file for this test to mean anything.
        QFile probe(folder + "/probe");
        if (probe.open(QIODevice::WriteOnly))
            return 200;
        failures += !IniFile::Write(path, "INFO", "TOTALSEND1", "7");           // shorter
        failures += !IniFile::Write(path, "INFO", "SENDTIME", "202401020304");  // longer
        failures += IniFile::Read(path, "info", "totalsend1", "") != "7";
        // A file that is not there cannot be made there.
        failures += IniFile::Write(folder + "/new.ini", "s", "k", "v");
        return failures;
    });
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    if (failed == 255)
        GTEST_SKIP() << "no unprivileged user to run the check as";
    ASSERT_NE(failed, 200) << "the folder took a new file: permissions are not enforced here";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(ReadBytes(path), "[INFO]\r\nTOTALSEND1=7\r\n; note\r\nSENDTIME=202401020304\r\n");
    EXPECT_EQ(Inode(path), inode) << "written in place";
    EXPECT_EQ(FolderEntries(folder), QStringList{"kemsa.ini"}) << "no lock or temporary file";
}

// A copy that writes in place and one that replaces the file meet on the
// file's own lock: while one holds it, the other waits.
TEST_F(IniFileTest, TheTargetItselfIsLockedToo)
{
    const QString path = Path("a.ini");
    WriteBytes(path, "[s]\r\nk=1\r\n");
    FileLock holder(path);
    ASSERT_TRUE(holder.Acquire(0));
    ASSERT_TRUE(QFile::remove(path + ".lock"));  // as if it could not be made
    FileLock other(path);
    EXPECT_FALSE(other.Acquire(50)) << "the target's lock holds on its own";
    holder.Release();
    EXPECT_TRUE(other.Acquire(0));
}

// The paths (with " (deleted)" for a removed file) that `pid` holds open.
QStringList OpenFiles(pid_t pid)
{
    QStringList out;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd :
         QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds + "/" + fd).constData(), target, sizeof target);
        if (n > 0)
            out << QFile::decodeName(QByteArray(target, static_cast<int>(n)));
    }
    return out;
}

// A waiter that opened the lock file before its holder released it, and
// locks it after the holder removed it, holds a file no longer at the path:
// the next copy makes a new lock file and takes that. The waiter must see it
// and wait for the new one, or two copies hold the lock at once.
TEST_F(IniFileTest, ALockOnARemovedLockFileDoesNotCount)
{
    const QString path = Path("a.ini");
    const QByteArray lockPath = QFile::encodeName(path + ".lock");

    // The first holder, by hand, so its steps can be taken one by one.
    const int first = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);

    int report[2];
    int go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t waiter = ::fork();
    ASSERT_NE(waiter, -1);
    if (waiter == 0) {
        // The first holder's lock is the parent's alone.
        ::close(first);
        ::close(report[0]);
        ::close(go[1]);
        FileLock lock(path);
        const char got = lock.Acquire(30000) ? 'T' : 'F';
        (void)!::write(report[1], &got, 1);
        char c = 0;
        (void)!::read(go[0], &c, 1);  // hold until told
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(go[0]);
    const QString lockName = QFile::decodeName(lockPath);
    auto waiterHolds = [&](const QString& name) { return OpenFiles(waiter).contains(name); };
    auto waitFor = [](const std::function<bool()>& condition) {
        QDeadlineTimer deadline(20000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
        }
        return true;
    };

    // The waiter has the first lock file open and waits on it.
    ASSERT_TRUE(waitFor([&] { return waiterHolds(lockName); }));
    // The holder releases as FileLock does, removing the file first; a third
    // copy comes in between and takes a new lock file; only then does the
    // first holder's lock end.
    ASSERT_EQ(::unlink(lockPath.constData()), 0);
    FileLock third(path);
    ASSERT_TRUE(third.Acquire(0));
    ::close(first);

    // The waiter now gets the removed file's lock. It must let it go and wait
    // on the third copy's file, not report the lock as its own.
    pollfd reported{report[0], POLLIN, 0};
    ASSERT_TRUE(waitFor([&] {
        return ::poll(&reported, 1, 0) == 1 ||
               (waiterHolds(lockName) && !waiterHolds(lockName + " (deleted)"));
    }));
    EXPECT_EQ(::poll(&reported, 1, 0), 0)
        << "the waiter took the lock while the third copy held it";

    third.Release();
    char got = 0;
    ASSERT_EQ(::read(report[0], &got, 1), 1);
    EXPECT_EQ(got, 'T') << "the waiter gets the lock once the third copy is done";
    (void)!::write(go[1], "x", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
    ::close(report[0]);
    ::close(go[1]);
}

}  // namespace
}  // namespace kemsa
