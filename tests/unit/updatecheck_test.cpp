// The update check against a local HTTP server: the pushed settings, the
// version decision, and a newer build downloaded, stamped, checked with the
// publisher's signature (made by the sign-build tool) and handed over.
#include "update/updatecheck.h"

#include "app/appcore.h"
#include "update/filestamp.h"
#include "update/smartupdate.h"

#include "support/httprecorder.h"
#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using kemsa::test::Answer;
using kemsa::test::HttpRecorder;
using kemsa::test::ReadBytes;
using kemsa::test::WriteBytes;

namespace kemsa {
namespace {

// The running executable's release stamp in these tests.
constexpr int32_t kExeDate = 20240510;
constexpr int32_t kExeTime = 120000;

test::RunResult SignBuild(const QStringList& args)
{
    return test::RunProcess(QCoreApplication::applicationDirPath() + QStringLiteral("/sign-build"),
                            args, 30000);
}

std::string Info(const std::string& ver1, const std::string& ver2, const std::string& extra = {})
{
    return "[INFO]\r\nVER1=" + ver1 + "\r\nVER2=" + ver2 + "\r\nUPDATEURL=" + extra + "\r\n";
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app_.isValid() && work_.isValid() && keys_.isValid());
        // A plain file stands for the executable: its stamp is ours to set.
        ASSERT_TRUE(WriteBytes(Exe(), "old build"));
        ASSERT_TRUE(SetFileDateTime(kExeDate, kExeTime, Exe()));
        QFile::setPermissions(work_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        updater_.SetWorkDir(work_.path());
        ASSERT_EQ(updater_.WorkDir(), work_.path() + QLatin1Char('/'));

        ASSERT_EQ(SignBuild({"keygen", Key("pub.hex"), Key("secret.key")}).exitCode, 0);
        key_ = ReadBytes(Key("pub.hex"));
        while (!key_.empty() && (key_.back() == '\n' || key_.back() == '\r'))
            key_.pop_back();
        // Small enough for the server's command line (its routes carry the bodies).
        for (int i = 0; i < 20000; ++i)
            build_.push_back(char((i * 37 + i / 11) & 0xFF));
        ASSERT_TRUE(WriteBytes(Key("new.bin"), build_));
        ASSERT_EQ(SignBuild({"sign", Key("secret.key"), Key("new.bin")}).exitCode, 0);
        signature_ = ReadBytes(Key("new.bin.sig"));
        ASSERT_EQ(signature_.size(), 64u);
    }

    QString Exe() const { return app_.filePath(QStringLiteral("kemsa")); }
    QString Key(const char* name) const { return keys_.filePath(QLatin1String(name)); }
    QString Temp() const { return work_.filePath(QLatin1String(kUpdateTempName)); }

    // Runs one check against `server`, recording status texts and hand-overs.
    UpdateCheckResult Run(AppCore& core, HttpRecorder& server, bool windowed)
    {
        UpdateCheckOptions options;
        options.infoAddress = server.Url("/cgi/updata/kemsaup.ini");
        options.windowed = windowed;
        options.exePath = Exe();
        options.publicKeyHex = key_;
        options.failureWaitMs = 0;
        const UpdateCheckHost host = UpdateHostFor(
            core, [this](const QString& s) { statuses_.push_back(s.toStdString()); },
            [this](const QString& build) { handedOver_.push_back(build); });
        return RunUpdateCheck(updater_, host, options);
    }

    QJsonObject Routes(const std::string& info, const std::string& build,
                       const std::string& signature)
    {
        return QJsonObject{{"/cgi/updata/kemsaup.ini", Answer(info)},
                           {"/b/new.bin", Answer(build)},
                           {"/b/new.bin.sig", Answer(signature)}};
    }

    bool Contains(const std::string& status) const
    {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }

    static std::vector<std::string> Paths(HttpRecorder& server)
    {
        std::vector<std::string> out;
        for (const test::Request& r : server.Requests())
            out.push_back(r.path);
        return out;
    }

    QTemporaryDir app_, work_, keys_;
    TSmartUpdate updater_;
    std::string key_, build_, signature_;
    std::vector<std::string> statuses_;
    std::vector<QString> handedOver_;
};

TEST_F(UpdateCheckTest, PushedSettingsAreStoredScrambledOnlyWhenTheyDiffer)
{
    AppCore core(Exe(), std::string("PC-1"));
    core.WriteStoredValue("domain", "same.example");
    core.WriteStoredValue("xroip", "10.0.0.1");
    const QString settings = core.SettingsPath;
    const std::string info = "[INFO]\r\nDOMAIN= same.example \r\nUPCCODE=\r\nXROIP=10.0.0.1\r\n";
    {
        HttpRecorder server(Routes(info, build_, signature_));
        ASSERT_TRUE(server.ok());
        const std::string before = ReadBytes(settings);
        EXPECT_EQ(Run(core, server, true), UpdateCheckResult::Current);
        EXPECT_EQ(ReadBytes(settings), before) << "equal or empty values are not written";
    }

    core.WriteStoredValue("upccode", "KEEP");
    const std::string pushed =
        "[INFO]\r\nDOMAIN= new.example \r\nUPCCODE=\r\nUPCDIR=dir9\r\nXROIP=10.0.0.2\r\n"
        "XROPORT=9001\r\n";
    HttpRecorder server(Routes(pushed, build_, signature_));
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(Run(core, server, false), UpdateCheckResult::Current);
    EXPECT_EQ(core.ServiceDomain, "new.example");
    EXPECT_EQ(core.PartnerDir, "dir9");
    EXPECT_EQ(core.GatewayAddress, "10.0.0.2");
    EXPECT_EQ(core.GatewayPortText, "9001");
    EXPECT_EQ(core.ReadStoredValue("domain"), "new.example");
    EXPECT_EQ(core.ReadStoredValue("upccode"), "KEEP") << "an empty push never clears";
    EXPECT_EQ(core.ReadStoredValue("xroport"), "9001");
    const std::string file = ReadBytes(settings);
    EXPECT_EQ(file.find("new.example"), std::string::npos) << "stored scrambled";
    EXPECT_EQ(file.find("10.0.0.2"), std::string::npos) << "stored scrambled";
}

TEST_F(UpdateCheckTest, NewerSignedBuildIsDownloadedStampedVerifiedAndHandedOver)
{
    AppCore core(Exe(), std::string("PC-1"));
    HttpRecorder server(Routes("", build_, signature_));
    ASSERT_TRUE(server.ok());
    // An address without a scheme gets "http://" put in front.
    const std::string address = " " + server.Url("/b/new.bin").substr(7) + " ";
    HttpRecorder info(Routes(Info("20240510", "120001", address), "", ""));
    ASSERT_TRUE(info.ok());

    EXPECT_EQ(Run(core, info, true), UpdateCheckResult::HandedOver);
    ASSERT_EQ(handedOver_.size(), 1u);
    EXPECT_EQ(handedOver_[0], Temp());
    EXPECT_EQ(ReadBytes(Temp()), build_);
    int32_t date = 0, time = 0;
    ASSERT_TRUE(GetFileDateTime(Temp(), date, time));
    EXPECT_EQ(date, 20240510);
    EXPECT_EQ(time, 120001);
    EXPECT_TRUE(Contains("updata downloading.."));
    EXPECT_TRUE(Contains("updata success"));
    EXPECT_TRUE(Contains("down file[" + std::to_string(build_.size()) + "]"));
    EXPECT_TRUE(Contains("UpDate..[100%]"));
    EXPECT_EQ(statuses_.back(), "") << "the status is cleared at the end";
    EXPECT_EQ(Paths(server), (std::vector<std::string>{"/b/new.bin", "/b/new.bin.sig"}));
}

TEST_F(UpdateCheckTest, NothingIsDownloadedUnlessWindowedAndNewer)
{
    struct Case {
        const char* name;
        std::string ver1, ver2;
        bool windowed;
    };
    const Case cases[] = {
        {"newer but not windowed", "20991231", "235959", false},
        {"same stamp", "20240510", "120000", true},
        {"older date, later time", "20240509", "235959", true},
        {"later time of an older date decides nothing", "20240501", "999999", true},
        {"VER1 missing", "", "235959", true},
        {"VER1 not a number", "2099x", "0", true},
        {"VER2 with blanks after its digits counts 0", "20240510", "130000 ", true},
    };
    AppCore core(Exe(), std::string("PC-1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRecorder server(Routes("", build_, signature_));
        ASSERT_TRUE(server.ok());
        HttpRecorder info(Routes(Info(c.ver1, c.ver2, server.Url("/b/new.bin")), "", ""));
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(Run(core, info, c.windowed), UpdateCheckResult::Current);
        EXPECT_TRUE(server.Requests().empty());
        EXPECT_FALSE(QFileInfo::exists(Temp()));
        EXPECT_TRUE(handedOver_.empty());
    }
}

TEST_F(UpdateCheckTest, FailedOrUntrustedDownloadsAreNeverHandedOver)
{
    struct Case {
        const char* name;
        QJsonObject build, signature;
        UpdateCheckResult result;
        bool failText;
    };
    std::string flipped = signature_;
    flipped[10] = char(flipped[10] ^ 1);
    const Case cases[] = {
        {"build missing", Answer("no", 404), Answer(signature_), UpdateCheckResult::DownloadFailed,
         true},
        {"signature missing", Answer(build_), Answer("no", 404), UpdateCheckResult::DownloadFailed,
         true},
        {"signature wrong", Answer(build_), Answer(flipped), UpdateCheckResult::BadSignature,
         false},
        {"build tampered", Answer(build_ + "x"), Answer(signature_),
         UpdateCheckResult::BadSignature, false},
    };
    AppCore core(Exe(), std::string("PC-1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses_.clear();
        HttpRecorder server(QJsonObject{{"/b/new.bin", c.build}, {"/b/new.bin.sig", c.signature}});
        ASSERT_TRUE(server.ok());
        HttpRecorder info(Routes(Info("20240511", "0", server.Url("/b/new.bin")), "", ""));
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(Run(core, info, true), c.result);
        EXPECT_EQ(Contains("updata fail!"), c.failText);
        EXPECT_FALSE(Contains("updata success"));
        EXPECT_FALSE(QFileInfo::exists(Temp()));
        EXPECT_FALSE(QFileInfo::exists(Temp() + ".sig"));
        EXPECT_TRUE(handedOver_.empty());
    }
}

TEST_F(UpdateCheckTest, NoInformationFileChangesNothing)
{
    AppCore core(Exe(), std::string("PC-1"));
    HttpRecorder server(QJsonObject{{"/cgi/updata/kemsaup.ini", Answer("", 500)}});
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(Run(core, server, true), UpdateCheckResult::NoInformation);
    EXPECT_TRUE(handedOver_.empty());
    EXPECT_EQ(statuses_.back(), "");
}

}  // namespace
}  // namespace kemsa
