// Contacts read from CSV files as spreadsheets and address books write them,
// and the CSV the program exports, read back.
#include "recipients/contactfiles.h"
#include "recipients/phonenumber.h"
#include "support/testutil.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kemsa {
namespace {

using test::Cp;

// Reads a fixture from the contacts folder under KEMSA_FIXTURES_DIR, a string literal joined to
// the folder name at compile time; the bytes go on untouched, so the reader sees any BOM or legacy
// encoding exactly as stored.
QByteArray Fixture(const char* name)
{
    return QByteArray::fromStdString(test::ReadBytes(
        QStringLiteral(KEMSA_FIXTURES_DIR "/contacts/") + QString::fromLatin1(name)));
}

// The literal's bytes as they stand; QByteArray stops at the first NUL, so no case built here can
// carry a zero byte.
QByteArray Utf8(const char* text)
{
    return QByteArray(text);
}

// WriteBom puts the byte order mark first in either byte order, which the little-endian and
// big-endian cases both depend on.
QByteArray Utf16(const char* text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                           QStringEncoder::Flag::WriteBom);
    return encoder(QString::fromUtf8(text));
}

// Wraps the std::string from test::Cp unchanged; the case that uses it expects the reader to
// report CP949 with no BOM to go by.
QByteArray Cp949(const char* text)
{
    return QByteArray::fromStdString(Cp(text));
}

// The rows one per line, "name|number,number@line", so a failure shows all of them.
std::string Rows(const ContactFile& file)
{
    std::string out;
    for (const ContactRow& row : file.rows) {
        out += row.name.toStdString() + '|' + row.numbers.join(u',').toStdString() + '@' +
               std::to_string(row.line) + '\n';
    }
    return out;
}

TEST(CsvContacts, FixturesReadToTheirContacts)
{
    struct Case {
        const char* file;
        const char* format;
        const char* rows;
    } cases[] = {
        {"excel-cp949.csv", "CSV, CP949, 쉼표",
         "홍길동|010-1234-5678@2\n"
         "박똠이|01098765432@3\n"
         "이영희|+82 10-2345-6789@4\n"
         "최사무|02-123-4567@5\n"
         "정없음|@6\n"
         "홍길순|010-1234-5678@7\n"},
        {"utf8-bom-quoted.csv", "CSV, UTF-8, 쉼표",
         "Kim, Minsu|010-2222-3333@2\n"
         "박\r\n지성|010-4444-5555@3\n"
         "Lee Jiwoo|01066667777@7\n"},
        {"semicolon-nobom.csv", "CSV, UTF-8, 세미콜론",
         "김민수|010-1111-2222@1\n"
         "Anna Schmidt|(010) 3333 4444@2\n"
         "이수진|+82 10 5555 6666@3\n"
         "|010-7777-8888@4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = Fixture(c.file);
        // An ASSERT here ends the whole test, not only this case, when a fixture cannot be read or
        // is empty.
        ASSERT_FALSE(bytes.isEmpty());
        const ContactFile file = ReadContactFile(bytes);
        EXPECT_EQ(file.error.toStdString(), "");
        EXPECT_EQ(file.format.toStdString(), c.format);
        EXPECT_EQ(Rows(file), c.rows);
    }
}

TEST(CsvContacts, BadInputIsRefusedWithoutRows)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;  // a part of the message
    } cases[] = {
        {"empty.csv", Fixture("empty.csv"), "비어 있습니다"},
        {"blank lines and a BOM", Utf8("\xEF\xBB\xBF \r\n\t\r\n"), "비어 있습니다"},
        {"UTF-16 blanks", Utf16("\r\n  ", true), "비어 있습니다"},
        {"binary.bin", Fixture("binary.bin"), "연락처 파일이 아닙니다"},
        {"control bytes", Utf8("\x01\x02\x03\x04,\x05\x06\x07\x08,010-1234-5678\n"),
         "연락처 파일이 아닙니다"},
        {"no-phone-column.csv", Fixture("no-phone-column.csv"), "전화번호 열을 찾을 수 없습니다"},
        {"quote never closed", Utf8("이름,전화\r\n김,010-1111-2222\r\n\"이,010-3333-4444\r\n"),
         "3번째 줄에서 연 따옴표가 닫히지 않았습니다"},
        {"a header alone", Utf8("이름,휴대폰\r\n"), "연락처가 없습니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContactFile file = ReadContactFile(c.bytes);
        EXPECT_FALSE(file.Ok());
        EXPECT_NE(file.error.toStdString().find(c.error), std::string::npos)
            << file.error.toStdString();
        EXPECT_TRUE(file.rows.empty());
    }
}

TEST(CsvContacts, QuotingSeparatorsEncodingsAndColumns)
{
    // In the later cases the Mobile Phone column's number comes before the other phone column's, a
    // column of running numbers 1 and 2 is not taken, and without a usable header word the columns
    // are found from the cells, skipping values like 1234 or 3, 4, 5.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* format;
        const char* rows;
    } cases[] = {
        {"CR line ends, no end on the last",
         Utf8("이름,전화\r김,010-1111-2222\r\r이,010-3333-4444"), "CSV, UTF-8, 쉼표",
         "김|010-1111-2222@2\n이|010-3333-4444@4\n"},
        {"Excel's Unicode text", Utf16("이름\t휴대폰\r\n김철수\t010-1234-5678\r\n", true),
         "CSV, UTF-16, 탭", "김철수|010-1234-5678@2\n"},
        {"UTF-16 big-endian", Utf16("이름;휴대폰\n김철수;010-1234-5678\n", false),
         "CSV, UTF-16, 세미콜론", "김철수|010-1234-5678@2\n"},
        {"code page 949 without BOM", Cp949("성명,연락처\n김철수,010-1234-5678\n"),
         "CSV, CP949, 쉼표", "김철수|010-1234-5678@2\n"},
        {"commas in quotes do not split",
         Utf8("이름;전화\n\"Kim, A\";010-1111-2222\n\"Lee, B\";010-3333-4444\n"),
         "CSV, UTF-8, 세미콜론", "Kim, A|010-1111-2222@2\nLee, B|010-3333-4444@3\n"},
        {"tabs split, unquoted commas do not",
         Utf8("이름\t전화\nKim, A\t010-1111-2222\nLee, B\t010-3333-4444\n"), "CSV, UTF-8, 탭",
         "Kim, A|010-1111-2222@2\nLee, B|010-3333-4444@3\n"},
        {"quotes doubled, a quote inside a bare cell, a line break",
         Utf8("이름,전화\n\"say \"\"hi\"\"\",010-1111-2222\n5\" Kim,010-3333-4444\n"
              "\"위\n아래\",010-5555-6666\n"),
         "CSV, UTF-8, 쉼표",
         "say \"hi\"|010-1111-2222@2\n5\" Kim|010-3333-4444@3\n위\n아래|010-5555-6666@4\n"},
        {"a spreadsheet's formula guard is taken off",
         Utf8("이름,전화\n'=HYPERLINK(1),'+82 10 1234 5678\n'Jones,010-1111-2222\n"
              "'@home,010-3333-4444\n''-x,010-5555-6666\n"),
         "CSV, UTF-8, 쉼표",
         "=HYPERLINK(1)|+82 10 1234 5678@2\n'Jones|010-1111-2222@3\n@home|010-3333-4444@4\n"
         "'-x|010-5555-6666@5\n"},
        {"a row with neither name nor number is left out, one without a number kept",
         Utf8("이름,전화,메모\n,,메모만\n김,,\n, 010-1111-2222 ,\n"), "CSV, UTF-8, 쉼표",
         "김|@3\n|010-1111-2222@4\n"},
        {"Google's columns: the type columns hold no numbers, a cell holds two",
         Utf8("Name,Given Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\n"
              "김철수,철수,Mobile,010-1234-5678,Home,02-555-1234\n"
              "이영희,영희,Mobile,010-2222-3333 ::: 010-4444-5555,,\n"),
         "CSV, UTF-8, 쉼표",
         "김철수|010-1234-5678,02-555-1234@2\n이영희|010-2222-3333,010-4444-5555@3\n"},
        {"the mobile column first, a running number is no phone column",
         Utf8("번호,전화번호,NAME,Mobile Phone\n"
              "1,02-123-4567,김,010-1234-5678\n"
              "2,,이,011-123-4567\n"),
         "CSV, UTF-8, 쉼표", "김|010-1234-5678,02-123-4567@2\n이|011-123-4567@3\n"},
        {"no header: the columns are told from the cells",
         Utf8("010-1234-5678,김철수,3\n,이영희,4\n010 2222 3333,Park,5\n"), "CSV, UTF-8, 쉼표",
         "김철수|010-1234-5678@1\n이영희|@2\nPark|010 2222 3333@3\n"},
        {"a header without a phone word: numbers told from the cells",
         Utf8("이름,H.P,메모\n김철수,010-1234-5678,1234\n이영희,(02) 555-1234,\n"),
         "CSV, UTF-8, 쉼표", "김철수|010-1234-5678@2\n이영희|(02) 555-1234@3\n"},
        {"a header without a name word: names told from the cells",
         Utf8("메모,휴대폰,고객\nVIP,010-1234-5678,김철수\n,010-2222-3333,이영희\n"),
         "CSV, UTF-8, 쉼표", "김철수|010-1234-5678@2\n이영희|010-2222-3333@3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContactFile file = ReadCsvContacts(c.bytes);
        EXPECT_EQ(file.error.toStdString(), "");
        EXPECT_EQ(file.format.toStdString(), c.format);
        EXPECT_EQ(Rows(file), c.rows);
    }
}

// Exports, checks the raw bytes, then reads them back. The output starts with a UTF-8 BOM and uses
// CR LF; 01012345678 is written 010-1234-5678; a cell starting with = or + gets a leading
// apostrophe, and the guarded '-1; @x is quoted though it holds no comma.
TEST(CsvContacts, WrittenFileReadsBackTheSame)
{
    const std::vector<ExportContact> contacts = {
        {Cp("홍길동"), "01012345678"},       {Cp("Kim, Minsu"), "0111234567"},
        {Cp("say \"hi\""), "021234567"},     {Cp("위\r\n아래"), "01022223333"},
        {Cp("=SUM(A1:A2)"), "+12025550123"}, {Cp("'=quoted"), "01033334444"},
        {Cp("-1; @x"), "01044445555"},       {Cp("똠방각하"), "01055556666"},
    };
    const QByteArray bytes = WriteCsvContacts(contacts);
    const QByteArray head = "\xEF\xBB\xBF이름,전화번호\r\n홍길동,010-1234-5678\r\n";
    EXPECT_TRUE(bytes.startsWith(head)) << bytes.left(60).toStdString();
    // What a spreadsheet sees: text, not formulas.
    EXPECT_TRUE(bytes.contains("\r\n'=SUM(A1:A2),'+12025550123\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n\"'-1; @x\",010-4444-5555\r\n"));

    // Reading back must undo the guard and the quoting, so each name matches exactly and each
    // number normalises to the digits written.
    const ContactFile file = ReadContactFile(bytes);
    ASSERT_TRUE(file.Ok()) << file.error.toStdString();
    EXPECT_EQ(file.format.toStdString(), "CSV, UTF-8, 쉼표");
    ASSERT_EQ(file.rows.size(), contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i) {
        SCOPED_TRACE(contacts[i].number);
        const ContactRow& row = file.rows[i];
        EXPECT_EQ(Cp(row.name.toUtf8().constData()), contacts[i].name);
        ASSERT_EQ(row.numbers.size(), 1);
        EXPECT_EQ(NormalizePhoneNumber(row.numbers[0].toStdString()).digits, contacts[i].number);
    }
    // The 10-digit 011 number is grouped 3-3-4, while 021234567 comes back with no hyphens at all.
    EXPECT_EQ(file.rows[1].numbers[0].toStdString(), "011-123-4567");
    EXPECT_EQ(file.rows[2].numbers[0].toStdString(), "021234567");
}

}  // namespace
}  // namespace kemsa
