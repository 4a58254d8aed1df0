// AppCore as the command line and the main window use it: the route of a
// send, and the address book behind the send target.
#include "app/appcore.h"

#include "core/codepage.h"
#include "core/myutill.h"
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
