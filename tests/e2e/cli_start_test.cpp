// Program start without a send: the help text, refused arguments, old result
// files, the windowed start and the exported diagnostic function.
#include "support/testutil.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace kemsa::test {
namespace {

// The help text expected byte for byte on standard output, in UTF-8; every case that ends in help
// compares the whole of it, so any change of wording, spacing or line end fails them.
const char kHelpUtf8[] = "옵션 S = > SMS 전송\n"
                         "id passwd 내번호 상대방에찍힐번호 전송할문자 전송시간[yyyymmddhhmm] "
                         "수신자목록[name1:num1;name2:num2;....]\n"
                         "ex> kemsa s test passwd 1212 8282 문자전송TEST 200412251210 "
                         "홍길동:01199991111;김길동:0194442222;누구:0103442245;\n"
                         "ps> 전송시간[yyyymmddhhmm] 이 \" \" 공백이면 지금즉시전송됨\n"
                         "\n"
                         "옵션 V => 기능별 창 띄워주기\n"
                         "kemsa V REGISTER =>등록화면 \n"
                         "kemsa V MEMBER ID PW=> 자기정보 수정화면\n"
                         "kemsa V RESULT ID PW=> 전송결과화면\n"
                         "kemsa V CHARGE ID PW=> 요금화면\n"
                         "-------------------------\n"
                         "실행 성공시  :success.xxx 실행 오류시  :error.xxx 화일 생성됨\n";

// What a run that did nothing writes to error.xxx: CRLF line ends, code 0 and an empty result
// string.
const char kNothingDone[] = "[INFO]\r\nRESULT_CODE=0\r\nRESULT_STR=\r\n";

TEST(CliStart, UnknownOptionsShowHelpAndWriteCodeZero)
{
    // An unknown word, a digit zero, an unknown view name and a padded word all fall through to
    // the help; each case gets a fresh folder, so one case's result file cannot satisfy the next.
    const QStringList cases[] = {{"x"}, {"0"}, {"V", "HELP"}, {"  q  ", "more"}};
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        AppFolder folder;
        ASSERT_TRUE(folder.ok());
        const RunResult run = RunProcess(folder.Exe(), args);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, kHelpUtf8);
        // Even a help run that exits with 0 reports through error.xxx, never success.xxx.
        EXPECT_EQ(folder.Read("error.xxx"), kNothingDone);
        EXPECT_FALSE(folder.Exists("success.xxx"));
    }
}

TEST(CliStart, UnreachableDisplayFallsBackToStandardOutput)
{
    AppFolder folder;
    ASSERT_TRUE(folder.ok());
    // DISPLAY names a display with no server; the help still reaches standard output and the
    // result file is the same.
    const RunResult run = RunProcess(folder.Exe(), {"x"}, 60000, {"DISPLAY=:4242"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, kHelpUtf8);
    EXPECT_EQ(folder.Read("error.xxx"), kNothingDone);
}

TEST(CliStart, EveryStartDeletesOldResultFiles)
{
    // No arguments and a non-zero number both take the windowed start, which
    // writes no result file of its own; without a display it ends at once
    // with a message.
    for (const QStringList& args : {QStringList{}, QStringList{"5"}}) {
        AppFolder folder;
        ASSERT_TRUE(folder.ok());
        // Both result files exist before the run, so their absence afterwards shows the start
        // removed them rather than never wrote them.
        ASSERT_TRUE(WriteBytes(folder.Path("success.xxx"), "old"));
        ASSERT_TRUE(WriteBytes(folder.Path("error.xxx"), "old"));
        const RunResult run = RunProcess(folder.Exe(), args);
        ASSERT_TRUE(run.finished);
        EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
        EXPECT_FALSE(folder.Exists("success.xxx"));
        EXPECT_FALSE(folder.Exists("error.xxx"));
    }
}

TEST(CliStart, ArgumentWithoutCp949FormIsRefused)
{
    AppFolder folder;
    ASSERT_TRUE(folder.ok());
    // A snowman has no CP949 form; the message must not go out altered.
    const RunResult run = RunProcess(
        folder.Exe(), {"s", "id", "Pw$ecret", "1", "2", QString::fromUtf8("hi ☃"), "", "a:010"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // The refusal names the argument by position, where 6 is the message text.
    EXPECT_NE(run.err.find("argument 6"), std::string::npos) << run.err;
    // The password must not appear in the refusal.
    EXPECT_EQ(run.err.find("Pw$ecret"), std::string::npos);
    EXPECT_EQ(run.out, kHelpUtf8);
    EXPECT_EQ(folder.Read("error.xxx"), kNothingDone);
}

TEST(CliStart, MalformedUtf8ArgumentIsRefused)
{
    AppFolder folder;
    ASSERT_TRUE(folder.ok());
    // The arguments are std::string here, so the bytes 0xFF 0xFE, invalid in UTF-8, can be given
    // as they stand.
    const RunResult run = RunRaw(
        folder.Exe(), {"s", "id", "pw", "1", "2", std::string("bad \xff\xfe bytes"), "", "a:010"});
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.err.find("argument 6"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Read("error.xxx"), kNothingDone);
}

TEST(CliStart, TestStrIsExportedFromTheExecutable)
{
    QProcess nm;
    // nm -D --defined-only lists the dynamic symbols the executable itself defines.
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(KEMSA_EXE)});
    // Fails the test if nm has not ended within 30 seconds.
    ASSERT_TRUE(nm.waitForFinished(30000));
    const QByteArray symbols = nm.readAllStandardOutput();
    // The leading " T " requires a text-section symbol and the trailing newline an exact name, so
    // a longer name sharing the prefix does not match.
    EXPECT_TRUE(symbols.contains(" T TestStr\n")) << symbols.toStdString();
}

}  // namespace
}  // namespace kemsa::test
