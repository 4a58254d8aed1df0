// The real executable sending through the gateway simulator: packets on the
// wire and the result file a calling program reads, byte for byte.
#include "support/httprecorder.h"
#include "support/testpublisher.h"
#include "support/testutil.h"
#include "unit/scrambler_reference.h"

#include "build_settings.h"
#include "core/myutill.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

// A simulator's options, as test names and failure messages show them.
void PrintTo(const QStringList& options, std::ostream* os)
{
    *os << options.join(' ').toStdString();
}

namespace kemsa::test {
namespace {

std::string Be16(unsigned v)
{
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string Be32(uint32_t v)
{
    return Be16(v >> 16) + Be16(v & 0xFFFF);
}

// A text field: the bytes, a terminating 0, zeros to the width.
std::string Field(const std::string& text, size_t width)
{
    std::string field(width, '\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), width - 1));
    return field;
}

std::string ExpectedLogin(const std::string& id, const std::string& pw)
{
    return Be16(1) + Be16(2) + std::string(96, '\0') + Be16(114) + Field(id, 20) + Field(pw, 20) +
           Field(build::kServiceDomain, 32) + Field("X_MSGGATE V2.00 20030707", 42);
}

std::string ExpectedSubmit(const std::string& id, const std::string& time,
                           const std::string& callback, const std::string& recipients,
                           uint32_t count, const std::string& message)
{
    const auto rlen = static_cast<uint32_t>(recipients.size());
    const auto mlen = static_cast<uint32_t>(message.size());
    std::string p = Be16(1) + Be16(20) + Field(id, 20) + Field(build::kServiceDomain, 32) +
                    Field("0123", 20) + Field("127.0.0.1", 24) + Be16((121 + rlen + mlen) % 65536) +
                    Be32(1) + Be16(1) + Be16(1) + Be16(1) + Field(message.substr(0, 30), 50) +
                    Field(time, 15) + Field(callback, 22) + Be32(count) + Be32(rlen) + Be32(mlen) +
                    std::string(12, '\0');
    return p + recipients + message;
}

std::string ResultFile(const std::string& code, const std::string& text)
{
    return "[INFO]\r\nRESULT_CODE=" + code + "\r\nRESULT_STR=" + text + "\r\n";
}

struct Send {
    AppFolder folder;
    RunResult run;
    std::vector<QJsonObject> records;
};

// One `kemsa s` run against a simulator started with `simOptions`.
void RunSend(Send& send, const QStringList& simOptions, const QStringList& sendArgs)
{
    GatewaySim sim(simOptions);
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(send.folder.ok());
    ASSERT_TRUE(WriteGatewaySettings(send.folder, "127.0.0.1", sim.Port()));
    send.run = RunProcess(send.folder.Exe(), QStringList{QStringLiteral("s")} + sendArgs);
    ASSERT_TRUE(send.run.finished);
    EXPECT_EQ(send.run.exitCode, 0);
    send.records = sim.Records();
}

const QStringList kTwoPersons{"tester",
                              "pw1234",
                              "0101112222",
                              "0213334444",
                              QString::fromUtf8("안녕하세요 kemsa 문자 똠"),
                              "200412251210",
                              QString::fromUtf8("홍길동:010-1234-5678;kim:011 222 3333;")};

TEST(CliSend, DeliversByteExactPacketsWithDefaultTimings)
{
    Send send;
    RunSend(send, {}, kTwoPersons);
    ASSERT_EQ(send.records.size(), 2u);
    const std::string message = Cp("안녕하세요 kemsa 문자 똠");
    // The recipient string is upper-cased by the command line, then normalised.
    const std::string recipients = Cp("홍길동:01012345678;KIM:0112223333;");
    EXPECT_EQ(send.records[0]["hex"].toString().toStdString(),
              Hex(ExpectedLogin("tester", "pw1234")));
    EXPECT_EQ(send.records[1]["hex"].toString().toStdString(),
              Hex(ExpectedSubmit("tester", "200412251210", "0213334444", recipients, 2, message)));
    EXPECT_EQ(send.folder.Read("success.xxx"), ResultFile("1", "1/Send ok"));
    EXPECT_FALSE(send.folder.Exists("error.xxx"));
    // Two packets, each followed by the pause before the reply is read.
    EXPECT_GE(send.run.elapsedMs, 2000);
}

struct Outcome {
    const char* name;
    QStringList simOptions;
    std::string code;
    std::string text;  // CP949
    size_t requests;   // packets the gateway received
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << outcome.name;
}

class CliSendOutcome : public ::testing::TestWithParam<Outcome> {};

TEST_P(CliSendOutcome, WritesTheResultFile)
{
    const Outcome& expected = GetParam();
    Send send;
    RunSend(send, expected.simOptions, kTwoPersons);
    EXPECT_EQ(send.folder.Read("error.xxx"), ResultFile(expected.code, expected.text));
    EXPECT_FALSE(send.folder.Exists("success.xxx"));
    EXPECT_EQ(send.records.size(), expected.requests);
    for (const auto& record : send.records)
        EXPECT_NE(record["type"].toString(), QStringLiteral("invalid"));
}

INSTANTIATE_TEST_SUITE_P(
    Gateway, CliSendOutcome,
    ::testing::Values(
        Outcome{"LoginRejected", {"--login-verdict", "17"}, "-2", "-2/ID PW Error", 1},
        Outcome{"LoginRefusedOtherwise", {"--login-verdict", "3"}, "-3", "-3/MSG format Error", 1},
        // A refused submission is diagnosed with a second login and an account query.
        Outcome{"RefusedProAccount",
                {"--submit-result", "7", "--query-first", "2", "--query-second", "23"},
                "-3",
                "-3/MSG format Error",
                4},
        Outcome{"RefusedNotBilledWithPhone",
                {"--submit-result", "7", "--query-first", "1"},
                "-20",
                "-20/" + Cp("KT전화요금합산청구 신청않됨"),
                4},
        Outcome{"RefusedNotPro",
                {"--submit-result", "7", "--query-first", "2", "--query-second", "10"},
                "-21",
                "-21/" + Cp("KT크로스샷 프로가입자가 아님"),
                4},
        Outcome{"WrongSerial", {"--submit-serial", "5"}, "-3", "-3/MSG format Error", 4},
        Outcome{"NoReplyCount", {"--reply-count", "0"}, "-3", "-3/MSG format Error", 4},
        // Without the account's values the submission's own outcome stands.
        Outcome{"QueryUnanswered",
                {"--submit-result", "7", "--no-query-reply"},
                "-3",
                "-3/MSG format Error",
                4},
        // Only the gateway's verdict says that the account is wrong: a login
        // without a complete reply is a network failure, which a calling
        // program may retry.
        Outcome{"PeerClosesAfterLogin", {"--close-after-login"}, "-10", "-10/", 1},
        Outcome{"LoginReplyNeverCompletes",
                {"--split", "50", "--split-rest-ms", "-1"},
                "-10",
                "-10/",
                1},
        Outcome{"GarbageReplies", {"--garbage", "40"}, "-10", "-10/", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliSend, DeliversDespiteAwkwardReplies)
{
    const QStringList variants[] = {
        {"--split", "50", "--split-rest-ms", "300"},  // a reply in pieces is awaited
        {"--reply-delay", "1500"},                    // an answer later than the pause
    };
    for (const QStringList& options : variants) {
        SCOPED_TRACE(options.join(' ').toStdString());
        Send send;
        RunSend(send, options, kTwoPersons);
        EXPECT_EQ(send.folder.Read("success.xxx"), ResultFile("1", "1/Send ok"));
    }
}

// Every reply arrives in two parts (split at the offset, the rest 1.2 s
// later: after the pause that follows each request, within the reply wait),
// or a byte at a time: each reply is awaited
// and read whole, so an accepted submission is reported as accepted, and no
// part of one reply is read as the start of the next. The offsets fall before,
// at and after the fields the replies are judged by, and one byte short of
// the login (102) and submission (223) replies.
class CliSendRepliesInPieces : public ::testing::TestWithParam<QStringList> {};

TEST_P(CliSendRepliesInPieces, EndWithTheCodeOfTheWholeReply)
{
    Send send;
    RunSend(send, GetParam(), kTwoPersons);
    EXPECT_EQ(send.folder.Read("success.xxx"), ResultFile("1", "1/Send ok"));
    EXPECT_EQ(send.records.size(), 2u);  // the login and the submission, no diagnosis
}

std::vector<QStringList> SplitReplies()
{
    std::vector<QStringList> variants;
    for (const int at : {1, 50, 97, 98, 105, 109, 110, 101, 222})
        variants.push_back({"--split", QString::number(at), "--split-rest-ms", "1200"});
    variants.push_back({"--drip", "20"});
    return variants;
}

INSTANTIATE_TEST_SUITE_P(Gateway, CliSendRepliesInPieces, ::testing::ValuesIn(SplitReplies()),
                         [](const auto& info) {
                             return info.param.size() > 2 ? "SplitAt" + info.param[1].toStdString()
                                                          : std::string("Drip");
                         });

// A command-line send names its recipients itself: whatever the address
// book holds (a group file that is a FIFO, whose open would wait for a writer
// for good; a device that never ends; a list at the 64 MiB bound, which takes
// the window many seconds to load), the send neither waits for it nor reads
// it.
TEST(CliSend, AddressBookNeverHoldsTheSend)
{
    std::string huge = "[info]\r\nlistcount=1200000\r\n";
    for (int i = 1; huge.size() < (63u << 20); ++i)
        huge += "[i" + std::to_string(i) + "]\r\nname=n" + std::to_string(i) +
                "\r\natt=2\r\ninfo=01012345678\r\n";
    const std::string groupOf = "[info]\r\nlistcount=1\r\n[i1]\r\nname=g\r\natt=1\r\ninfo=";
    const std::pair<const char*, std::string> books[] = {
        {"group file is a FIFO", groupOf + "p.kul\r\n"},
        {"group file is a device", groupOf + "/dev/zero\r\n"},
        {"63 MiB of entries", huge},
    };
    for (const auto& [what, book] : books) {
        SCOPED_TRACE(what);
        Send send;
        ASSERT_TRUE(send.folder.ok());
        ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {send.folder.Path("p.kul")}), 0);
        QFile list(send.folder.Path(QStringLiteral("listinfo.kms")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        ASSERT_EQ(list.write(book.data(), qint64(book.size())), qint64(book.size()));
        list.close();
        RunSend(send, {}, kTwoPersons);
        ASSERT_TRUE(send.run.finished);
        EXPECT_EQ(send.folder.Read("success.xxx"), ResultFile("1", "1/Send ok"));
        // The send itself takes about two seconds; loading that list took the
        // checked build minutes.
        EXPECT_LT(send.run.elapsedMs, 20000);
    }
}

TEST(CliSend, OverlongRepliesAreReadToTheirOwnSize)
{
    // A reply padded far beyond its size: the bytes beyond it are dropped
    // before the next request, so the submission is judged by its own reply.
    Send send;
    RunSend(send, {"--reply-size", "5000"}, kTwoPersons);
    EXPECT_EQ(send.folder.Read("success.xxx"), ResultFile("1", "1/Send ok"));
    EXPECT_LT(send.run.elapsedMs, 30000);
}

TEST(CliSend, EmptyRecipientStringIsASystemError)
{
    Send send;
    QStringList args = kTwoPersons;
    args[6] = QString();
    RunSend(send, {}, args);
    EXPECT_EQ(send.folder.Read("error.xxx"), ResultFile("-5", "-5/System Error"));
    // Login, then (nothing could be built) the diagnosis: login and query.
    ASSERT_EQ(send.records.size(), 3u);
    EXPECT_EQ(send.records[2]["type"].toString(), QStringLiteral("query"));
}

TEST(CliSend, UnreachableGatewayIsAFailedConnect)
{
    AppFolder folder;
    ASSERT_TRUE(folder.ok());
    int closedPort = 0;
    {
        GatewaySim sim;  // a port that was just free and is closed again
        ASSERT_TRUE(sim.ok());
        closedPort = sim.Port();
    }
    ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", closedPort));
    const RunResult run = RunProcess(folder.Exe(), QStringList{QStringLiteral("S")} + kTwoPersons);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(folder.Read("error.xxx"), ResultFile("-10", "-10/"));
}

TEST(CliSend, StalledGatewayEndsWithinTheReplyBound)
{
    Send send;
    RunSend(send, {"--stall"}, kTwoPersons);
    // Silence is a network failure, never a verdict on the account.
    EXPECT_EQ(send.folder.Read("error.xxx"), ResultFile("-10", "-10/"));
    // The pause plus the longest poll for a reply: 1 s + 5 s.
    EXPECT_LT(send.run.elapsedMs, 9000);
}

TEST(CliSend, SendTimeIsNormalised)
{
    struct Case {
        QString given;
        std::string sent;  // empty: the current time
    };
    const Case cases[] = {
        {"200412251210", "200412251210"}, {"12:30", "1230"}, {"99", ""}, {"  ", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        Send send;
        QStringList args = kTwoPersons;
        args[5] = c.given;
        const QDateTime before = QDateTime::currentDateTime();
        RunSend(send, {}, args);
        const QDateTime after = QDateTime::currentDateTime();
        ASSERT_EQ(send.records.size(), 2u);
        const std::string sent = send.records[1]["send_time"].toString().toStdString();
        if (!c.sent.empty()) {
            EXPECT_EQ(sent, c.sent);
        } else {
            const QString format = QStringLiteral("yyyyMMddHHmm");
            EXPECT_TRUE(sent == before.toString(format).toStdString() ||
                        sent == after.toString(format).toStdString())
                << sent;
        }
    }
}

TEST(CliSend, RecipientNamesUpperCaseOnlyAsciiLetters)
{
    Send send;
    QStringList args = kTwoPersons;
    args[6] = QString::fromUtf8("tom:010-1111-2222;똠:011;Ωmega:012");
    RunSend(send, {}, args);
    ASSERT_EQ(send.records.size(), 2u);
    // 똠 is 8C 63: its second byte is the letter c and must stay one.
    EXPECT_EQ(send.records[1]["recipients_hex"].toString().toStdString(),
              Hex(Cp("TOM:01011112222;똠:011;ΩMEGA:012;")));
}

// The window leaves out repeated and digitless recipients; a script's send
// goes out as given: its caller decides who receives it.
TEST(CliSend, RecipientsGoOutAsGiven)
{
    Send send;
    QStringList args = kTwoPersons;
    args[6] = QStringLiteral("a:+82 10-1111-2222;b:010-1111-2222;b:010-1111-2222;c:none");
    RunSend(send, {}, args);
    ASSERT_EQ(send.records.size(), 2u);
    EXPECT_EQ(send.records[1]["recipients_hex"].toString().toStdString(),
              Hex("A:821011112222;B:01011112222;B:01011112222;C:;"));
}

TEST(CliSend, PasswordNeverAppearsInOutput)
{
    Send send;
    QStringList args = kTwoPersons;
    args[1] = QStringLiteral("Very$ecretPw");
    RunSend(send, {"--login-verdict", "17"}, args);
    for (const std::string* text : {&send.run.out, &send.run.err}) {
        EXPECT_EQ(text->find("Very$ecretPw"), std::string::npos);
    }
    EXPECT_EQ(send.folder.Read("error.xxx").find("Very$ecretPw"), std::string::npos);
}

// With every kemsa logging line switched on (debug included), failing sends
// report on standard error, and no line carries the password: neither as
// typed on the command line nor in the scrambled form the settings file
// keeps. Standard output stays as a calling program expects it: empty.
TEST(CliSend, LogLinesReportFailuresWithoutThePassword)
{
    const std::string password = "Qz7#LogPw!";
    struct Case {
        const char* name;
        QStringList simOptions;
        std::function<void(const AppFolder&)> prepare;
        const char* expected;  // a line of this category must be there
        int exitCode;          // 1 only when no result file could be written
    };
    // A folder where the result file goes: it can be neither deleted nor written.
    const auto resultFileBlocked = [](const AppFolder& folder) {
        ASSERT_TRUE(QDir(folder.Dir()).mkdir(QStringLiteral("error.xxx")));
    };
    const Case cases[] = {
        {"LoginRejected", {"--login-verdict", "17"}, nullptr, "kemsa.gateway: ", 0},
        {"PeerClosesAfterLogin", {"--close-after-login"}, nullptr, "kemsa.gateway: ", 0},
        {"ResultFileBlocked", {"--login-verdict", "17"}, resultFileBlocked, "kemsa.files: ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder folder;
        ASSERT_TRUE(folder.ok());
        GatewaySim sim(c.simOptions);
        ASSERT_TRUE(sim.ok());
        ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", sim.Port()));
        // The account stored as the program stores it, so that it is loaded.
        const QString ini = folder.Path(QStringLiteral("kemsa.ini"));
        const std::string machine = GetComputerNameText();
        ASSERT_TRUE(WriteIniValue(ini, "SSINFO", "cn", ScrambleText(machine, build::kFixedKey)));
        ASSERT_TRUE(WriteIniValue(ini, "SSINFO", "id", ScrambleText("tester", build::kFixedKey)));
        ASSERT_TRUE(WriteIniValue(ini, "SSINFO", "pw", ScrambleText(password, machine)));
        const std::string scrambled = ReadIniValue(ini, "SSINFO", "pw", "");
        ASSERT_FALSE(scrambled.empty());
        if (c.prepare)
            c.prepare(folder);

        QStringList args = kTwoPersons;
        args[1] = QString::fromStdString(password);
        const RunResult run = RunProcess(folder.Exe(), QStringList{QStringLiteral("s")} + args,
                                         60000, {QStringLiteral("QT_LOGGING_RULES=kemsa.*=true")});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(scrambled), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A send that still talks to the network two seconds after its start (here a
// refused submission and its diagnosis) runs the update check: the pushed
// settings that differ are stored scrambled (the publisher signed the file),
// and no build is ever fetched.
TEST(CliSend, RefreshesPushedSettingsAndNeverUpdates)
{
    const std::string info =
        "[INFO]\r\nVER1=29991231\r\nVER2=235959\r\nUPDATEURL=http://127.0.0.1:1/kemsa\r\n"
        "DOMAIN= push.example.net \r\nUPCCODE=20000002\r\nUPCDIR=\r\n"
        "XROIP=127.0.0.1\r\n";
    HttpRecorder server(
        QJsonObject{{"/cgi/updata/kemsaup.ini", Answer(info)},
                    {"/cgi/updata/kemsaup.ini.sig", Answer(TestPublisherInfoSignature(info))}});
    ASSERT_TRUE(server.ok());
    AppFolder folder;
    ASSERT_TRUE(folder.ok());
    GatewaySim sim({"--submit-result", "7", "--query-first", "2", "--query-second", "23"});
    ASSERT_TRUE(sim.ok());
    const QString ini = folder.Path(QStringLiteral("kemsa.ini"));
    ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", sim.Port()));
    ASSERT_TRUE(WriteIniValue(ini, "SSINFO", "upcdir", ScrambleText("keep", build::kFixedKey)));
    const std::string storedIp = ReadIniValue(ini, "SSINFO", "xroip", "");

    const RunResult run =
        RunProcess(folder.Exe(), QStringList{QStringLiteral("s")} + kTwoPersons, 60000,
                   {QStringLiteral("KEMSA_UPDATE_URL=") + QString::fromStdString(server.Url(""))});
    ASSERT_TRUE(run.finished);
    ASSERT_GE(run.elapsedMs, 2000);
    EXPECT_EQ(folder.Read("error.xxx"), ResultFile("-3", "-3/MSG format Error"));

    const auto stored = [&](const char* key) {
        return ref::Unscramble(ReadIniValue(ini, "SSINFO", key, ""), build::kFixedKey)
            .value_or("(unreadable)");
    };
    EXPECT_EQ(stored("domain"), "push.example.net");  // trimmed
    EXPECT_EQ(stored("upccode"), "20000002");
    EXPECT_EQ(stored("upcdir"), "keep");                            // an empty value clears nothing
    EXPECT_EQ(ReadIniValue(ini, "SSINFO", "xroip", ""), storedIp);  // equal: not rewritten
    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/cgi/updata/kemsaup.ini");
    EXPECT_EQ(requests[1].path, "/cgi/updata/kemsaup.ini.sig");
}

// An update server that trickles the information file a byte at a time
// never holds a send: the check runs beside the send and is cut off when
// the send ends, leaving the stored settings as they were.
TEST(CliSend, SlowUpdateServerNeverLengthensTheSend)
{
    const std::string info = "[INFO]\r\nDOMAIN=push.example.net\r\n" + std::string(400, ';');
    HttpRecorder server(QJsonObject{{"/cgi/updata/kemsaup.ini", TrickledAnswer(info, 300)}});
    ASSERT_TRUE(server.ok());
    AppFolder folder;
    ASSERT_TRUE(folder.ok());
    // A refused submission and its diagnosis, each reply a second late: the
    // send is still running when the check begins.
    GatewaySim sim({"--submit-result", "7", "--query-first", "2", "--query-second", "23",
                    "--reply-delay", "1000"});
    ASSERT_TRUE(sim.ok());
    const QString ini = folder.Path(QStringLiteral("kemsa.ini"));
    ASSERT_TRUE(WriteGatewaySettings(folder, "127.0.0.1", sim.Port()));

    const RunResult run =
        RunProcess(folder.Exe(), QStringList{QStringLiteral("s")} + kTwoPersons, 120000,
                   {QStringLiteral("KEMSA_UPDATE_URL=") + QString::fromStdString(server.Url(""))});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(folder.Read("error.xxx"), ResultFile("-3", "-3/MSG format Error"));
    ASSERT_EQ(server.Requests().size(), 1u);  // the check did begin during the send
    // The whole file would take two minutes and the check's own limit is
    // 30 s; the send alone takes a few seconds.
    EXPECT_LT(run.elapsedMs, 20000);
    EXPECT_NE(ref::Unscramble(ReadIniValue(ini, "SSINFO", "domain", ""), build::kFixedKey),
              "push.example.net");
}

}  // namespace
}  // namespace kemsa::test
