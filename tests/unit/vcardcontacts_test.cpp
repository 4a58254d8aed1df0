// Reading contacts from vCard files as phones export them, and writing them
// back out.
#include "core/codepage.h"
#include "recipients/contactfiles.h"
#include "support/testutil.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kemsa {
namespace {

// The contact one card should produce: the name as UTF-8 source text and the numbers in the exact
// order the reader must list them.
struct Row {
    std::string name;  // UTF-8
    std::vector<std::string> numbers;
    // The line of the card's BEGIN:VCARD. In the last case of ReadsEachWayOfWritingACard, the
    // first four-line card is dropped, so the kept cards report 5 and 9.
    int line = 0;  // 0: not checked
};

// Korean literals in the sources are UTF-8, and fromStdString decodes them as UTF-8, so they
// compare equal to the reader's QString output.
QString U(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Compares row by row and in order. The numbers list must match element for element, so both an
// extra number and a different order fail.
void ExpectRows(const ContactFile& file, const std::vector<Row>& expected)
{
    // An ASSERT returns from this helper at once, so a failed read shows its error message and
    // skips the row checks.
    ASSERT_TRUE(file.Ok()) << file.error.toStdString();
    // The counts must match first, because the loop indexes file.rows with the indexes of
    // expected.
    ASSERT_EQ(file.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ContactRow& row = file.rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(row.name, U(expected[i].name));
        QStringList numbers;
        for (const std::string& number : expected[i].numbers)
            numbers += U(number);
        EXPECT_EQ(row.numbers, numbers);
        // A zero line means the case does not check the line, which lets cases built from inline
        // text skip counting lines.
        if (expected[i].line != 0) {
            EXPECT_EQ(row.line, expected[i].line);
        }
    }
}

// Loads a fixture from the contacts folder under KEMSA_FIXTURES_DIR, as bytes for
// ReadVCardContacts.
QByteArray Fixture(const char* name)
{
    return QByteArray::fromStdString(
        test::ReadBytes(QStringLiteral(KEMSA_FIXTURES_DIR "/contacts/") + QString::fromUtf8(name)));
}

// Each fixture must give its rows and a format string that names the cards' version.
TEST(VCardContacts, ReadsThePhonesExports)
{
    struct Case {
        const char* file;
        const char* format;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {"android-21.vcf",
         "vCard 2.1",
         {{"홍길동", {"010-1234-5678", "02-123-4567"}, 1},
          {"주식회사 가나다라마바사 서울지사 영업부 김철수 과장",
           {"010-2345-6789", "031-765-4321"},
           8},
          {"똠방각", {"+82 10-9876-5432", "+82 2-3456-7890"}, 34}}},
        {"iphone-30.vcf",
         "vCard 3.0",
         {{"박지성", {"010-2222-3333", "02-555-1234", "031-777-8888"}, 1},
          {"이순신", {"010-4444-5555"}, 12},
          {"대한민국 서울특별시 종로구 세종대로 민원실 홍길순 주무관님",
           {"+82 10-1111-2222"},
           17}}},
        {"v40.vcf",
         "vCard 4.0",
         {{"Smith, John", {"+82-10-1234-5678", "+82-2-555-0000"}, 1},
          {"최민수", {"010-9999-0000", "+82-31-000-1111"}, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = Fixture(c.file);
        // An empty result stops the case before parsing, so it is not mistaken for a parser
        // failure.
        ASSERT_FALSE(bytes.isEmpty());
        const ContactFile file = ReadVCardContacts(bytes);
        ExpectRows(file, c.rows);
        EXPECT_EQ(file.format, QString::fromLatin1(c.format));
    }
}

TEST(VCardContacts, ReadsEachWayOfWritingACard)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Row> rows;
    };
    // The body must end each of its own lines with CRLF. The helper adds only the BEGIN, VERSION
    // and END lines.
    auto card = [](const std::string& version, const std::string& body) {
        return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
    };
    const std::string cp949Hong = "\xC8\xAB\xB1\xE6\xB5\xBF";  // 홍길동
    const std::string cp949Ttom = "\x8C\x63";                  // 똠, beyond KS X 1001
    // In the TEL case, numbers typed CELL come first in file order (2, 3, 4, 6, +82-7), and the
    // rest follow in file order (1, then +82-5). An empty TEL adds nothing, and ";ext=1" is
    // dropped from the URI. In the quoted-printable name, the leading CRLF is dropped, the inner
    // CRLF gives two spaces, and the trailing tab and DEL vanish, giving "Kim  Lee".
    const std::vector<Case> cases = {
        {"LF lines, a fold with a tab, a fold keeping its second blank",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Hong Gil\n\tdong\nTEL;TYPE=CELL:010-1\n  234\nEND:VCARD\n",
         {{"Hong Gildong", {"010-1 234"}}}},
        {"CR lines and a byte-order mark",
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\rVERSION:3.0\rFN:A\rEND:VCARD\r",
         {{"A", {}}}},
        {"bare quoted-printable parameter, lower case, soft break inside a character",
         card("2.1", "fn;quoted-printable;charset=utf-8:=ED=99=8D=EA=\r\n=B8=B8=EB=8F=99\r\n"),
         {{"홍길동", {}}}},
        {"quoted-printable soft break in a skipped property hides a TEL-like line",
         card("2.1", "NOTE;ENCODING=QUOTED-PRINTABLE:call=\r\nTEL:999\r\nFN:A\r\n"),
         {{"A", {}}}},
        {"EUC-KR and CP949 charsets, extended Hangul",
         card("2.1", "FN;CHARSET=EUC-KR:" + cp949Ttom + "\r\n") +
             card("2.1", "FN;CHARSET=KS_C_5601-1987;ENCODING=QUOTED-PRINTABLE:=8C=63=C8=AB\r\n"),
         {{"똠", {}}, {"똠홍", {}}}},
        {"2.1 without a charset: UTF-8 when it reads as UTF-8, else the Korean code page",
         card("2.1", "FN:" + cp949Hong + "\r\n") + card("2.1", "FN:똠방\r\n"),
         {{"홍길동", {}}, {"똠방", {}}}},
        {"TEL types: bare, TYPE lists, quoted lists, repeated TYPE, tel URIs",
         card("3.0",
              "FN:A\r\nTEL;TYPE=HOME:1\r\nTEL;type=voice,cell:2\r\nTEL;TYPE=\"cell,voice\":3\r\n"
              "TEL;PREF;CELL:4\r\nTEL:tel:+82-5\r\nitem1.TEL;type=WORK;type=CELL:6\r\n"
              "TEL;TYPE=CELL:\r\nTEL;VALUE=uri;TYPE=cell:TEL:+82-7;ext=1\r\n"),
         {{"A", {"2", "3", "4", "6", "+82-7", "1", "+82-5"}}}},
        {"N only: Korean joined, others given middle family; escapes undone",
         card("3.0", "N:홍;길동;;;\r\n") + card("3.0", "N:Public;John;Q.;Mr.;Esq.\r\n") +
             card("3.0", "N:O\\;Brien;Pat\r\n") + card("3.0", "FN:\r\nN:;Mary;;;\r\n"),
         {{"홍길동", {}}, {"John Q. Public", {}}, {"Pat O;Brien", {}}, {"Mary", {}}}},
        {"FN wins over N and has its escapes undone; a line break or control becomes a space",
         card("3.0", "N:X;Y;;;\r\nitem2.FN:a\\,b\\;c\\\\d\\ne\\x\r\n") +
             card("2.1", "FN;ENCODING=QUOTED-PRINTABLE:=0D=0AKim=0D=0ALee=09=7F\r\n"
                         "TEL;ENCODING=QUOTED-PRINTABLE:010=0A1\r\n"),
         {{"a,b;c\\d e\\x", {}}, {"Kim  Lee", {"010 1"}}}},
        {"unindented base64 block up to a blank line, then the card goes on",
         card("2.1", "FN:A\r\nPHOTO;BASE64;JPEG:/9j/4AAQ\r\nSkZJRgAB\r\nAQEASABI\r\n\r\n"
                     "TEL;CELL:010\r\n"),
         {{"A", {"010"}}}},
        {"a card nested in another (2.1 AGENT) adds nothing of its own",
         card("2.1", "FN:A\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:B\r\nTEL:9\r\nEND:VCARD\r\nTEL:1\r\n"),
         {{"A", {"1"}}}},
        {"a card without name and number is left out, one with either is kept",
         card("3.0", "NOTE:x\r\n") + card("3.0", "TEL:1\r\n") + card("3.0", "FN:B\r\n"),
         {{"", {"1"}, 5}, {"B", {}, 9}}},
    };
    // Each case parses its text on its own, so one broken case cannot shift the rows of another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRows(ReadVCardContacts(QByteArray::fromStdString(c.text)), c.rows);
    }
}

// Equal versions in every card give "vCard 2.1" or "vCard 3.0". Mixed versions, or a card with no
// VERSION, give a bare "vCard".
TEST(VCardContacts, FormatNamesTheVersionOfTheCards)
{
    const std::string v21 = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nEND:VCARD\r\n";
    const std::string v30 = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n";
    const std::string none = "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n";
    const std::vector<std::pair<std::string, const char*>> cases = {
        {v21 + v21, "vCard 2.1"}, {v30, "vCard 3.0"}, {v30 + v21, "vCard"}, {none, "vCard"}};
    for (const auto& [text, format] : cases) {
        const ContactFile file = ReadVCardContacts(QByteArray::fromStdString(text));
        ASSERT_TRUE(file.Ok()) << file.error.toStdString();
        EXPECT_EQ(file.format, QString::fromLatin1(format)) << text;
    }
}

// A fault anywhere refuses the whole file, even when complete cards come before the fault.
TEST(VCardContacts, RefusesBrokenFilesWithoutRows)
{
    const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nTEL:1\r\nEND:VCARD\r\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<std::string> said;  // parts of the message (UTF-8)
    };
    const std::vector<Case> cases = {
        {"cut off", Fixture("cut-off.vcf"), {"끊겼습니다", "6번째 줄"}},
        {"END without BEGIN",
         QByteArray::fromStdString(good + "END:VCARD\r\n" + good),
         {"6번째 줄", "BEGIN:VCARD"}},
        {"a BEGIN inside a card never closed",
         QByteArray::fromStdString("BEGIN:VCARD\r\nFN:A\r\n" + good),
         {"끊겼습니다", "1번째 줄"}},
        {"no card", QByteArray("FN:A\r\nTEL:1\r\n"), {"vCard"}},
        {"empty", QByteArray(), {"vCard"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContactFile file = ReadVCardContacts(c.bytes);
        EXPECT_FALSE(file.Ok());
        EXPECT_TRUE(file.rows.empty());
        for (const std::string& part : c.said)
            EXPECT_TRUE(file.error.contains(U(part))) << file.error.toStdString();
    }
}

// Writes contacts that test escaping, long folded names, Korean text and an empty name, then reads
// them back.
TEST(VCardContacts, WrittenCardsReadBackTheSame)
{
    const std::vector<ExportContact> contacts = {
        {Ks("홍길동"), "010-1234-5678"},
        {"Smith, John", "01098765432"},
        {"a;b\\c,d\\n", "+82 10 1111 2222"},
        {Ks("주식회사 가나다라마바사아자차카타파하 서울특별시 종로구 세종대로 영업부 해외사업팀 "
            "아시아태평양지역 담당 홍길동 과장님"),
         "0101111222"},
        {std::string(200, 'x'), "01033334444"},
        {Ks("똠방각하"), "01055556666"},
        {"", "01077778888"},
    };
    // The written bytes are first checked line by line for form, and only then parsed again.
    const QByteArray written = WriteVCardContacts(contacts);

    ASSERT_TRUE(written.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    ASSERT_TRUE(written.endsWith("END:VCARD\r\n"));
    bool folded = false;
    // Splitting on LF and requiring a CR at each end checks that every line ends in CRLF. The
    // 200-character name is longer than 75, so at least one continuation line starting with a
    // space must appear.
    for (QByteArray line : written.split('\n')) {
        if (line.isEmpty())
            continue;
        ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
        line.chop(1);
        EXPECT_LE(line.size(), 75) << line.toStdString();
        folded = folded || line.startsWith(' ');
        // No line starts or ends inside a UTF-8 sequence.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8(line);
        EXPECT_FALSE(utf8.hasError()) << line.toStdString();
        EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    }
    EXPECT_TRUE(folded);

    // The empty-named contact still comes back as a row, because it has a number.
    const ContactFile file = ReadVCardContacts(written);
    ASSERT_TRUE(file.Ok()) << file.error.toStdString();
    EXPECT_EQ(file.format, QStringLiteral("vCard 3.0"));
    ASSERT_EQ(file.rows.size(), contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i) {
        // Names are compared through FromCp949, so the ExportContact names are read as code-page
        // bytes rather than UTF-8.
        EXPECT_EQ(file.rows[i].name, FromCp949(contacts[i].name));
        EXPECT_EQ(file.rows[i].numbers, QStringList{QString::fromStdString(contacts[i].number)});
    }
}

}  // namespace
}  // namespace kemsa
