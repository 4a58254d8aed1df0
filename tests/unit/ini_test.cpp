#include "core/filelock.h"
#include "core/ini.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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
        if (path != QStringLiteral("/dev/zero"))
            EXPECT_FALSE(IniFile::Write(path, "info", "count", "2"));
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
        {"value written as passed", "", "s", "k", " \"q\" ", "[s]\r\nk= \"q\" \r\n"},
        {"CR, LF and NUL in a value become blanks", "", "s", "k", "a\r\n[x]\nb\0c"s,
         "[s]\r\nk=a  [x] b c\r\n"},
        {"key may start with '[' when it has no ']'", "", "s", "[k", "v", "[s]\r\n[k=v\r\n"},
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

TEST(IniWrite, ValueWithLineBreaksCannotAddLinesOrSections)
{
    IniDocument doc = IniDocument::Parse("[s]\r\nk=1\r\n");
    ASSERT_TRUE(doc.SetValue("s", "k", "x\r\n[evil]\r\nk=2\n\0=3"s));
    ASSERT_TRUE(doc.SetValue("s", "j", "\r"));
    const IniDocument back = IniDocument::Parse(doc.Serialize());
    EXPECT_EQ(back.Sections(), (std::vector<std::string>{"s"}));
    EXPECT_EQ(back.Keys("s"), (std::vector<std::string>{"k", "j"}));
    EXPECT_EQ(back.Value("s", "k"), "x  [evil]  k=2  =3");
    EXPECT_EQ(back.Value("s", "j"), "");
}

TEST(IniWrite, UnusableNamesAreRejectedAndChangeNothing)
{
    const struct {
        std::string section;
        std::string key;
    } cases[] = {
        {"", "k"},      {" \t", "k"},   {"s", ""},    {"s", "\r\n"}, {"a]b", "k"},
        {"[s]", "k"},   {"s", "a=b"},   {"s", "=k"},  {"s\rt", "k"}, {"s", "k\nj"},
        {"s\0t"s, "k"}, {"s", "k\0j"s}, {"s", "[x]"}, {"s", "[x]y"},
    };
    const std::string before = "[s]\r\nk=1";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.section) + " / " + testing::PrintToString(c.key));
        IniDocument doc = IniDocument::Parse(before);
        EXPECT_FALSE(doc.SetValue(c.section, c.key, "v"));
        EXPECT_EQ(doc.Serialize(), before);
    }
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

}  // namespace
}  // namespace kemsa
