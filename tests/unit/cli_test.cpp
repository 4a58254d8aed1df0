// Program start in command-line mode: reading the arguments, the choice of
// the windowed start, the help text and the result files a calling program
// reads.
#include "app/cli.h"

#include "core/clock.h"
#include "core/codepage.h"
#include "support/testutil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using kemsa::test::Hex;
using kemsa::test::ReadBytes;
using kemsa::test::WriteBytes;

namespace kemsa {
namespace {

// FixedClock makes Clock return one fixed time for as long as it lives. The lambda holds its own
// copy of the time, and the destructor installs an empty source again.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& now)
    {
        Clock::SetSource([now] { return now; });
    }
    ~FixedClock() { Clock::SetSource({}); }
};

// Args puts the program path in front as argv[0], so each case lists only the user's words. The
// vector is taken by value and changed.
std::vector<std::string> Args(std::vector<std::string> rest)
{
    rest.insert(rest.begin(), "/opt/kemsa/kemsa");
    return rest;
}

TEST(ParseCommandLine, Table)
{
    FixedClock clock(QDateTime(QDate(2031, 1, 2), QTime(3, 4, 59)));
    // The clock reads 59 seconds past minute 04, yet the minute is 04: seconds are dropped, not
    // rounded.
    const std::string now = "203101020304";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        // The fields follow the order of CommandLine, as the loop below compares them. For S,
        // PageWord is the id in upper case. For any other letter, it is the first word in upper
        // case, and every later field stays empty.
        CommandLine expected;
    };
    const Case cases[] = {
        {"a full send",
         {"s", "Test", "pw", "0101", "0202", "Hello World", "200412251210", "tom:010;"},
         {"S", "TEST", "Test", "pw", "0101", "0202", "Hello World", "200412251210", "TOM:010;"}},
        {"capital S, blanks trimmed",
         {" S\t", "  id ", " pw", "1 ", " 2", "  msg  ", " 200412251210 ", "  ann:011; "},
         {"S", "ID", "id", "pw", "1", "2", "msg", "200412251210", "ANN:011;"}},
        {"blank send time means now",
         {"s", "id", "pw", "1", "2", "m", "   ", "a:1;"},
         {"S", "ID", "id", "pw", "1", "2", "m", now, "A:1;"}},
        {"send time and recipients omitted",
         {"s", "id", "pw", "1", "2", "m"},
         {"S", "ID", "id", "pw", "1", "2", "m", now, ""}},
        {"only the option", {"s"}, {"S", "", "", "", "", "", "", now, ""}},
        {"Korean text and extended syllables",
         {"s", Ks("홍길동"), "pw", "1", "2", Ks("문자 test 똠"), "200412251210",
          Ks("홍길동:010;똠:011;tom:012;")},
         {"S", Ks("홍길동"), Ks("홍길동"), "pw", "1", "2", Ks("문자 test 똠"), "200412251210",
          Ks("홍길동:010;똠:011;TOM:012;")}},
        {"option V: page word only",
         {"v", " register ", "id", "pw"},
         {"V", "REGISTER", "", "", "", "", "", "", ""}},
        {"option V, member page",
         {"V", "Member", "id", "pw"},
         {"V", "MEMBER", "", "", "", "", "", "", ""}},
        {"another option letter",
         {"x", "a", "b", "c", "d", "e", "f", "g"},
         {"X", "A", "", "", "", "", "", "", ""}},
        {"a longer option is not S", {"sx", "id", "pw"}, {"SX", "ID", "", "", "", "", "", "", ""}},
        {"option 0", {"0"}, {"0", "", "", "", "", "", "", "", ""}},
    };
    // In each case blanks and tabs are trimmed. The id, the page word and the recipient names are
    // upper-cased, while the message and the user id keep their case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine got = ParseCommandLine(Args(c.args));
        EXPECT_EQ(got.OptionLetter, c.expected.OptionLetter);
        // Fields that can hold CP949 bytes are compared as hex, so a failure shows the bytes and
        // not mangled text.
        EXPECT_EQ(Hex(got.PageWord), Hex(c.expected.PageWord));
        EXPECT_EQ(Hex(got.UserId), Hex(c.expected.UserId));
        EXPECT_EQ(got.Password, c.expected.Password);
        EXPECT_EQ(got.SenderNumber, c.expected.SenderNumber);
        EXPECT_EQ(got.Callback, c.expected.Callback);
        EXPECT_EQ(Hex(got.Message), Hex(c.expected.Message));
        EXPECT_EQ(got.SendTime, c.expected.SendTime);
        EXPECT_EQ(Hex(got.Recipients), Hex(c.expected.Recipients));
    }
}

// The expected string is built with Qt's own yyyyMMddHHmm format from the same local time, so the
// parser must use local time and not UTC. An explicitly empty seventh word must also mean now.
TEST(ParseCommandLine, NowIsTheClocksLocalTime)
{
    for (const QDateTime& when : {QDateTime(QDate(2004, 12, 25), QTime(23, 59, 30)),
                                  QDateTime(QDate(2010, 7, 1), QTime(0, 0, 0))}) {
        FixedClock clock(when);
        const std::string expected = when.toString(QStringLiteral("yyyyMMddHHmm")).toStdString();
        EXPECT_EQ(ParseCommandLine(Args({"s", "id", "pw", "1", "2", "m"})).SendTime, expected);
    }
    FixedClock clock(QDateTime(QDate(2004, 12, 25), QTime(23, 59, 30)));
    EXPECT_EQ(ParseCommandLine(Args({"s", "id", "pw", "1", "2", "m", ""})).SendTime,
              "200412252359");
}

// A start is windowed when there are no arguments or when the first word reads as a number other
// than zero. Leading blanks, a minus sign and a $ hex prefix are accepted, and later words are
// ignored.
TEST(IsWindowedStart, Table)
{
    struct Case {
        std::vector<std::string> args;
        bool windowed;
    };
    const Case cases[] = {
        {{"/opt/kemsa/kemsa"}, true},
        {{}, true},
        {Args({"5"}), true},
        {Args({" 7"}), true},
        // The number reader refuses trailing blanks (and tabs anywhere), so
        // these are option words and select the command-line mode.
        {Args({" 7 "}), false},
        {Args({"7 "}), false},
        {Args({"\t7"}), false},
        {Args({"-3"}), true},
        {Args({"$1F"}), true},
        {Args({"5", "s", "id"}), true},
        {Args({"0"}), false},
        {Args({"00"}), false},
        {Args({"x"}), false},
        {Args({"7a"}), false},
        {Args({"s", "id"}), false},
        {Args({""}), false},
        {Args({"2147483648"}), false},
    };
    for (const Case& c : cases) {
        // The trace shows the first argument in quotes, so leading and trailing blanks can be
        // seen.
        SCOPED_TRACE(c.args.size() > 1 ? "'" + c.args[1] + "'" : "no arguments");
        EXPECT_EQ(IsWindowedStart(c.args), c.windowed);
    }
}

std::vector<std::string> SplitAtCr(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

TEST(HelpText, TwelveLinesJoinedByCarriageReturns)
{
    const std::string help = HelpText();
    // The lines are joined only by '\r', never '\n'.
    EXPECT_EQ(help.find('\n'), std::string::npos);
    EXPECT_NE(help.back(), '\r');

    const std::string expected[] = {
        Ks("옵션 S = > SMS 전송"),
        Ks("id passwd 내번호 상대방에찍힐번호 전송할문자 전송시간[yyyymmddhhmm] "
           "수신자목록[name1:num1;name2:num2;....]"),
        Ks("ex> kemsa s test passwd 1212 8282 문자전송TEST 200412251210 "
           "홍길동:01199991111;김길동:0194442222;누구:0103442245;"),
        Ks("ps> 전송시간[yyyymmddhhmm] 이 ") + "\" \"" + Ks(" 공백이면 지금즉시전송됨"),
        "",
        Ks("옵션 V => 기능별 창 띄워주기"),
        Ks("kemsa V REGISTER =>등록화면") + " ",
        Ks("kemsa V MEMBER ID PW=> 자기정보 수정화면"),
        Ks("kemsa V RESULT ID PW=> 전송결과화면"),
        Ks("kemsa V CHARGE ID PW=> 요금화면"),
        std::string(25, '-'),
        Ks("실행 성공시") + "  :success.xxx " + Ks("실행 오류시") + "  :error.xxx " +
            Ks("화일 생성됨"),
    };
    const std::vector<std::string> lines = SplitAtCr(help);
    // Twelve pieces means exactly eleven carriage returns.
    ASSERT_EQ(lines.size(), 12u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(Hex(lines[i]), Hex(expected[i]));
        // Every Korean character has its CP949 form; none became '?'.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '?'), 0);
    }
}

// Each test gets its own temporary folder. Dir() returns it with a trailing '/', the form handed
// to the functions under test.
class ResultFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Dir() const { return dir_.path() + QLatin1Char('/'); }
    QString Path(const char* name) const { return Dir() + QLatin1String(name); }
    QTemporaryDir dir_;
};

// A result file is an [INFO] section with CRLF line endings, holding the code and text exactly as
// given. Only the code "1" writes success.xxx; every other code, even "01", writes error.xxx.
TEST_F(ResultFiles, LayoutOfSuccessAndError)
{
    struct Case {
        std::string code;
        std::string text;
        const char* file;
        std::string bytes;
    };
    const Case cases[] = {
        {"1", "1/Send ok", "success.xxx", "[INFO]\r\nRESULT_CODE=1\r\nRESULT_STR=1/Send ok\r\n"},
        {"-2", "-2/ID PW Error", "error.xxx",
         "[INFO]\r\nRESULT_CODE=-2\r\nRESULT_STR=-2/ID PW Error\r\n"},
        {"0", "", "error.xxx", "[INFO]\r\nRESULT_CODE=0\r\nRESULT_STR=\r\n"},
        {"-10", "-10/", "error.xxx", "[INFO]\r\nRESULT_CODE=-10\r\nRESULT_STR=-10/\r\n"},
        {"-20", "-20/" + Ks("KT전화요금합산청구 신청않됨"), "error.xxx",
         "[INFO]\r\nRESULT_CODE=-20\r\nRESULT_STR=-20/" + Ks("KT전화요금합산청구 신청않됨") +
             "\r\n"},
        // Only the text "1" exactly means success.
        {"01", "x", "error.xxx", "[INFO]\r\nRESULT_CODE=01\r\nRESULT_STR=x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The old files are removed first. Otherwise the other file, left by the case before,
        // would make the existence checks fail.
        DeleteResultFiles(Dir());
        EXPECT_TRUE(WriteResultFile(Dir(), c.code, c.text));
        const bool success = std::string(c.file) == "success.xxx";
        EXPECT_EQ(QFile::exists(Path("success.xxx")), success);
        EXPECT_EQ(QFile::exists(Path("error.xxx")), !success);
        EXPECT_EQ(ReadBytes(Path(c.file)), c.bytes);
    }
}

TEST_F(ResultFiles, DeleteRemovesBothAndNothingElse)
{
    ASSERT_TRUE(WriteResultFile(Dir(), "1", "1/Send ok"));
    // Writing an error does not remove an earlier success file, so both exist until
    // DeleteResultFiles runs.
    ASSERT_TRUE(WriteResultFile(Dir(), "-1", "-1/Connect Error"));
    ASSERT_TRUE(WriteBytes(Path("kemsa.ini"), "[INFO]\r\nCGIPATH=\r\n"));
    ASSERT_TRUE(QFile::exists(Path("success.xxx")));
    ASSERT_TRUE(QFile::exists(Path("error.xxx")));

    DeleteResultFiles(Dir());
    EXPECT_FALSE(QFile::exists(Path("success.xxx")));
    EXPECT_FALSE(QFile::exists(Path("error.xxx")));
    EXPECT_TRUE(QFile::exists(Path("kemsa.ini")));

    // A second delete, with neither file present, must not fail or touch other files.
    DeleteResultFiles(Dir());  // nothing left to delete: no harm done
    EXPECT_TRUE(QFile::exists(Path("kemsa.ini")));
}

TEST_F(ResultFiles, AWriteIntoAMissingFolderFailsQuietly)
{
    // The missing folder is not created; the write just returns false.
    EXPECT_FALSE(WriteResultFile(Dir() + QStringLiteral("gone/"), "1", "1/Send ok"));
}

}  // namespace
}  // namespace kemsa
