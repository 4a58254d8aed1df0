// What an import would store, row by row, and writing it into a group.
#include "core/codepage.h"
#include "core/ini.h"
#include "recipients/contactfiles.h"
#include "recipients/contactimport.h"
#include "recipients/grouplist.h"
#include "support/contactfixtures.h"
#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kemsa {
namespace {

using test::Cp;

// Row builds a row from a UTF-8 name, its numbers as written and its source line, which defaults
// to 0.
ContactRow Row(const char* name, QStringList numbers, int line = 0)
{
    return {QString::fromUtf8(name), std::move(numbers), line};
}

// Each row is normalised to one stored name and number plus a set of issue flags. Counts, Records
// and later edits are then checked against that state.
TEST(ContactImport, EveryRowGetsItsStoredFormAndItsIssues)
{
    ContactImport import;
    import.SetRows({
        Row("홍길동", {"010-1234-5678"}, 2),
        Row("집", {"02-555-1212", "+82 10 2222 3333"}, 3),  // the mobile one wins
        Row("사무실", {"02-555-0000"}, 4), Row("없음", {}, 5),
        Row("다시", {"01012345678"}, 6),        // an earlier row has it
        Row("이미", {"011-234-5678"}, 7),       // the list has it
        Row("김😀\n철수", {"019 234 5678"}, 8),  // no CP949 form, a line break
        Row("", {"010-9999-8888"}, 9),          // no name: the number names it
    });
    import.SetKnownNumbers({"0112345678"});

    // The expected numbers lose their separators. "+82 10 …" becomes "010…", and of several
    // numbers the mobile one is chosen. A name with no CP949 form for a character gets '□', and a
    // line break becomes a space.
    struct Want {
        const char* name;
        const char* number;
        unsigned issues;
    } want[] = {
        {"홍길동", "01012345678", 0},
        {"집", "01022223333", 0},
        {"사무실", "025550000", kImportNotMobile},
        {"없음", "", kImportNoNumber},
        {"다시", "01012345678", kImportDuplicate},
        {"이미", "0112345678", kImportDuplicate},
        {"김□ 철수", "0192345678", kImportNameLost},
        {"010-9999-8888", "01099998888", 0},
    };
    const auto& rows = import.Rows();
    ASSERT_EQ(rows.size(), std::size(want));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, Cp(want[i].name)) << i;
        EXPECT_EQ(rows[i].number, want[i].number) << i;
        EXPECT_EQ(rows[i].issues, want[i].issues) << i;
        // Each row keeps the line number it came with, here 2 to 9.
        EXPECT_EQ(rows[i].line, static_cast<int>(i) + 2);
    }
    // sourceNumber keeps the chosen number exactly as written, before normalisation.
    EXPECT_EQ(rows[1].sourceNumber, QStringLiteral("+82 10 2222 3333"));

    const ImportCounts c = import.Counts();
    EXPECT_EQ(c.total, 8);
    // Three rows are ok: rows 0, 1 and 7. Each of the other five counts once under its single
    // issue.
    EXPECT_EQ(c.ok, 3);
    EXPECT_EQ(c.duplicate, 2);
    EXPECT_EQ(c.notMobile, 1);
    EXPECT_EQ(c.noNumber, 1);
    EXPECT_EQ(c.nameLost, 1);

    // The user's own name clears the issue; another target changes the duplicates.
    import.SetName(6, QString::fromUtf8("김철수"));
    import.SetKnownNumbers({});
    // Setting a name the code page can hold clears kImportNameLost on row 6. Clearing the known
    // numbers re-checks row 5, which is then ok.
    EXPECT_TRUE(import.Rows()[6].Ok());
    EXPECT_TRUE(import.Rows()[5].Ok());
    // Row 4 is still a duplicate, because row 0 has the same number. The earlier row keeps the
    // number and the later one is flagged.
    EXPECT_EQ(import.Rows()[4].issues, unsigned(kImportDuplicate));

    // Records(true) keeps only the rows without an issue, in order: rows 0, 1, 5, 6 and 7, so the
    // unnamed row is last and named by its number.
    const std::vector<RecipientRecord> good = import.Records(true);
    ASSERT_EQ(good.size(), 5u);
    EXPECT_EQ(good[4].Name(), "010-9999-8888");
    for (const RecipientRecord& r : good) {
        EXPECT_EQ(r.att, kKindPerson);
        EXPECT_EQ(r.chk, 1);
    }
    // Records(false) returns every row, flagged ones included.
    EXPECT_EQ(import.Records(false).size(), 8u);
}

TEST(ContactImport, LongNamesAreCutBetweenCharacters)
{
    ContactImport import;
    import.SetRows({Row("", {}), Row("", {})});
    import.SetName(0, QString(150, QChar(0xD64D)));  // 홍 × 150: 300 bytes
    import.SetName(1, QStringLiteral("a") + QString(150, QChar(0xD64D)));
    // Each 홍 is 2 bytes in CP949, so 150 of them make 300 bytes, which are cut to the 200-byte
    // limit.
    EXPECT_EQ(import.Rows()[0].name.size(), 200u);
    // After the 1-byte 'a', 99 two-byte characters fit in 199 bytes. A 100th character would pass
    // 200, so the cut falls one byte short rather than splitting it.
    EXPECT_EQ(import.Rows()[1].name.size(), 199u);  // never half a character
    EXPECT_EQ(FromCp949(import.Rows()[1].name), QStringLiteral("a") + QString(99, QChar(0xD64D)));
}

TEST(ContactImport, NewGroupFilesGetASafeFreeName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(NewGroupFileName(dir.path(), QString::fromUtf8("거래처 목록")),
              QString::fromUtf8("거래처 목록.kul"));
    // Path separators and dots are removed, so the name cannot leave the folder. When nothing
    // usable is left, "contacts" is used.
    EXPECT_EQ(NewGroupFileName(dir.path(), QStringLiteral("../../etc/passwd")),
              QStringLiteral("etcpasswd.kul"));
    EXPECT_EQ(NewGroupFileName(dir.path(), QString::fromUtf8("😀/\\:*")),
              QStringLiteral("contacts.kul"));
    ASSERT_TRUE(test::WriteBytes(dir.filePath(QStringLiteral("friends.kul")), ""));
    ASSERT_TRUE(test::WriteBytes(dir.filePath(QStringLiteral("friends-2.kul")), ""));
    // Because friends.kul and friends-2.kul exist, the first free suffix is -3.
    EXPECT_EQ(NewGroupFileName(dir.path(), QStringLiteral("friends")),
              QStringLiteral("friends-3.kul"));
}

TEST(ContactImport, AddingToAGroupKeepsWhatItsFileHeld)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exeDir = dir.path() + QLatin1Char('/');
    // The existing file holds one member with chk=0 and the extra key keep=me, which the write
    // must keep.
    ASSERT_TRUE(test::WriteBytes(exeDir + QStringLiteral("g.kul"),
                                 "[info]\r\ncount=1\r\nkeep=me\r\n[i1]\r\nname=old\r\natt=2\r\n"
                                 "info=0101\r\nchk=0\r\n"));
    const RecipientRecord group = RecipientRecord::Make("g", kKindGroup, "g.kul");
    const std::vector<RecipientRecord> records = {
        RecipientRecord::Make(Cp("새사람"), kKindPerson, "01012345678", 1),
        RecipientRecord::Make("two", kKindPerson, "0112345678", 1),
    };
    GroupList list(exeDir);
    list.OpenGroup(0, group);
    QString error;
    ASSERT_TRUE(AddToGroup(list, records, error)) << error.toStdString();

    GroupList again(exeDir);
    ASSERT_TRUE(again.OpenGroup(0, group).fileExisted);
    // The two new members are added after the old one. Get counts from 1, so they are members 2
    // and 3.
    ASSERT_EQ(again.Members().Count(), 3);
    EXPECT_EQ(again.Members().Get(2)->Name(), Cp("새사람"));
    EXPECT_EQ(again.Members().Get(3)->Info(), "0112345678");
    // The marks follow chk: the old member's 0 gives false, and the added records' 1 gives true.
    EXPECT_EQ(again.Marks(), (std::vector<bool>{false, true, true}));
    EXPECT_NE(test::ReadBytes(exeDir + QStringLiteral("g.kul")).find("keep=me"), std::string::npos);

    // A new group: the file is made by the write.
    const RecipientRecord fresh = RecipientRecord::Make("n", kKindGroup, "new.kul");
    GroupList list2(exeDir);
    // fileExisted reports whether the group file was on disk when the group was opened. Here it is
    // not there until AddToGroup writes it.
    EXPECT_FALSE(list2.OpenGroup(0, fresh).fileExisted);
    ASSERT_TRUE(AddToGroup(list2, records, error));
    GroupList reread(exeDir);
    ASSERT_TRUE(reread.OpenGroup(0, fresh).fileExisted);
    EXPECT_EQ(reread.Members().Count(), 2);
}

QByteArray Fixture(const char* name)
{
    // The fixtures are read as raw bytes from KEMSA_FIXTURES_DIR, so the reader sees each file's
    // own encoding.
    return QByteArray::fromStdString(
        test::ReadBytes(QStringLiteral(KEMSA_FIXTURES_DIR "/contacts/") + QString::fromUtf8(name)));
}

// Every fixture, read and checked as the preview shows it, gives its entries;
// "only the good rows" takes those without an issue.
TEST(ContactImport, FixturesImportToTheirEntries)
{
    for (const test::ContactFixture& fixture : test::ContactFixtures()) {
        SCOPED_TRACE(fixture.file);
        const ContactFile file = ReadContactFile(Fixture(fixture.file));
        ASSERT_TRUE(file.Ok()) << file.error.toStdString();
        ContactImport import;
        import.SetRows(file.rows);
        ASSERT_EQ(import.Rows().size(), fixture.entries.size());
        std::vector<std::string> good;
        for (size_t i = 0; i < fixture.entries.size(); ++i) {
            const test::ImportedEntry& want = fixture.entries[i];
            EXPECT_EQ(import.Rows()[i].name, Cp(want.name)) << i;
            EXPECT_EQ(import.Rows()[i].number, want.number) << i;
            EXPECT_EQ(import.Rows()[i].issues, want.issues) << i;
            // The numbers of rows without issues are collected in file order, the order
            // Records(true) must keep.
            if (want.issues == 0)
                good.push_back(want.number);
        }
        const std::vector<RecipientRecord> records = import.Records(true);
        ASSERT_EQ(records.size(), good.size());
        for (size_t i = 0; i < good.size(); ++i)
            EXPECT_EQ(records[i].Info(), good[i]);
        EXPECT_EQ(import.Records(false).size(), fixture.entries.size());
    }
}

// A group made by an import, exported to CSV and to vCard, imports again to
// the same entries in the same order.
TEST(ContactImport, ExportedGroupsImportBackTheSame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exeDir = dir.path() + QLatin1Char('/');
    std::vector<RecipientRecord> members;
    for (const char* fixture : {"excel-cp949.csv", "android-21.vcf", "utf8-bom-quoted.csv"}) {
        ContactImport import;
        import.SetRows(ReadContactFile(Fixture(fixture)).rows);
        // Flagged rows are taken too, so the round trip also covers names and numbers that carry
        // issues.
        for (const RecipientRecord& r : import.Records(false))
            members.push_back(r);
    }
    // Names a spreadsheet would take for a formula, and separators of both formats.
    members.push_back(RecipientRecord::Make("=SUM(A1)", kKindPerson, "01011110000", 1));
    // This name mixes semicolons, commas, backslashes and quotes, so both writers must escape
    // them.
    members.push_back(RecipientRecord::Make("a;b,c\\\"d\"", kKindPerson, "01011110001", 1));
    const RecipientRecord group = RecipientRecord::Make("g", kKindGroup, "g.kul");
    GroupList written(exeDir);
    written.OpenGroup(0, group);
    QString error;
    ASSERT_TRUE(AddToGroup(written, members, error)) << error.toStdString();
    GroupList saved(exeDir);
    saved.OpenGroup(0, group);
    // The group is read from disk again before export, so the comparison covers what the file
    // actually held.
    const std::vector<ExportContact> out = ExportContactsOf(saved.Members());
    ASSERT_EQ(out.size(), members.size());

    for (const QByteArray& bytes : {WriteCsvContacts(out), WriteVCardContacts(out)}) {
        const ContactFile back = ReadContactFile(bytes);
        ASSERT_TRUE(back.Ok()) << back.error.toStdString();
        ContactImport import;
        import.SetRows(back.rows);
        const std::vector<RecipientRecord> again = import.Records(false);
        // The same reader accepts both outputs and reports which format it found, shown in the
        // failure text.
        ASSERT_EQ(again.size(), out.size()) << back.format.toStdString();
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(again[i].Name(), out[i].name) << back.format.toStdString() << " " << i;
            EXPECT_EQ(again[i].Info(), out[i].number) << back.format.toStdString() << " " << i;
        }
    }
}

}  // namespace
}  // namespace kemsa
