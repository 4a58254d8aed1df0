// AppCore as the command line and the main window use it: the route of a
// send, and the address book behind the send target.
#include "app/appcore.h"

#include "core/codepage.h"
#include "core/myutill.h"
#include "history/historystore.h"
#include "recipients/grouplist.h"
#include "support/httprecorder.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kemsa {
namespace {

using test::Answer;
using test::HttpRecorder;

class AppCoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Dir() const { return dir_.path() + QLatin1Char('/'); }
    QString Exe() const { return Dir() + QStringLiteral("kemsa"); }
    void CopyFixture(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KEMSA_FIXTURES_DIR "/") + name, Dir() + name));
        QFile::setPermissions(Dir() + name, QFile::ReadOwner | QFile::WriteOwner);
    }

    QTemporaryDir dir_;
};

// A port nothing listens on: bound and released again.
int ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

TEST_F(AppCoreTest, ARouteSendsThroughTheFormAndABlankOneThroughTheGateway)
{
    HttpRecorder recorder(QJsonObject{{"/send", Answer("OK/1/sent")}});
    ASSERT_TRUE(recorder.ok());
    AppCore core(Exe(), std::string("PC-1"));
    core.GatewayAddress = "127.0.0.1";
    core.GatewayPortText = std::to_string(ClosedPort());

    int32_t code = 0;
    std::string text = "unchanged";
    const std::string response =
        core.SendSingleMessage("  " + recorder.Url("/send") + " ", "user", "pw", "0101", "0202",
                               "hi", "12:30", "A:010;", code, text);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(response, "OK/1/sent");
    EXPECT_EQ(text, "unchanged");  // the HTTP route has no text of its own
    const auto requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The send time is normalised before it goes into the form; the recipient
    // string goes as given.
    EXPECT_EQ(requests[0].body,
              "id=user&pw=pw&inum=0101&retnum=0202&sendstr=hi&sendtime=1230&smsnum=A:010;");

    const std::string gateway = core.SendSingleMessage(" \t ", "user", "pw", "0101", "0202", "hi",
                                                       "", "A:010;", code, text);
    EXPECT_EQ(code, -10);  // the gateway, unreachable here
    EXPECT_EQ(gateway, "-10/");
    EXPECT_EQ(recorder.Requests().size(), 1u);
}

// Each send is in the history with its route, origin, reserved time and
// recipients as they went out, and its outcome.
TEST_F(AppCoreTest, EverySendIsRecordedWithItsRouteAndOutcome)
{
    HttpRecorder recorder(QJsonObject{{"/send", Answer("OK/1/sent")}});
    ASSERT_TRUE(recorder.ok());
    AppCore core(Exe(), std::string("PC-1"));
    core.GatewayAddress = "127.0.0.1";
    core.GatewayPortText = std::to_string(ClosedPort());
    core.SendOrigin = "window";
    int failures = 0;
    core.HistoryFailed = [&](const QString&) { ++failures; };
    int32_t code = 0;
    std::string text;
    core.SendSingleMessage(recorder.Url("/send"), "user", "pw", "0101", "0202", "hi", "12:30",
                           "A:010;0311;", code, text);
    core.SendSingleMessage(" ", "user", "pw", "0101", "0202", "hi", "0", "B:010-1234-5678;", code,
                           text);
    EXPECT_EQ(failures, 0);
    HistoryStore* history = core.History();
    ASSERT_TRUE(history);
    const std::vector<HistoryRow> rows = history->Rows({}, 0, 10);
    ASSERT_EQ(rows.size(), 2u);
    const struct {
        std::string route, reserved;
        int32_t code;
        std::string result;
        std::vector<std::pair<std::string, std::string>> recipients;
    } want[] = {
        // Newest first: the gateway's send, unreachable here, with the
        // numbers it would have sent; then the form's, recipients as given.
        {"gateway", "", -10, "", {{"B", "01012345678"}}},
        {"form", "1230", 1, "OK/1/sent", {{"A", "010"}, {"", "0311"}}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const std::optional<HistorySend> send = history->Send(rows[i].id);
        ASSERT_TRUE(send);
        EXPECT_EQ(send->route, want[i].route);
        EXPECT_EQ(send->origin, "window");
        EXPECT_EQ(send->account, "user");
        EXPECT_EQ(send->reserved, want[i].reserved);
        EXPECT_EQ(send->state, SendState::Done);
        EXPECT_EQ(send->code, want[i].code);
        EXPECT_EQ(send->resultText, want[i].result);
        std::vector<std::pair<std::string, std::string>> recipients;
        for (const HistoryRecipient& r : send->recipients)
            recipients.emplace_back(r.name, r.number);
        EXPECT_EQ(recipients, want[i].recipients);
    }
}

TEST_F(AppCoreTest, AHistoryThatCannotBeOpenedIsToldOnceAndTheSendsGoOn)
{
    HttpRecorder recorder(QJsonObject{{"/send", Answer("OK/1/sent")}});
    ASSERT_TRUE(recorder.ok());
    // A folder where the history's file would be.
    ASSERT_TRUE(QDir(Dir()).mkdir(HistoryPath(Dir())));
    AppCore core(Exe(), std::string("PC-1"));
    std::vector<QString> told;
    core.HistoryFailed = [&](const QString& error) { told.push_back(error); };
    for (int i = 0; i < 2; ++i) {
        int32_t code = 0;
        std::string text;
        EXPECT_EQ(core.SendSingleMessage(recorder.Url("/send"), "user", "pw", "0101", "0202", "hi",
                                         "", "A:010;", code, text),
                  "OK/1/sent");
    }
    EXPECT_EQ(recorder.Requests().size(), 2u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QStringLiteral("발송 기록"))) << told[0].toStdString();
    EXPECT_EQ(core.History(), nullptr);
}

TEST_F(AppCoreTest, StartUpLoadsTheMainListAndTargetsItsFirstEntry)
{
    CopyFixture(QStringLiteral("listinfo.kms"));
    CopyFixture(QString::fromUtf8("친구들.kul"));
    AppCore core(Exe(), std::string("PC-1"));

    ASSERT_EQ(core.MainList.Count(), 3);  // the entry without a name is skipped
    EXPECT_EQ(core.SendTarget.Name(), Ks("친구들"));
    EXPECT_EQ(core.SendTargetRef, core.MainList.Get(1));
    ASSERT_TRUE(core.GroupListWindow);
    // Members with chk 1 and without chk are ticked; 0 and 2 are not.
    const RecipientString group = core.BuildRecipientString("");
    EXPECT_EQ(group.count, 2);
    EXPECT_EQ(group.text, Ks("김철수:010-1111-2222;") + Ks("똠방각하:019-555-6666;"))
        << Cp949ToUtf8(group.text);

    // Unticking a member leaves it out; the marks are the user's, not the file's.
    core.GroupListWindow->SetMark(1, false);
    EXPECT_EQ(core.BuildRecipientString("").count, 1);

    core.SelectSendEntry(core.MainList.Get(2));
    const RecipientString person = core.BuildRecipientString("0109999");
    EXPECT_EQ(person.count, 1);
    EXPECT_EQ(person.text, Ks("홍길동:010-1234-5678"));
}

TEST_F(AppCoreTest, DeletingTheTargetEntryKeepsItsCopyButDropsTheLink)
{
    CopyFixture(QStringLiteral("listinfo.kms"));
    AppCore core(Exe(), std::string("PC-1"));
    core.SelectSendEntry(core.MainList.Get(2));
    ASSERT_NE(core.SendTargetRef, nullptr);
    EXPECT_TRUE(core.DeleteMainEntry(2));
    EXPECT_EQ(core.SendTargetRef, nullptr);
    EXPECT_EQ(core.BuildRecipientString("").text, Ks("홍길동:010-1234-5678"));
}

TEST_F(AppCoreTest, WithoutAMainListTheTypedDigitsAreTheRecipient)
{
    AppCore core(Exe(), std::string("PC-1"));
    EXPECT_EQ(core.MainList.Count(), 0);
    const RecipientString typed = core.BuildRecipientString("010-555 1234 (home)");
    EXPECT_EQ(typed.count, 1);
    EXPECT_EQ(typed.text, Ks("수신자:") + "0105551234");
    // A missing list file is not created by the start-up.
    EXPECT_FALSE(QFile::exists(Dir() + QStringLiteral("listinfo.kms")));
}

}  // namespace
}  // namespace kemsa
