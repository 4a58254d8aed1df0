// The update check against a local HTTP server: the pushed settings taken
// only from a signed information file, the version decision, and a newer
// build fetched after its signed manifest, checked against it, stamped with
// its signed version and handed over; the work folders earlier runs left.
#include "update/updatecheck.h"

#include "app/appcore.h"
#include "update/filestamp.h"
#include "update/replaceable.h"
#include "update/signature.h"
#include "update/smartupdate.h"
#include "update/workfolders.h"

#include "support/httprecorder.h"
#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

using kemsa::test::Answer;
using kemsa::test::HttpRecorder;
using kemsa::test::ReadBytes;
using kemsa::test::WriteBytes;

namespace kemsa {
namespace {

// The running executable's release stamp in these tests.
constexpr int32_t kExeDate = 20240510;
constexpr int32_t kExeTime = 120000;

// Runs the sign-build tool that sits next to the test binary, with a 30000 ms limit; callers treat
// exit code 0 as success.
test::RunResult SignBuild(const QStringList& args)
{
    return test::RunProcess(QCoreApplication::applicationDirPath() + QStringLiteral("/sign-build"),
                            args, 30000);
}

// Builds an information file with CRLF line ends, e.g. Info("20240510", "120001", "x") gives
// "[INFO]\r\nVER1=20240510\r\nVER2=120001\r\nUPDATEURL=x\r\n"; with no third argument UPDATEURL is
// present but empty.
std::string Info(const std::string& ver1, const std::string& ver2, const std::string& extra = {})
{
    return "[INFO]\r\nVER1=" + ver1 + "\r\nVER2=" + ver2 + "\r\nUPDATEURL=" + extra + "\r\n";
}

// Each test gets three fresh temporary folders (application, work, keys), a new key pair, and a
// 20000-byte build with its release manifest; the fields below collect what the update check
// reports back.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test at once if any of the three temporary folders could not be made.
        ASSERT_TRUE(app_.isValid() && work_.isValid() && keys_.isValid());
        // A plain file stands for the executable: its stamp is ours to set.
        ASSERT_TRUE(WriteBytes(Exe(), "old build"));
        // The version decisions compare announced and signed versions against this date and time,
        // so a release of 20240510/120001 counts as one second newer.
        ASSERT_TRUE(SetFileDateTime(kExeDate, kExeTime, Exe()));
        // Leaves the work folder with owner-only read, write and search rights before the updater
        // is pointed at it.
        QFile::setPermissions(work_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        updater_.SetWorkDir(work_.path());
        // WorkDir hands the folder back with a trailing slash, which later path building relies
        // on.
        ASSERT_EQ(updater_.WorkDir(), work_.path() + QLatin1Char('/'));

        // keygen writes the public key as hex text and the secret key as raw bytes into the keys
        // folder.
        ASSERT_EQ(SignBuild({"keygen", Key("pub.hex"), Key("secret.key")}).exitCode, 0);
        key_ = ReadBytes(Key("pub.hex"));
        // Trailing CR and LF are dropped so that only the hex digits reach options.publicKeyHex.
        while (!key_->empty() && (key_->back() == '\n' || key_->back() == '\r'))
            key_->pop_back();
        // Small enough for the server's command line (its routes carry the bodies).
        for (int i = 0; i < 20000; ++i)
            build_.push_back(char((i * 37 + i / 11) & 0xFF));
        // The release step signs new.bin as version 20240601 080000 and leaves new.bin.manifest
        // beside it.
        ASSERT_TRUE(WriteBytes(Key("new.bin"), build_));
        ASSERT_EQ(SignBuild({"release", Key("secret.key"), Key("new.bin"), "20240601", "080000"})
                      .exitCode,
                  0);
        manifest_ = ReadBytes(Key("new.bin.manifest"));
        const std::string secret = ReadBytes(Key("secret.key"));
        // The secret must be exactly 64 bytes; checking this first keeps the copy into the fixed
        // array in bounds.
        ASSERT_EQ(secret.size(), secret_.size());
        std::copy(secret.begin(), secret.end(), secret_.begin());
    }

    // A manifest the publisher signed for `bytes` as release `date` `time`.
    std::string ManifestFor(const std::string& bytes, int32_t date, int32_t time) const
    {
        // Builds a manifest for any bytes and version, so tests can sign releases that differ from
        // the one made in SetUp.
        ReleaseManifest m;
        m.date = date;
        m.time = time;
        m.size = int64_t(bytes.size());
        // HashFile takes a path, so the bytes go through other.bin, which each call overwrites;
        // value().second is the digest that goes into the manifest.
        EXPECT_TRUE(WriteBytes(Key("other.bin"), bytes));
        m.sha256 = HashFile(Key("other.bin")).value().second;
        const std::string body = ManifestBody(m);
        // Signs the body as a release manifest; a signature of the other kind over the same bytes
        // is refused, as the signed-information test shows.
        return SignedManifestFile(body, SignDocument(SignedKind::ReleaseManifest, body, secret_));
    }
    std::string InfoSignature(const std::string& info) const
    {
        // Signed as update information, which is the kind the check accepts at the ".sig" address.
        return SignDocument(SignedKind::UpdateInformation, info, secret_);
    }

    QString Exe() const { return app_.filePath(QStringLiteral("kemsa")); }
    QString Key(const char* name) const { return keys_.filePath(QLatin1String(name)); }
    // The file a downloaded build is written to inside the work folder; it is what gets handed
    // over.
    QString Temp() const { return work_.filePath(QLatin1String(kUpdateTempName)); }

    // Runs one check against `server`, recording status texts and hand-overs.
    UpdateCheckResult Run(AppCore& core, HttpRecorder& server, bool windowed,
                          const QString& exe = {})
    {
        UpdateCheckOptions options;
        // The routes serve the signature at this address plus ".sig", next to the information
        // file.
        options.infoAddress = server.Url("/cgi/updata/kemsaup.ini");
        options.windowed = windowed;
        // An empty exe means the fixture's executable; the installed-program test passes a system
        // path instead.
        options.exePath = exe.isEmpty() ? Exe() : exe;
        options.publicKeyHex = key_;
        options.failureWaitMs = 0;
        // Wires the core to two recorders: every status text is appended to statuses_, and every
        // build handed over is appended to handedOver_.
        UpdateCheckHost host = UpdateHostFor(
            core, [this](const QString& s) { statuses_.push_back(s.toStdString()); },
            [this](const QString& build) { handedOver_.push_back(build); });
        // Counts how often the check reports that it cannot install a release itself.
        host.cannotInstall = [this] { ++cannotInstall_; };
        return RunUpdateCheck(updater_, host, options);
    }

    // The information file signed by the publisher, the build and its manifest.
    QJsonObject Routes(const std::string& info, const std::string& build,
                       const std::string& manifest)
    {
        // The build and its manifest share a path, the manifest adding ".manifest", so one build
        // address locates both.
        return QJsonObject{{"/cgi/updata/kemsaup.ini", Answer(info)},
                           {"/cgi/updata/kemsaup.ini.sig", Answer(InfoSignature(info))},
                           {"/b/new.bin", Answer(build)},
                           {"/b/new.bin.manifest", Answer(manifest)}};
    }

    bool Contains(const std::string& status) const
    {
        // Matches a whole status text exactly, not a prefix.
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }

    // Returns request paths in the order the server received them, so tests can check that the
    // manifest is asked for before the build.
    static std::vector<std::string> Paths(HttpRecorder& server)
    {
        std::vector<std::string> out;
        for (const test::Request& r : server.Requests())
            out.push_back(r.path);
        return out;
    }

    QTemporaryDir app_, work_, keys_;
    TSmartUpdate updater_;
    // Optional so a test can swap in another key or an empty one for a single run and restore it
    // afterwards.
    std::optional<std::string> key_;
    std::string build_, manifest_;
    // Zero-filled until SetUp copies the generated secret in; ManifestFor and InfoSignature sign
    // with it.
    std::array<unsigned char, 64> secret_{};
    std::vector<std::string> statuses_;
    std::vector<QString> handedOver_;
    // Incremented by host.cannotInstall in Run.
    int cannotInstall_ = 0;
};

TEST_F(UpdateCheckTest, PushedSettingsAreStoredScrambledOnlyWhenTheyDiffer)
{
    // A core bound to the fixture's executable with the machine name "PC-1"; SettingsPath is where
    // its stored values go.
    AppCore core(Exe(), std::string("PC-1"));
    core.WriteStoredValue("domain", "same.example");
    core.WriteStoredValue("xroip", "10.0.0.1");
    const QString settings = core.SettingsPath;
    // DOMAIN has blanks around a value equal to the stored one, and UPCCODE is empty, so a run
    // should leave the settings file byte for byte the same.
    const std::string info = "[INFO]\r\nDOMAIN= same.example \r\nUPCCODE=\r\nXROIP=10.0.0.1\r\n";
    {
        HttpRecorder server(Routes(info, build_, manifest_));
        ASSERT_TRUE(server.ok());
        const std::string before = ReadBytes(settings);
        // Current because the information file has no VER1 or VER2, so there is nothing newer to
        // fetch.
        EXPECT_EQ(Run(core, server, true), UpdateCheckResult::Current);
        EXPECT_EQ(ReadBytes(settings), before) << "equal or empty values are not written";
    }

    // The pushed file below sends an empty UPCCODE, which must leave this value in place.
    core.WriteStoredValue("upccode", "KEEP");
    const std::string pushed =
        "[INFO]\r\nDOMAIN= new.example \r\nUPCCODE=\r\nUPCDIR=dir9\r\nXROIP=10.0.0.2\r\n"
        "XROPORT=9001\r\n";
    HttpRecorder server(Routes(pushed, build_, manifest_));
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(Run(core, server, false), UpdateCheckResult::Current);
    // Taken values reach the core's fields at once, not only its stored settings.
    EXPECT_EQ(core.ServiceDomain, "new.example");
    EXPECT_EQ(core.PartnerDir, "dir9");
    EXPECT_EQ(core.GatewayAddress, "10.0.0.2");
    EXPECT_EQ(core.GatewayPortText, "9001");
    EXPECT_EQ(core.ReadStoredValue("domain"), "new.example");
    EXPECT_EQ(core.ReadStoredValue("upccode"), "KEEP") << "an empty push never clears";
    EXPECT_EQ(core.ReadStoredValue("xroport"), "9001");
    const std::string file = ReadBytes(settings);
    // The stored values can be read back, yet their plain text appears nowhere in the settings
    // file.
    EXPECT_EQ(file.find("new.example"), std::string::npos) << "stored scrambled";
    EXPECT_EQ(file.find("10.0.0.2"), std::string::npos) << "stored scrambled";
}

TEST_F(UpdateCheckTest, PushedSettingsComeOnlyFromASignedInformationFile)
{
    const std::string info = "[INFO]\r\nXROIP=10.9.9.9\r\nXROPORT=9999\r\n";
    const std::string other = "[INFO]\r\nXROIP=10.9.9.8\r\n";
    struct Case {
        const char* name;
        QJsonObject signature;
        std::optional<std::string> key;  // unset: the test's publisher key
    };
    const std::string good = InfoSignature(info);
    std::string flipped = good;
    // Flips the lowest bit of the sixth byte, giving a signature that differs from the good one in
    // a single bit.
    flipped[5] = char(flipped[5] ^ 1);
    const Case cases[] = {
        {"no signature", Answer("", 404), std::nullopt},
        {"the signature of other bytes", Answer(InfoSignature(other)), std::nullopt},
        {"a signature byte flipped", Answer(flipped), std::nullopt},
        {"the signature with a line end", Answer(good + "\n"), std::nullopt},
        {"a manifest's signature of the same bytes",
         Answer(SignDocument(SignedKind::ReleaseManifest, info, secret_)), std::nullopt},
        {"good, but this program trusts another key", Answer(good), std::string(64, 'a')},
        {"good, but this program trusts no key", Answer(good), std::string()},
    };
    // A new core and server per case keep one case's stored values and requests from leaking into
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppCore core(Exe(), std::string("PC-1"));
        core.WriteStoredValue("xroip", "127.0.0.1");
        const std::string before = ReadBytes(core.SettingsPath);
        HttpRecorder server(QJsonObject{{"/cgi/updata/kemsaup.ini", Answer(info)},
                                        {"/cgi/updata/kemsaup.ini.sig", c.signature}});
        ASSERT_TRUE(server.ok());
        // key_ is swapped only for this run and put back straight after, so later cases use the
        // publisher key again.
        const std::optional<std::string> publisher = key_;
        if (c.key)
            key_ = c.key;
        statuses_.clear();
        const UpdateCheckResult result = Run(core, server, false);
        key_ = publisher;
        // An empty trusted key ends the check before any request; every other refused signature
        // still finishes as Current, just without taking the pushed values.
        if (c.key && c.key->empty()) {
            EXPECT_EQ(result, UpdateCheckResult::NoPublisherKey);
            EXPECT_TRUE(server.Requests().empty()) << "nothing is asked of the server";
        } else {
            EXPECT_EQ(result, UpdateCheckResult::Current);
        }
        // A refused signature must leave the stored settings file and the core's fields exactly as
        // they were.
        EXPECT_EQ(ReadBytes(core.SettingsPath), before);
        EXPECT_EQ(core.ReadStoredValue("xroip"), "127.0.0.1");
        EXPECT_NE(core.GatewayAddress, "10.9.9.9");
        EXPECT_NE(core.GatewayPortText, "9999");
        for (const std::string& shown : statuses_) {
            // Only an empty status or progress texts may appear, and no failure text, so the
            // window says nothing about the rejected file.
            EXPECT_TRUE(shown.empty() || shown.rfind("down file[", 0) == 0 ||
                        shown.rfind("UpDate..[", 0) == 0)
                << "the window says nothing of it: " << shown;
        }
        EXPECT_FALSE(Contains("updata fail!"));
    }
}

TEST_F(UpdateCheckTest, EachPushedValueIsCheckedForItsUse)
{
    struct Case {
        const char* key;
        std::string value;
        bool allowed;
    };
    // Boundaries here: hosts up to 253 characters, ports from 1 to 65535 written only in digits,
    // UPCCODE up to 16 characters, UPCDIR up to 64 characters with no "..", slash, '?' or control
    // byte.
    const Case cases[] = {
        {"XROIP", "gw1.example.net", true},
        {"XROIP", "10.0.0.2", true},
        {"XROIP", "::1", true},
        {"XROIP", std::string(253, 'a'), true},
        {"XROIP", std::string(254, 'a'), false},
        {"XROIP", "gw.example.net\x1f", false},
        {"XROIP", "gw.example.net/x", false},
        {"XROIP", "", false},
        {"DOMAIN", "sms.example.com", true},
        {"DOMAIN", std::string(254, 'a'), false},
        {"DOMAIN", "a.example&userid=x", false},
        {"DOMAIN", "a.example\t", false},
        {"XROPORT", "1", true},
        {"XROPORT", "65535", true},
        {"XROPORT", "0", false},
        {"XROPORT", "65536", false},
        {"XROPORT", "99999", false},
        {"XROPORT", "-1", false},
        {"XROPORT", "+80", false},
        {"XROPORT", "80a", false},
        {"XROPORT", "123456", false},
        {"UPCCODE", "10000001", true},
        {"UPCCODE", std::string(16, '9'), true},
        {"UPCCODE", std::string(17, '9'), false},
        {"UPCCODE", "1&userid=x", false},
        {"UPCDIR", "vesh", true},
        {"UPCDIR", "a_b-c.d", true},
        {"UPCDIR", std::string(64, 'd'), true},
        {"UPCDIR", std::string(65, 'd'), false},
        {"UPCDIR", "..", false},
        {"UPCDIR", "a/../b", false},
        {"UPCDIR", "a?b", false},
        {"UPCDIR", "\x7f", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PushedValueAllowed(c.key, c.value), c.allowed) << c.key << "=" << c.value;

    // In a signed file, a refused value leaves its setting alone and the
    // others are still taken.
    AppCore core(Exe(), std::string("PC-1"));
    core.WriteStoredValue("xroport", "9400");
    // 70000 is above 65535, so XROPORT is refused while XROIP from the same signed file is still
    // taken.
    const std::string info = "[INFO]\r\nXROIP=10.0.0.7\r\nXROPORT=70000\r\n";
    // Empty build and manifest bodies are enough here: without VER1 and VER2 nothing is
    // downloaded.
    HttpRecorder server(Routes(info, "", ""));
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(Run(core, server, false), UpdateCheckResult::Current);
    EXPECT_EQ(core.ReadStoredValue("xroip"), "10.0.0.7");
    EXPECT_EQ(core.ReadStoredValue("xroport"), "9400");
    // The refused port changes neither the stored value nor the core's field, which stays 9400.
    EXPECT_EQ(core.GatewayPortText, "9400");
}

TEST_F(UpdateCheckTest, NewerSignedBuildIsCheckedStampedWithItsSignedVersionAndHandedOver)
{
    AppCore core(Exe(), std::string("PC-1"));
    // The build comes from one server and the information file from another, so the build address
    // must be taken from UPDATEURL.
    HttpRecorder server(Routes("", build_, manifest_));
    ASSERT_TRUE(server.ok());
    // An address without a scheme gets "http://" put in front.
    const std::string address = " " + server.Url("/b/new.bin").substr(7) + " ";
    // VER2 120001 is one second after kExeTime on the same date, so the release counts as newer.
    HttpRecorder info(Routes(Info("20240510", "120001", address), "", ""));
    ASSERT_TRUE(info.ok());
    // A limit equal to the 20000-byte build must still be accepted.
    updater_.MaxBuildSize = int64_t(build_.size());  // exactly at the limit

    EXPECT_EQ(Run(core, info, true), UpdateCheckResult::HandedOver);
    ASSERT_EQ(handedOver_.size(), 1u);
    EXPECT_EQ(handedOver_[0], Temp());
    EXPECT_EQ(ReadBytes(Temp()), build_);
    int32_t date = 0, time = 0;
    ASSERT_TRUE(GetFileDateTime(Temp(), date, time));
    // The manifest's version, not the one the information file announced.
    EXPECT_EQ(date, 20240601);
    // "080000" from the release step reads as the number 80000.
    EXPECT_EQ(time, 80000);
    EXPECT_TRUE(Contains("updata downloading.."));
    EXPECT_TRUE(Contains("updata success"));
    // The progress text carries the byte count, here "down file[20000]".
    EXPECT_TRUE(Contains("down file[" + std::to_string(build_.size()) + "]"));
    EXPECT_TRUE(Contains("UpDate..[100%]"));
    EXPECT_EQ(statuses_.back(), "") << "the status is cleared at the end";
    // The manifest is fetched first and the build only after it.
    EXPECT_EQ(Paths(server), (std::vector<std::string>{"/b/new.bin.manifest", "/b/new.bin"}));
}

// A program the system installed belongs to the package manager, also when
// root runs it and could write its folder: a newer signed release is only
// announced, while the pushed settings still arrive.
TEST_F(UpdateCheckTest, AnInstalledProgramNeverReplacesItself)
{
    // A real system binary is used as the executable path, since the decision depends on the
    // folder the program sits in.
    const QString installed = QStringLiteral("/usr/bin/env");
    ASSERT_TRUE(QFileInfo(installed).isFile() && IsSystemInstallFolder(QStringLiteral("/usr/bin")))
        << "the test expects root's /usr/bin";
    AppCore core(Exe(), std::string("PC-1"));
    // The manifest announces 20991231, newer than the executable, so only where the program is
    // installed decides the outcome.
    HttpRecorder server(Routes("", build_, ManifestFor(build_, 20991231, 0)));
    ASSERT_TRUE(server.ok());
    HttpRecorder info(
        Routes(Info("20991231", "0", server.Url("/b/new.bin")) + "XROIP=10.0.0.7\r\n", "", ""));
    ASSERT_TRUE(info.ok());

    EXPECT_EQ(Run(core, info, true, installed), UpdateCheckResult::CannotInstall);
    EXPECT_EQ(cannotInstall_, 1);
    // Only the manifest was requested, so the release is judged before any build bytes are
    // fetched.
    EXPECT_EQ(Paths(server), std::vector<std::string>{"/b/new.bin.manifest"}) << "no build fetched";
    EXPECT_TRUE(handedOver_.empty());
    // The pushed setting is still applied although nothing is installed.
    EXPECT_EQ(core.GatewayAddress, "10.0.0.7");
    EXPECT_EQ(core.ReadStoredValue("xroip"), "10.0.0.7");

    // The same release for a program in a folder of its own is installed.
    EXPECT_EQ(Run(core, info, true), UpdateCheckResult::HandedOver);
}

TEST_F(UpdateCheckTest, NothingIsDownloadedUnlessWindowedAndNewer)
{
    struct Case {
        const char* name;
        std::string ver1, ver2;
        bool windowed;
    };
    // Each case fails one condition: not windowed, a stamp equal to the executable's, an older
    // date (whose time then does not count), a missing or non-numeric VER1, or VER2 "130000 "
    // which reads as 0 and so is older than 120000.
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
        HttpRecorder server(Routes("", build_, manifest_));
        ASSERT_TRUE(server.ok());
        HttpRecorder info(Routes(Info(c.ver1, c.ver2, server.Url("/b/new.bin")), "", ""));
        ASSERT_TRUE(info.ok());
        // Every case ends as Current, without asking the build server anything and without a
        // temporary file or hand-over.
        EXPECT_EQ(Run(core, info, c.windowed), UpdateCheckResult::Current);
        EXPECT_TRUE(server.Requests().empty());
        EXPECT_FALSE(QFileInfo::exists(Temp()));
        EXPECT_TRUE(handedOver_.empty());
    }
}

// Every failure deletes what it fetched and hands nothing over: the work
// folder is empty afterwards.
TEST_F(UpdateCheckTest, FailedOrUntrustedDownloadsAreNeverHandedOver)
{
    // 30000 is above the 20000-byte build, so only the cases built to exceed the limit trip it.
    constexpr int64_t kLimit = 30000;
    std::string flipped = manifest_;
    // Swaps one character of the signed manifest for a different digit, so its signature no longer
    // matches.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == '0' ? '1' : '0';
    // One byte more than the manifest signed, so the size and hash checks both fail.
    const std::string unsignedBuild = build_ + "x";
    struct Case {
        const char* name;
        QJsonObject build, manifest;
        UpdateCheckResult result;
        bool failText;
        bool buildFetched;
    };
    // buildFetched shows how far each case gets: a missing, wrongly signed, not newer or oversized
    // manifest stops before the build is asked for, while the build's own faults are found after
    // it was fetched.
    const Case cases[] = {
        {"build missing", Answer("no", 404), Answer(manifest_), UpdateCheckResult::DownloadFailed,
         true, true},
        {"manifest missing", Answer(build_), Answer("no", 404), UpdateCheckResult::DownloadFailed,
         true, false},
        {"manifest signature wrong", Answer(build_), Answer(flipped),
         UpdateCheckResult::BadSignature, false, false},
        {"build not the manifest's", Answer(unsignedBuild), Answer(manifest_),
         UpdateCheckResult::BadBuild, false, true},
        {"the signed release is older than this program", Answer(build_),
         Answer(ManifestFor(build_, 20240509, 235959)), UpdateCheckResult::NotNewer, false, false},
        {"the signed release is this program's", Answer(build_),
         Answer(ManifestFor(build_, kExeDate, kExeTime)), UpdateCheckResult::NotNewer, false,
         false},
        {"the signed size is over the limit", Answer(build_),
         Answer(ManifestFor(std::string(size_t(kLimit) + 1, 'b'), 20240601, 0)),
         UpdateCheckResult::BadBuild, false, false},
        {"an endless build", kemsa::test::EndlessAnswer(build_.substr(0, 1000)), Answer(manifest_),
         UpdateCheckResult::DownloadFailed, true, true},
        {"a build announced over the limit", kemsa::test::AnswerAnnouncing(build_, kLimit + 1),
         Answer(manifest_), UpdateCheckResult::DownloadFailed, true, true},
        {"an endless manifest", Answer(build_), kemsa::test::EndlessAnswer(manifest_),
         UpdateCheckResult::DownloadFailed, true, false},
        {"a manifest announced over its size", Answer(build_),
         kemsa::test::AnswerAnnouncing(manifest_, kMaxManifestSize + 1),
         UpdateCheckResult::DownloadFailed, true, false},
    };
    AppCore core(Exe(), std::string("PC-1"));
    // The size limit set on the updater applies to both the signed size and the announced download
    // size.
    updater_.MaxBuildSize = kLimit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses_.clear();
        HttpRecorder server(
            QJsonObject{{"/b/new.bin", c.build}, {"/b/new.bin.manifest", c.manifest}});
        ASSERT_TRUE(server.ok());
        // 20240511 0 is a day after the executable's date, so every case goes on to the download.
        HttpRecorder info(Routes(Info("20240511", "0", server.Url("/b/new.bin")), "", ""));
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(Run(core, info, true), c.result);
        EXPECT_EQ(Contains("updata fail!"), c.failText);
        EXPECT_FALSE(Contains("updata success"));
        // Hidden entries are counted as well, so no partial download or leftover file may stay
        // behind.
        EXPECT_TRUE(
            QDir(work_.path()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden))
            << QDir(work_.path()).entryList().join(' ').toStdString();
        EXPECT_TRUE(handedOver_.empty());
        const std::vector<std::string> paths = Paths(server);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/b/new.bin"), c.buildFetched ? 1 : 0);
    }
}

TEST(WorkFolders, OnlyOwnRealFoldersOfEndedRunsAreRemoved)
{
    // This process names its own folder so that a later run can tell.
    {
        TSmartUpdate up;
        // cleanPath drops the trailing slash so that fileName yields the folder's own name.
        const QString own = QFileInfo(QDir::cleanPath(up.WorkDir())).fileName();
        EXPECT_TRUE(own.startsWith(
            QStringLiteral("kemsa-update-%1-").arg(QCoreApplication::applicationPid())))
            << own.toStdString();
    }

    // A sleeping child gives a process id that is still alive, and "true", once it has finished,
    // gives one that is no longer running.
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    ASSERT_FALSE(ProcessExists(gone));
    ASSERT_TRUE(ProcessExists(running.processId()));

    QTemporaryDir tmp, elsewhere;
    ASSERT_TRUE(tmp.isValid() && elsewhere.isValid());
    // Names follow "kemsa-update-<pid>-<tail>"; the tails used are six characters long, and
    // shortName has five.
    const auto name = [](qint64 pid, const char* tail) {
        return QStringLiteral("kemsa-update-%1-%2").arg(pid).arg(QLatin1String(tail));
    };
    const auto folder = [&](const QString& n) {
        const QString path = tmp.filePath(n);
        // Each folder gets a file inside, so removing it must also remove what it holds.
        return QDir().mkdir(path) && WriteBytes(path + QStringLiteral("/exetempup.tmp"), "b");
    };
    const QString left = name(gone, "aB3xYz");
    const QString alive = name(running.processId(), "aB3xYz");
    const QString mine = name(QCoreApplication::applicationPid(), "aB3xYz");
    const QString shortName = name(gone, "aB3xY");
    const QString otherUser = name(gone, "oTher1");
    const QString link = name(gone, "lInk12");
    const QString file = name(gone, "fIle12");
    ASSERT_TRUE(folder(left) && folder(alive) && folder(mine) && folder(shortName) &&
                folder(otherUser));
    ASSERT_TRUE(WriteBytes(elsewhere.filePath(QStringLiteral("keep")), "k"));
    // A link named like an ended run's folder but pointing to another folder, whose contents must
    // survive.
    ASSERT_TRUE(QFile::link(elsewhere.path(), tmp.filePath(link)));
    ASSERT_TRUE(WriteBytes(tmp.filePath(file), "f"));
    // Only root can hand the folder to uid 65534; when that works, the folder belongs to another
    // user and is kept.
    const bool canGiveAway =
        ::geteuid() == 0 &&
        ::chown(QFile::encodeName(tmp.filePath(otherUser)).constData(), 65534, 65534) == 0;

    // The return value is the number of folders removed: the ended run's folder, plus the
    // otherUser folder when its owner could not be changed.
    EXPECT_EQ(RemoveLeftWorkFolders(tmp.path()), canGiveAway ? 1 : 2);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(left)));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(alive))) << "its run is still going";
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(mine)));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(shortName))) << "not a name we give";
    EXPECT_EQ(QFileInfo::exists(tmp.filePath(otherUser)), canGiveAway) << "another user's";
    EXPECT_TRUE(QFileInfo(tmp.filePath(link)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("keep"))))
        << "a link is never followed";
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(file)));
    // The sleeping child is stopped so that it does not outlive the test.
    running.kill();
    running.waitForFinished();
}

TEST_F(UpdateCheckTest, NoInformationFileChangesNothing)
{
    AppCore core(Exe(), std::string("PC-1"));
    // A 500 answer for the information file ends the run as NoInformation.
    HttpRecorder server(QJsonObject{{"/cgi/updata/kemsaup.ini", Answer("", 500)}});
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(Run(core, server, true), UpdateCheckResult::NoInformation);
    EXPECT_TRUE(handedOver_.empty());
    // The last status is cleared even when no information file arrived.
    EXPECT_EQ(statuses_.back(), "");
}

}  // namespace
}  // namespace kemsa
