// The list files: the main list `listinfo.kms`, the user lists `*.kul`, and
// the group list the windows sit on. Files written by the original program
// (tests/fixtures) are copied into a folder of each test's own.
#include "core/codepage.h"
#include "core/myutill.h"
#include "recipients/grouplist.h"
#include "recipients/listfiles.h"
#include "recipients/record.h"
#include "support/testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace kemsa {
namespace {

using test::Cp;
using test::ReadBytes;
using test::WriteBytes;

// Generous: a loop over every position a damaged count claims would take minutes.
constexpr qint64 kQuickMs = 2000;

// Comparable value form of one record: name and info hold the CP949 bytes, att and chk are plain
// ints, and the defaulted equality lets a whole vector of entries be checked in one EXPECT_EQ.
struct Entry {
    std::string name;
    int att = 0;
    std::string info;
    int chk = 0;
    bool operator==(const Entry&) const = default;
};

// Lets gtest print a mismatching entry with name and info turned to UTF-8, so failure messages
// show readable text instead of raw CP949 bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    return os << '{' << Cp949ToUtf8(e.name) << ", " << e.att << ", " << Cp949ToUtf8(e.info)
              << ", chk " << e.chk << '}';
}

// An entry from UTF-8 literals, in the CP949 bytes the program holds.
Entry E(const char* name, int att, const char* info, int chk = 0)
{
    return {Cp(name), att, Cp(info), chk};
}

// Walks the list with 1-based positions from 1 to Count inclusive and copies each record, so the
// comparison covers order as well as content.
std::vector<Entry> Entries(const RecipientList& list)
{
    std::vector<Entry> out;
    for (int k = 1; k <= list.Count(); ++k) {
        const RecipientRecord& r = *list.Get(k);
        out.push_back({std::string(r.Name()), r.att, std::string(r.Info()), r.chk});
    }
    return out;
}

// Adds entries in the given order; chk is narrowed to uint8_t, so a value above 255 would wrap
// before it reaches the record.
RecipientList ListOf(const std::vector<Entry>& entries)
{
    RecipientList list;
    for (const Entry& e : entries)
        list.Add(RecipientRecord::Make(e.name, e.att, e.info, static_cast<uint8_t>(e.chk)));
    return list;
}

// CP949 lines with CR LF ends, as the original program writes them.
std::string Crlf(const std::vector<std::string>& utf8Lines)
{
    std::string out;
    for (const std::string& l : utf8Lines)
        out += Ks(l) + "\r\n";
    return out;
}

std::string WithoutCr(std::string bytes)
{
    // Removes every CR byte, turning a CR LF file into an LF-only one so the loaders can be
    // checked against both line ends.
    std::erase(bytes, '\r');
    return bytes;
}

std::string Fixture(const char* utf8Name)
{
    // KEMSA_FIXTURES_DIR is a string literal joined at compile time with the slash, so the fixture
    // folder is fixed by the build.
    return ReadBytes(QStringLiteral(KEMSA_FIXTURES_DIR "/") + QString::fromUtf8(utf8Name));
}

// An application folder of the test's own.
class Folder {
public:
    // The temporary folder lives as long as the Folder and is removed with it, so every test or
    // case starts from an empty folder; an invalid one means it could not be created.
    Folder() { EXPECT_TRUE(tmp_.isValid()); }
    // Ends with a slash, so Path can append a bare name and UserListFile and GroupList get a
    // folder prefix they can join stored names to.
    QString Dir() const { return tmp_.path() + QLatin1Char('/'); }
    QString Path(const char* utf8Name) const { return Dir() + QString::fromUtf8(utf8Name); }
    // Returns the path so a caller can write and keep the location in one step.
    QString Write(const char* utf8Name, const std::string& bytes) const
    {
        const QString path = Path(utf8Name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    QString CopyFixture(const char* utf8Name) const { return Write(utf8Name, Fixture(utf8Name)); }
    // The CP949 form of a path inside the folder, as a list file stores it.
    std::string Stored(const char* utf8Name) const { return *ToCp949(Path(utf8Name)); }

private:
    QTemporaryDir tmp_;
};

// What writing a list key by key with the single-key routine leaves: the
// count, then name, att, info (and chk, when marks are given) of every entry.
void WriteListKeyByKey(const RecipientList& list, const char* countKey,
                       const std::vector<bool>* marks, const QString& path)
{
    // Writes through WriteIniValue one key at a time, count first, then name, att and info (and
    // chk) per section; saved files are compared byte for byte with this, so the key order here is
    // the order Save must produce.
    ASSERT_TRUE(WriteIniValue(path, "info", countKey, std::to_string(list.Count())));
    for (int i = 1; i <= list.Count(); ++i) {
        const RecipientRecord& r = *list.Get(i);
        // Sections are numbered from 1, matching the 1-based positions of the list.
        const std::string section = "i" + std::to_string(i);
        ASSERT_TRUE(WriteIniValue(path, section, "name", r.Name()));
        ASSERT_TRUE(WriteIniValue(path, section, "att", std::to_string(r.att)));
        ASSERT_TRUE(WriteIniValue(path, section, "info", r.Info()));
        if (marks) {
            // marks is indexed from 0 while sections start at 1, so it must hold at least Count
            // values; a mark is stored as "1" or "0" only.
            ASSERT_TRUE(WriteIniValue(path, section, "chk", (*marks)[i - 1] ? "1" : "0"));
        }
    }
}

void WriteMainListKeyByKey(const RecipientList& list, const QString& path)
{
    // The main list counts its entries under listcount and stores no chk key.
    WriteListKeyByKey(list, "listcount", nullptr, path);
}

void WriteUserListKeyByKey(const RecipientList& list, const std::vector<bool>& marks,
                           const QString& path)
{
    // User lists count their members under count and store a chk per member.
    WriteListKeyByKey(list, "count", &marks, path);
}

// What the fixture main list loads to: three entries, with the nameless section and the one past
// listcount left out.
const std::vector<Entry> kFixtureMain = {
    E("친구들", kKindGroup, "친구들.kul"),
    E("홍길동", kKindPerson, "010-1234-5678"),
    E("김:팀장;", kKindPerson, "(02) 555-1212"),
};

// The third member has no chk line in the fixture file and still loads with chk 1; the fourth
// stores 2.
const std::vector<Entry> kFixtureMembers = {
    E("김철수", kKindPerson, "010-1111-2222", 1),
    E("이영희", kKindPerson, "010-3333-4444", 0),
    E("똠방각하", kKindPerson, "019-555-6666", 1),
    E("박민수", kKindPerson, "016-777-8888", 2),
};

// ---- main list ---------------------------------------------------------------

TEST(MainListFile, OriginalFileLoadsItsEntriesAndStaysUntouched)
{
    const Folder folder;
    const QString path = folder.CopyFixture("listinfo.kms");
    RecipientList list;
    EXPECT_EQ(LoadMainList(list, path), 3);
    EXPECT_EQ(Entries(list), kFixtureMain);  // i3 has no name; i5 lies beyond listcount
    // The bytes stay equal, so the fixture already carries a description and the load had nothing
    // to add to it.
    EXPECT_EQ(ReadBytes(path), Fixture("listinfo.kms"));

    // The same file with LF line ends, as an editor may leave it.
    const QString lf = folder.Write("lf.kms", WithoutCr(Fixture("listinfo.kms")));
    RecipientList fromLf;
    EXPECT_EQ(LoadMainList(fromLf, lf), 3);
    EXPECT_EQ(Entries(fromLf), kFixtureMain);
}

TEST(MainListFile, LoadRules)
{
    // One byte past the limits the loader keeps: 200 for a name, 255 for info.
    const std::string longName = std::string(250, 'n');
    const std::string longInfo = std::string(300, '7');
    const Entry kept = E("kept", kKindPerson, "1");
    // In the huge-listcount case the entries come from i2, I3 and i1000 in numeric order; i02,
    // i2147483648 (past the int range) and ix give nothing, and the result is 3, not the claimed
    // count. att=0x10 reads as 16 and att=group as 0, which keeps the entry, while a blank att
    // drops it.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int result;
        std::vector<Entry> want;
    } cases[] = {
        {"an entry without name is skipped, the rest renumbered",
         {"[info]", "listcount=3", "[i1]", "name=a", "att=2", "info=1", "[i2]", "att=2", "info=2",
          "[i3]", "name=c", "att=1", "info=c.kul"},
         2,
         {E("a", 2, "1"), E("c", 1, "c.kul")}},
        {"an entry without att, or with only blanks, is skipped",
         {"[info]", "listcount=3", "[i1]", "name=a", "info=1", "[i2]", "name=b", "att=  ", "[i3]",
          "name=c", "att=2"},
         1,
         {E("c", 2, "")}},
        {"no listcount: nothing changes", {"[info]", "listcount=  "}, 0, {kept}},
        {"listcount not a number: nothing read, nothing cleared",
         {"[info]", "listcount=many", "[i1]", "name=a", "att=2"},
         0,
         {kept}},
        {"negative listcount", {"[info]", "listcount=-5", "[i1]", "name=a", "att=2"}, 0, {kept}},
        {"positive listcount without sections empties the list", {"[info]", "listcount=2"}, 0, {}},
        {"sections beyond listcount are ignored",
         {"[info]", "listcount=1", "[i1]", "name=a", "att=2", "[i2]", "name=b", "att=2"},
         1,
         {E("a", 2, "")}},
        {"huge listcount: the sections present, in numeric order",
         {"[info]",    "listcount=2147483647",
          "[i1000]",   "name=z",
          "att=2",     "[i02]",
          "name=zero", "att=2",
          "[ I3 ]",    "name=c",
          "att=2",     "[i2147483648]",
          "name=big",  "att=2",
          "[ix]",      "name=x",
          "att=2",     "[i2]",
          "name=b",    "att=2"},
         3,
         {E("b", 2, ""), E("c", 2, ""), E("z", 2, "")}},
        {"values are trimmed; att is a number or 0",
         {"[info]", "listcount= 3 ", "[i1]", "name=  a b  ", "att= 2 ", "info=  010 1  ", "[i2]",
          "name=hex", "att=0x10", "[i3]", "name=word", "att=group"},
         3,
         {E("a b", 2, "010 1"), E("hex", 16, ""), E("word", 0, "")}},
        {"long texts are cut to 200 and 255 bytes",
         {"[info]", "listcount=1", "[i1]", "name=" + longName, "att=2", "info=" + longInfo},
         1,
         {{longName.substr(0, 200), 2, longInfo.substr(0, 255), 0}}},
    };
    for (const Case& c : cases) {
        const Folder folder;
        // Every case gets a description line, so the load has no reason to write and the byte
        // check at the end of the loop holds.
        const std::string description = "설명=x";
        std::vector<std::string> lines = c.lines;
        // Inserted at index 1, right after the first line, which is "[info]" in every case.
        lines.insert(lines.begin() + 1, description);
        const QString path = folder.Write("listinfo.kms", Crlf(lines));
        // The list starts with one entry so each case shows whether the load cleared it: a bad or
        // missing count leaves it, while a positive count clears it even when no section follows.
        RecipientList list = ListOf({kept});
        EXPECT_EQ(LoadMainList(list, path), c.result) << c.what;
        EXPECT_EQ(Entries(list), c.want) << c.what;
        EXPECT_EQ(ReadBytes(path), Crlf(lines)) << c.what << ": loading writes nothing";
    }
}

TEST(MainListFile, MissingDescriptionGetsTheDefaultWritten)
{
    // The text the loader writes when the description is missing or blank.
    const std::string def = "설명=KEMSA 휴대폰 문제메세지 발송 프로그램 << rize >> Ver[1]";
    struct Case {
        const char* what;
        std::vector<std::string> before, after;
        // result is the load's return value; with no info section there is no listcount, so
        // nothing loads although the description is still written.
        int result;
    } cases[] = {
        {"appended to section info",
         {"[info]", "listcount=1", "", "[i1]", "name=a", "att=2"},
         {"[info]", "listcount=1", def, "", "[i1]", "name=a", "att=2"},
         1},
        {"a blank one is replaced in place",
         {"[info]", "설명=   ", "listcount=1", "[i1]", "name=a", "att=2"},
         {"[info]", def, "listcount=1", "[i1]", "name=a", "att=2"},
         1},
        {"no section info: appended at the end, and no count",
         {"[i1]", "name=a", "att=2"},
         {"[i1]", "name=a", "att=2", "[info]", def},
         0},
    };
    for (const Case& c : cases) {
        const Folder folder;
        // The file lacks a usable description, so this load is expected to change it into the
        // after lines.
        const QString path = folder.Write("listinfo.kms", Crlf(c.before));
        RecipientList list;
        EXPECT_EQ(LoadMainList(list, path), c.result) << c.what;
        EXPECT_EQ(ReadBytes(path), Crlf(c.after)) << c.what;
    }
}

TEST(MainListFile, MissingFileCreatesNothing)
{
    const Folder folder;
    RecipientList list = ListOf({E("kept", 2, "1")});
    // A missing file gives -1, leaves the list untouched, and, as the empty folder shows, is not
    // created to hold a description.
    EXPECT_EQ(LoadMainList(list, folder.Path("listinfo.kms")), -1);
    EXPECT_EQ(Entries(list), (std::vector<Entry>{E("kept", 2, "1")}));
    EXPECT_TRUE(QDir(folder.Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The original main list as the original program leaves it when no entry is
// skipped: the nameless i3 taken out and the sections after it renumbered.
std::string GaplessFixture()
{
    // The fixture stores listcount=4 with a nameless i3; this rewrites it to three gapless
    // sections so a save of the loaded list has nothing to change.
    std::string bytes = Fixture("listinfo.kms");
    const auto replace = [&bytes](const std::string& from, const std::string& to) {
        // Only the first match is replaced; the EXPECT flags a fixture whose text no longer
        // contains the piece.
        const size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            bytes.replace(at, from.size(), to);
    };
    replace("listcount=4\r\n", "listcount=3\r\n");
    // Drops the whole nameless section: its header and both of its keys.
    replace("[i3]\r\natt=2\r\ninfo=011-000-0000\r\n", "");
    // Order matters: renaming i5 to i4 first would let the next step turn both sections into i3.
    replace("[i4]", "[i3]");
    replace("[i5]", "[i4]");
    return bytes;
}

TEST(MainListFile, SaveLeavesTheBytesKeyByKeyWritingLeaves)
{
    struct Case {
        const char* what;
        // An empty string means the case starts with no file at all.
        std::string start;  // empty: no file yet
        void (*edit)(RecipientList&);
        // Set where the save must reproduce the starting bytes exactly, not just match the
        // key-by-key reference.
        bool keepsStart = false;
    } cases[] = {
        {"an original file without gaps, unchanged", GaplessFixture(), [](RecipientList&) {}, true},
        {"the original file, first entry deleted", Fixture("listinfo.kms"),
         [](RecipientList& l) { l.Delete(1); }},
        {"the original file, entries edited and added", Fixture("listinfo.kms"),
         [](RecipientList& l) {
             // Position 2 after the load is the second kept entry, since the nameless section was
             // skipped.
             l.Get(2)->SetName(Cp("홍길동 (회사)"));
             l.Move(3, 1);
             // Texts longer than the 200 and 255 byte limits, saved and reloaded through the same
             // round trip.
             l.Add(
                 RecipientRecord::Make(std::string(250, 'x'), kKindPerson, std::string(300, '1')));
             // A name with brackets and an equals sign, and info with = ; and :, the characters
             // that carry meaning in an INI line.
             l.Add(RecipientRecord::Make(Cp("[괄호] = 이름"), 5, "a=b;c:d"));
         }},
        {"LF line ends", WithoutCr(Fixture("listinfo.kms")),
         [](RecipientList& l) { l.Add(RecipientRecord::Make("new", 2, "0")); }},
        {"no line end after the last line", "[info]\r\nlistcount=1\r\n[i1]\r\nname=a\r\natt=2",
         [](RecipientList& l) { l.Add(RecipientRecord::Make("b", 2, "0")); }},
        {"no file yet", "",
         [](RecipientList& l) {
             for (const Entry& e : kFixtureMain)
                 l.Add(RecipientRecord::Make(e.name, e.att, e.info));
         }},
    };
    for (const Case& c : cases) {
        const Folder folder;
        // Stays a path to a missing file in the no-file case; otherwise it is replaced by the
        // written file below.
        QString saved = folder.Path("saved.kms");
        const QString reference = folder.Path("reference.kms");
        RecipientList list;
        if (!c.start.empty()) {
            saved = folder.Write("saved.kms", c.start);
            ASSERT_GE(LoadMainList(list, saved), 0) << c.what;
            // Copied after the load, so the reference starts from the same bytes as the saved
            // file, including any description the load wrote.
            folder.Write("reference.kms", ReadBytes(saved));  // with any description the load added
        }
        c.edit(list);
        EXPECT_TRUE(SaveMainList(list, saved)) << c.what;
        // Applies the same edited list key by key to the reference; the save must leave identical
        // bytes.
        WriteMainListKeyByKey(list, reference);
        EXPECT_EQ(ReadBytes(saved), ReadBytes(reference)) << c.what;
        if (c.keepsStart) {
            EXPECT_EQ(ReadBytes(saved), c.start) << c.what;
        }

        RecipientList again;
        // Reloading the saved file gives back the same count and entries, so nothing written is
        // lost or misread.
        EXPECT_EQ(LoadMainList(again, saved), list.Count()) << c.what;
        EXPECT_EQ(Entries(again), Entries(list)) << c.what;
    }
}

TEST(MainListFile, ShorterListLeavesTheOldHigherSectionsInPlace)
{
    const Folder folder;
    const QString path = folder.CopyFixture("listinfo.kms");
    RecipientList list;
    // 3 because the nameless i3 is skipped; deleting position 1 leaves two entries for the save.
    ASSERT_EQ(LoadMainList(list, path), 3);
    ASSERT_TRUE(list.Delete(1));
    ASSERT_TRUE(SaveMainList(list, path));

    // The save rewrites listcount and sections i1 and i2 only; the old i3, i4 and i5 keep their
    // keys.
    EXPECT_EQ(ReadIniValue(path, "info", "listcount", ""), "2");
    EXPECT_EQ(ReadIniValue(path, "i1", "name", ""), Cp("홍길동"));
    EXPECT_EQ(ReadIniValue(path, "i2", "name", ""), Cp("김:팀장;"));
    EXPECT_EQ(ReadIniValue(path, "i3", "name", ""), "") << "stale, untouched";
    EXPECT_EQ(ReadIniValue(path, "i3", "info", ""), "011-000-0000") << "stale, untouched";
    EXPECT_EQ(ReadIniValue(path, "i4", "name", ""), Cp("김:팀장;")) << "stale, untouched";
    EXPECT_EQ(ReadIniValue(path, "i5", "name", ""), Cp("지난목록")) << "stale, untouched";

    RecipientList again;
    EXPECT_EQ(LoadMainList(again, path), 2);
    // Only i1 and i2 are read back because listcount now says 2, so the stale sections cannot
    // reappear.
    EXPECT_EQ(Entries(again), (std::vector<Entry>{kFixtureMain[1], kFixtureMain[2]}));
}

TEST(MainListFile, EmptyListWritesNothing)
{
    const Folder folder;
    const QString path = folder.CopyFixture("listinfo.kms");
    // Saving an empty list reports success yet touches neither an existing file nor a missing one.
    EXPECT_TRUE(SaveMainList(RecipientList(), path));
    EXPECT_EQ(ReadBytes(path), Fixture("listinfo.kms"));
    EXPECT_TRUE(SaveMainList(RecipientList(), folder.Path("none.kms")));
    EXPECT_FALSE(QFileInfo::exists(folder.Path("none.kms")));
}

TEST(MainListFile, SaveIntoAMissingFolderFails)
{
    const Folder folder;
    // Fails instead of creating the missing folder, as the next check shows.
    EXPECT_FALSE(SaveMainList(ListOf(kFixtureMain), folder.Path("missing/listinfo.kms")));
    EXPECT_FALSE(QFileInfo::exists(folder.Path("missing")));
}

TEST(MainListFile, DamagedFilesLoadWhatTheyCanQuickly)
{
    // A fixed seed makes the junk the same on every run.
    std::mt19937 random(20240611);
    std::string junk(256 * 1024, '\0');
    for (char& c : junk)
        c = static_cast<char>(random() & 0xFF);
    const std::string valid =
        Crlf({"[info]", "설명=x", "listcount=2", "[i1]", "name=홍길동", "att=2", "info=010", "[i2]",
              "name=김철수", "att=2", "info=011"});
    const std::vector<Entry> validEntries = {E("홍길동", 2, "010"), E("김철수", 2, "011")};
    const std::string longLine(100 * 1024, 'L');
    // listcount claims the largest int while sections exist only for odd numbers; the load must
    // take the sections present and not step through every claimed position.
    std::string manySections = Crlf({"[info]", "설명=x", "listcount=2147483647"});
    // i runs over 1, 3, ..., 19999, which is 10,000 sections, the count the case expects.
    for (int i = 1; i <= 20000; i += 2)
        manySections += "[i" + std::to_string(i) + "]\r\nname=n\r\natt=2\r\n";

    struct Case {
        const char* what;
        std::string bytes;
        // The sentinel only asks that binary junk does not fail the load; any non-negative count
        // passes.
        int result;  // -3: any count of 0 or more
        std::vector<Entry> want;
    } cases[] = {
        {"binary junk", junk, -3, {}},
        {"a valid list followed by junk", valid + junk, 2, validEntries},
        {"100 KB lines",
         Crlf({"[info]", "설명=x", "listcount=1", "[i1]", longLine}) + "name=" + longLine +
             "\r\natt=2\r\n",
         1,
         {{longLine.substr(0, 200), 2, "", 0}}},
        {"listcount 2147483647 over 10,000 sections", manySections, 10000, {}},
    };
    for (const Case& c : cases) {
        const Folder folder;
        const QString path = folder.Write("listinfo.kms", c.bytes);
        RecipientList list;
        QElapsedTimer timer;
        timer.start();
        const int result = LoadMainList(list, path);
        // Every damaged file must load within kQuickMs.
        EXPECT_LT(timer.elapsed(), kQuickMs) << c.what;
        if (c.result == -3) {
            EXPECT_GE(result, 0) << c.what;
        } else {
            EXPECT_EQ(result, c.result) << c.what;
        }
        // The list always holds as many entries as the load reported, and none when it reports
        // failure.
        EXPECT_EQ(list.Count(), result < 0 ? 0 : result) << c.what;
        // An empty want means only the count is checked, since junk may happen to form sections.
        if (!c.want.empty()) {
            EXPECT_EQ(Entries(list), c.want) << c.what;
        }
    }
}

// ---- user lists --------------------------------------------------------------

std::vector<bool> MarksOf(const RecipientList& list)
{
    // A member counts as checked only when its chk is exactly 1, so a stored 2 gives false.
    std::vector<bool> marks;
    for (int k = 1; k <= list.Count(); ++k)
        marks.push_back(list.Get(k)->chk == 1);
    return marks;
}

TEST(UserListFile, OriginalFileLoadsMembersWithTheirStoredMarks)
{
    const Folder folder;
    const QString path = folder.CopyFixture("친구들.kul");
    UserListFile file(folder.Dir());
    // A relative stored name is joined to the folder given to the constructor.
    EXPECT_TRUE(file.Open(Cp("친구들.kul")));  // relative: from the application folder
    EXPECT_TRUE(file.IsBound());
    EXPECT_EQ(file.CurrentFile(), path);
    RecipientList list;
    file.Load(list);
    EXPECT_EQ(Entries(list), kFixtureMembers);  // chk 1, 0, missing, 2

    // The folder passed here does not exist; an absolute stored path ignores it entirely.
    UserListFile absolute(QStringLiteral("/elsewhere/"));
    EXPECT_TRUE(absolute.Open(folder.Stored("친구들.kul")));
    EXPECT_EQ(absolute.CurrentFile(), path);
}

TEST(UserListFile, SaveKeepsForeignSectionsAndLeavesTheBytesKeyByKeyWritingLeaves)
{
    struct Case {
        const char* what;
        std::string start;
        void (*edit)(RecipientList&, std::vector<bool>&);
    } cases[] = {
        {"the original file, marks as loaded", Fixture("친구들.kul"),
         [](RecipientList&, std::vector<bool>&) {}},
        {"members deleted, added and marks changed", Fixture("친구들.kul"),
         [](RecipientList& l, std::vector<bool>& m) {
             // A member and its mark are removed together so the marks stay parallel to the list.
             l.Delete(2);
             m.erase(m.begin() + 1);
             l.Add(RecipientRecord::Make(Cp("새:사람;"), kKindPerson, "010 9"));
             m.push_back(true);
             m[0] = false;
         }},
        {"LF line ends, one member", WithoutCr(Fixture("친구들.kul")),
         [](RecipientList& l, std::vector<bool>& m) {
             // Deletes from the end until one member is left, then trims the marks to match.
             while (l.Count() > 1)
                 l.Delete(l.Count());
             m.resize(1);
         }},
    };
    for (const Case& c : cases) {
        const Folder folder;
        // Both files start from the same bytes so the save and the key-by-key writes act on
        // identical input.
        folder.Write("saved.kul", c.start);
        const QString reference = folder.Write("reference.kul", c.start);
        UserListFile file(folder.Dir());
        // A plain ASCII name needs no conversion, as CP949 keeps ASCII bytes unchanged.
        ASSERT_TRUE(file.Open("saved.kul")) << c.what;
        RecipientList list;
        file.Load(list);
        std::vector<bool> marks = MarksOf(list);
        c.edit(list, marks);
        EXPECT_TRUE(file.Save(list, marks)) << c.what;
        // A successful save leaves no error text.
        EXPECT_TRUE(file.Error().isEmpty()) << c.what;
        WriteUserListKeyByKey(list, marks, reference);
        EXPECT_EQ(ReadBytes(file.CurrentFile()), ReadBytes(reference)) << c.what;
        // The fixture's memo section is not a list section; the save must keep it.
        EXPECT_EQ(ReadIniValue(file.CurrentFile(), "memo", "note", ""), "kept through a save")
            << c.what;

        // Written by this program, read back and written again: not a byte moves.
        const std::string once = ReadBytes(file.CurrentFile());
        UserListFile again(folder.Dir());
        ASSERT_TRUE(again.Open("saved.kul"));
        RecipientList reloaded;
        again.Load(reloaded);
        // Marks survive the round trip because the save stores each mark as chk 0 or 1.
        EXPECT_EQ(MarksOf(reloaded), marks) << c.what;
        EXPECT_TRUE(again.Save(reloaded, MarksOf(reloaded)));
        EXPECT_EQ(ReadBytes(file.CurrentFile()), once) << c.what;
    }
}

// The chk value is read as an integer and kept in eight bits: 257 becomes 1 (257 - 256) and -1
// becomes 255; a missing chk gives 1, and only a stored 1 shows as checked.
TEST(UserListFile, StoredMarkIsAnIntegerKeptInEightBits)
{
    struct Case {
        const char* line;  // the member's chk line, or none
        int chk;
        bool checked;
    } cases[] = {
        {nullptr, 1, true},     {"chk=1", 1, true},    {"chk= 0 ", 0, false},
        {"chk=", 0, false},     {"chk=2", 2, false},   {"chk=257", 1, true},
        {"chk=-1", 255, false}, {"chk=yes", 0, false}, {"chk=$1", 1, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"[info]", "count=1", "[i1]", "name=a", "att=2"};
        if (c.line)
            lines.emplace_back(c.line);
        const Folder folder;
        folder.Write("g.kul", Crlf(lines));
        GroupList group(folder.Dir());
        // Loaded through GroupList so both the stored chk and the mark derived from it can be
        // read.
        group.OpenGroup(0, RecipientRecord::Make("g", kKindGroup, "g.kul"));
        const char* what = c.line ? c.line : "no chk";
        ASSERT_EQ(group.Members().Count(), 1) << what;
        EXPECT_EQ(group.Members().Get(1)->chk, c.chk) << what;
        EXPECT_EQ(group.Mark(1), c.checked) << what;
    }
}

// With a count of zero, blank, non-numeric or negative, or no info section at all, the member
// section after it is never read.
TEST(UserListFile, FileWithoutPositiveCountGivesAnEmptyList)
{
    const std::vector<std::string> member = {"[i1]", "name=a", "att=2", "info=1"};
    const std::vector<std::vector<std::string>> files = {
        {"[info]", "count=0"},  {"[info]", "count="}, {"[info]", "count=abc"},
        {"[info]", "count=-3"}, {"[memo]", "x=1"},    {},
    };
    for (const auto& lines : files) {
        std::vector<std::string> all = lines;
        all.insert(all.end(), member.begin(), member.end());
        const Folder folder;
        const QString path = folder.Write("g.kul", Crlf(all));
        UserListFile file(folder.Dir());
        EXPECT_TRUE(file.Open("g.kul"));
        // Prefilled members show that the load clears the list even when it reads nothing.
        RecipientList list = ListOf(kFixtureMembers);  // the previous group's members
        file.Load(list);
        EXPECT_EQ(list.Count(), 0) << Crlf(all);
        // Loading a user list never writes to it.
        EXPECT_EQ(ReadBytes(path), Crlf(all));
    }
}

TEST(UserListFile, EmptyListSaveLeavesTheFileAlone)
{
    const Folder folder;
    const QString path = folder.CopyFixture("친구들.kul");
    UserListFile file(folder.Dir());
    ASSERT_TRUE(file.Open(Cp("친구들.kul")));
    // Saving an empty list reports success and leaves the file's bytes alone.
    EXPECT_TRUE(file.Save(RecipientList(), {}));
    EXPECT_EQ(ReadBytes(path), Fixture("친구들.kul"));

    // Open returns false for a file that does not exist yet but still binds to it; an empty save
    // then creates nothing.
    EXPECT_FALSE(file.Open("new.kul"));
    EXPECT_TRUE(file.Save(RecipientList(), {}));
    EXPECT_FALSE(QFileInfo::exists(folder.Path("new.kul")));
}

TEST(UserListFile, MissingFileInAnExistingFolderIsCreatedByTheFirstSave)
{
    const Folder folder;
    UserListFile file(folder.Dir());
    // The failed Open still sets CurrentFile, and Load then empties the list.
    EXPECT_FALSE(file.Open(Cp("새그룹.kul")));
    EXPECT_EQ(file.CurrentFile(), folder.Path("새그룹.kul"));
    RecipientList list = ListOf(kFixtureMembers);
    file.Load(list);
    EXPECT_EQ(list.Count(), 0);

    list.Add(RecipientRecord::Make(Cp("홍길동"), kKindPerson, "010"));
    // One member marked true is written as chk=1, after count and the member's other keys, with CR
    // LF ends.
    EXPECT_TRUE(file.Save(list, {true}));
    EXPECT_EQ(ReadBytes(folder.Path("새그룹.kul")),
              Crlf({"[info]", "count=1", "[i1]", "name=홍길동", "att=2", "info=010", "chk=1"}));
}

TEST(UserListFile, MissingFolderMakesTheSaveFailVisibly)
{
    const Folder folder;
    const QString expected = folder.Path("없는폴더/친구.kul");
    // Both a backslash-separated relative path and an absolute stored path must resolve to the
    // same missing folder.
    for (const std::string& stored :
         {Cp("없는폴더\\친구.kul"), folder.Stored("없는폴더/친구.kul")}) {
        UserListFile file(folder.Dir());
        // Open fails yet binds, so the later Save targets the missing folder and must fail instead
        // of writing elsewhere.
        EXPECT_FALSE(file.Open(stored));
        EXPECT_TRUE(file.IsBound());
        EXPECT_EQ(file.CurrentFile(), expected);
        EXPECT_FALSE(file.Save(ListOf(kFixtureMembers), {true, true, true, true}));
        // The error names the full path and says that it does not exist.
        EXPECT_TRUE(file.Error().contains(expected)) << file.Error().toStdString();
        EXPECT_TRUE(file.Error().contains(QStringLiteral("does not exist")))
            << file.Error().toStdString();
        EXPECT_TRUE(QDir(folder.Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << "nothing is written anywhere else";
    }
}

TEST(StoredPathToFile, TurnsStoredPathsIntoFilePaths)
{
    const QString exeDir = QStringLiteral("/app/");
    struct Case {
        std::string stored;
        QString want;
    } cases[] = {
        {Cp("친구들.kul"), QStringLiteral("/app/") + QString::fromUtf8("친구들.kul")},
        {"sub\\g.kul", QStringLiteral("/app/sub/g.kul")},
        {"/data/g.kul", QStringLiteral("/data/g.kul")},
        {":g.kul", QStringLiteral("/app/:g.kul")},  // never one of Qt's built-in resources
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredPathToFile(c.stored, exeDir), c.want) << c.stored;
}

// ---- the group list the windows sit on ---------------------------------------

std::vector<std::string> NamesOf(const GroupList& g)
{
    std::vector<std::string> names;
    // Names stay as CP949 bytes, so the expectations wrap their literals in Cp.
    for (int k = 1; k <= g.Members().Count(); ++k)
        names.emplace_back(g.Members().Get(k)->Name());
    return names;
}

TEST(GroupList, OpeningAGroupLoadsItsMembersWithTheirMarks)
{
    const Folder folder;
    const QString path = folder.CopyFixture("친구들.kul");
    GroupList group(folder.Dir());
    int changes = 0;
    // Counts changed signals to check which operations announce a new member list.
    QObject::connect(&group, &GroupList::changed, [&changes] { ++changes; });

    const RecipientRecord entry = RecipientRecord::Make(Cp("친구들"), kKindGroup, Cp("친구들.kul"));
    // The position passed in is kept as MainListPosition, and the result tells whether the file
    // existed and which file it is.
    const GroupList::OpenResult opened = group.OpenGroup(3, entry);
    EXPECT_TRUE(opened.fileExisted);
    EXPECT_EQ(opened.file, path);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Entries(group.Members()), kFixtureMembers);
    EXPECT_EQ(group.Marks(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(group.MainListPosition(), 3);
    EXPECT_EQ(group.Group().Name(), Cp("친구들"));
    // The caption is the group name followed by the full file path in brackets.
    EXPECT_EQ(group.Caption(), QString::fromUtf8("친구들[") + path + QLatin1Char(']'));

    // The next group's file holds no members: none of the previous ones stay.
    folder.Write("empty.kul", Crlf({"[info]", "count=0"}));
    // Opening a group with no members empties both members and marks and emits changed again.
    EXPECT_TRUE(
        group.OpenGroup(0, RecipientRecord::Make("e", kKindGroup, "empty.kul")).fileExisted);
    EXPECT_EQ(group.Members().Count(), 0);
    EXPECT_TRUE(group.Marks().empty());
    EXPECT_EQ(changes, 2);
}

TEST(GroupList, MissingFileGivesAnEmptyListThatTheFirstSaveCreates)
{
    const Folder folder;
    GroupList group(folder.Dir());
    const GroupList::OpenResult opened =
        group.OpenGroup(1, RecipientRecord::Make(Cp("새그룹"), kKindGroup, Cp("새그룹.kul")));
    EXPECT_FALSE(opened.fileExisted);
    EXPECT_EQ(opened.file, folder.Path("새그룹.kul"));
    EXPECT_EQ(group.Members().Count(), 0);
    EXPECT_EQ(group.Caption(),
              QString::fromUtf8("새그룹[") + folder.Path("새그룹.kul") + QLatin1Char(']'));

    // An empty list saves as success without creating the file.
    EXPECT_TRUE(group.SaveUserList()) << "an empty list writes nothing";
    EXPECT_FALSE(QFileInfo::exists(opened.file));
    // AddUserEntry returns the new 1-based position.
    EXPECT_EQ(group.AddUserEntry(RecipientRecord::Make(Cp("홍길동"), kKindPerson, "010", 1)), 1);
    EXPECT_TRUE(group.SaveUserList());
    EXPECT_EQ(ReadIniValue(opened.file, "info", "count", ""), "1");
}

TEST(GroupList, EditsKeepEachMarkWithItsMemberThroughASave)
{
    const Folder folder;
    folder.CopyFixture("친구들.kul");
    const RecipientRecord entry = RecipientRecord::Make(Cp("친구들"), kKindGroup, Cp("친구들.kul"));
    GroupList group(folder.Dir());
    group.OpenGroup(1, entry);
    int changes = 0;
    std::vector<int> markChanges;
    // Connected after OpenGroup, so the open itself is not counted.
    QObject::connect(&group, &GroupList::changed, [&changes] { ++changes; });
    QObject::connect(&group, &GroupList::markChanged,
                     [&markChanges](int k) { markChanges.push_back(k); });

    // Dragging the third line onto the first.
    EXPECT_TRUE(group.MoveUserEntry(3, 1));
    EXPECT_EQ(NamesOf(group),
              (std::vector<std::string>{Cp("똠방각하"), Cp("김철수"), Cp("이영희"), Cp("박민수")}));
    EXPECT_EQ(group.Marks(), (std::vector<bool>{true, true, false, false}));
    // Position 0 is out of range, so nothing moves and no signal is sent.
    EXPECT_FALSE(group.MoveUserEntry(0, 1));

    // Mark 2 goes from true to false and emits markChanged(2); the repeat does nothing.
    group.SetMark(2, false);
    group.SetMark(2, false);  // no change, no signal
    group.SetMark(9, true);   // no such member
    // After this only three members remain, so the second delete of position 4 fails.
    EXPECT_TRUE(group.DeleteUserEntry(4));
    EXPECT_FALSE(group.DeleteUserEntry(4));
    // A new line is checked only when its stored mark says 1.
    EXPECT_EQ(group.AddUserEntry(RecipientRecord::Make("a", kKindPerson, "1", 5)), 4);
    EXPECT_EQ(group.AddUserEntry(RecipientRecord::Make("b", kKindPerson, "2", 1)), 5);
    // Edited in place: 0 or 1 decides the mark again, other values leave it.
    group.Members().Get(1)->chk = 0;
    // chk 0 sets mark 1 to false; chk 7 at position 3 leaves the mark that SetMark just turned on.
    group.RefreshUserEntry(1);
    group.Members().Get(3)->chk = 7;
    group.SetMark(3, true);
    group.RefreshUserEntry(3);
    const std::vector<bool> marks = {false, false, true, false, true};
    EXPECT_EQ(group.Marks(), marks);
    // A tick tells which member it concerns; the members themselves did not change.
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(markChanges, (std::vector<int>{2, 3}));
    // Out-of-range positions read as unchecked.
    EXPECT_FALSE(group.Mark(0));
    EXPECT_TRUE(group.Mark(5));

    // The save writes the marks, not the raw chk, so member 3 with chk 7 and mark true reopens
    // checked.
    ASSERT_TRUE(group.SaveUserList());
    GroupList reopened(folder.Dir());
    EXPECT_TRUE(reopened.OpenGroup(1, entry).fileExisted);
    EXPECT_EQ(NamesOf(reopened), NamesOf(group));
    EXPECT_EQ(reopened.Marks(), marks);
    // The memo section survives a save made through GroupList too.
    EXPECT_EQ(ReadIniValue(folder.Path("친구들.kul"), "memo", "note", ""), "kept through a save");

    // Clearing empties members and marks and sends a seventh changed signal.
    group.ClearUserList();
    EXPECT_EQ(group.Members().Count(), 0);
    EXPECT_TRUE(group.Marks().empty());
    EXPECT_EQ(changes, 7);
}

}  // namespace
}  // namespace kemsa
