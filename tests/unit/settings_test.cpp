// The settings file beside the executable, loaded through AppCore as the
// program loads it at start. Files are written byte for byte here, their
// scrambled values made by the reference scrambler, so each case reads a file
// "as another copy of the program left it".
#include "app/appcore.h"

#include "build_settings.h"
#include "core/clock.h"
#include "core/codepage.h"
#include "core/ini.h"
#include "core/myutill.h"
#include "core/settings.h"
#include "gateway/xroshot.h"
#include "support/testutil.h"
#include "unit/scrambler_reference.h"

#include <QHostAddress>
#include <QLocale>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;
using kemsa::test::Hex;
using kemsa::test::ReadBytes;
using kemsa::test::WriteBytes;
namespace ref = kemsa::test::ref;

namespace kemsa {
namespace {

const std::optional<std::string> kPc1 = std::string("PC-1");
const std::optional<std::string> kPc2 = std::string("PC-2");

// Pairs an SSINFO key with the AppCore member it loads into, through a pointer to a SettingsValues
// member, and with the value used when the file has none.
struct ServiceDefault {
    const char* key;
    std::string SettingsValues::*member;
    std::string value;
};

// Listed in the order a first start writes the keys, which the first test compares against.
std::vector<ServiceDefault> ServiceDefaults()
{
    return {
        {"domain", &SettingsValues::ServiceDomain, build::kServiceDomain},
        {"upccode", &SettingsValues::PartnerCode, build::kPartnerCode},
        {"upcdir", &SettingsValues::PartnerDir, "vesh"},
        {"xroip", &SettingsValues::GatewayAddress, build::kGatewayHost},
        {"xroport", &SettingsValues::GatewayPortText, "9400"},
    };
}

// A settings file written line by line, CRLF, scrambled values by the reference.
class FileBuilder {
public:
    // Info writes plain values under [INFO]. Fixed scrambles with the build's fixed key and
    // Machine with the given machine name. Raw stores text as given, which is how tests plant
    // unreadable values.
    FileBuilder& Info(const std::string& key, const std::string& value)
    {
        info_ += key + "=" + value + "\r\n";
        return *this;
    }
    FileBuilder& Fixed(const std::string& key, const std::string& plain)
    {
        return Raw(key, ref::Scramble(plain, build::kFixedKey, NextStart()));
    }
    FileBuilder& Machine(const std::string& key, const std::string& plain,
                         const std::string& machine)
    {
        return Raw(key, ref::Scramble(plain, machine, NextStart()));
    }
    FileBuilder& Raw(const std::string& key, const std::string& stored)
    {
        stored_ += key + "=" + stored + "\r\n";
        return *this;
    }
    // [INFO] always comes before [SSINFO], whatever order the builder calls were made in.
    std::string Bytes() const { return "[INFO]\r\n" + info_ + "[SSINFO]\r\n" + stored_; }

private:
    // Each scrambled value gets its own start byte from a fixed sequence, so every file is
    // reproducible. From 5 the next start is 196 (5*37+11), and after that 95 (7263 mod 256).
    unsigned NextStart() { return start_ = (start_ * 37 + 11) % 256; }
    std::string info_;
    std::string stored_;
    unsigned start_ = 5;
};

// The service settings of a file that is not the build's defaults.
FileBuilder& CustomServices(FileBuilder& b)
{
    return b.Fixed("domain", "sms.test.kr")
        .Fixed("upccode", "20041225")
        .Fixed("upcdir", "partner")
        .Fixed("xroip", "10.1.2.3")
        .Fixed("xroport", "9500");
}

// Each test gets a fresh temporary directory. The executable path and the settings file path sit
// side by side in it, and the first test checks that AppCore derives the same settings path.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Exe() const { return dir_.path() + QStringLiteral("/kemsa"); }
    QString Ini() const { return dir_.path() + QStringLiteral("/kemsa.ini"); }
    void Write(const std::string& bytes) const { ASSERT_TRUE(WriteBytes(Ini(), bytes)); }
    std::string Stored(const char* section, const char* key) const
    {
        // A default of "<absent>" lets a test tell a missing key from one stored as empty.
        return ReadIniValue(Ini(), section, key, "<absent>");
    }
    std::optional<std::string> PlainOf(const char* key, const std::string& scrambleKey) const
    {
        return ref::Unscramble(Stored("SSINFO", key), scrambleKey);
    }
    // Checks both the loaded member and the stored text, which must decode to the default. That
    // shows a missing or unreadable value was written back.
    void ExpectServiceDefaults(const AppCore& core) const
    {
        for (const ServiceDefault& d : ServiceDefaults()) {
            SCOPED_TRACE(d.key);
            EXPECT_EQ(core.*d.member, d.value);
            EXPECT_EQ(PlainOf(d.key, build::kFixedKey), d.value);  // written back
        }
    }
    static void ExpectNoAccount(const AppCore& core)
    {
        EXPECT_EQ(core.UserId, "");
        EXPECT_EQ(core.UserPassword, "");
        EXPECT_EQ(core.UserEmail, "");
        EXPECT_EQ(core.UserPhone, "");
        EXPECT_FALSE(core.LockSetup);
        EXPECT_FALSE(core.LockSend);
    }

    QTemporaryDir dir_;
};

// The loop runs once with a named machine, where LoadSettings answers -2, and once with an empty
// machine name, where it answers -5.
TEST_F(Settings, FirstStartWritesCgiPathAndTheScrambledServiceDefaults)
{
    for (const auto& [machine, expected] :
         {std::pair{std::string("PC-1"), -2}, std::pair{std::string(), -5}}) {
        SCOPED_TRACE("machine '" + machine + "'");
        QFile::remove(Ini());
        // Constructing AppCore with no settings file present creates the file.
        AppCore core(Exe(), machine);
        EXPECT_EQ(core.SettingsPath, Ini());

        // A first start writes only an empty CGIPATH under INFO and the five service keys under
        // SSINFO; no computer name or account keys are written.
        const IniDocument doc = IniFile::Load(Ini());
        EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"INFO", "SSINFO"}));
        EXPECT_EQ(doc.Keys("INFO"), std::vector<std::string>{"CGIPATH"});
        EXPECT_EQ(doc.Value("INFO", "CGIPATH"), std::optional<std::string>(""));
        EXPECT_EQ(doc.Keys("SSINFO"),
                  (std::vector<std::string>{"domain", "upccode", "upcdir", "xroip", "xroport"}));
        for (const ServiceDefault& d : ServiceDefaults()) {
            const std::string stored = Stored("SSINFO", d.key);
            // A stored value is two hex digits for the start byte plus two per plain byte, all
            // upper case, so a 4-byte value is stored as 10 characters.
            EXPECT_EQ(stored.size(), 2 + 2 * d.value.size()) << d.key;
            EXPECT_EQ(QByteArray::fromStdString(stored).toUpper().toStdString(), stored);
        }
        ExpectServiceDefaults(core);
        EXPECT_EQ(core.CgiPath, "");
        EXPECT_EQ(core.SendCount, 0);
        EXPECT_EQ(core.RecipientCount, 0);
        EXPECT_EQ(core.UserId, "");
        EXPECT_EQ(core.UserPassword, "");
        EXPECT_FALSE(core.LockSetup);
        // With an empty machine name the absent cn matches, so the account part
        // loads: nothing stored, and the send lock is on by default.
        EXPECT_EQ(core.LockSend, machine.empty());

        // cn is absent, which reads as empty: only an empty machine name matches.
        const std::string before = ReadBytes(Ini());
        // The result is -2 when the stored computer name does not match the machine. It is -5 when
        // the name matches but the account name or password is missing, and 1 when both load.
        EXPECT_EQ(core.LoadSettings(), expected);
        // Defaults are written back only when missing: a second load rewrites
        // nothing (each rewrite would draw a new random start value).
        EXPECT_EQ(ReadBytes(Ini()), before);
    }
}

// The stored computer name cn gates the account values. On kPc2, INFO and the service values load,
// while the account members stay empty and both locks stay off.
TEST_F(Settings, AFileFromAnotherComputerLoadsOnlyTheServiceSettings)
{
    FileBuilder b;
    b.Info("CGIPATH", "http://cgi.test.kr/send.cgi")
        .Info("TOTALSEND1", "12")
        .Info("TOTALSEND2", "30");
    CustomServices(b)
        .Fixed("cn", "PC-1")
        .Fixed("id", "user01")
        .Machine("pw", "secret", "PC-1")
        .Fixed("em", "u@test.kr")
        .Fixed("hp", "01012345678")
        .Fixed("chk1", "true")
        .Fixed("chk2", "true");
    Write(b.Bytes());

    AppCore core(Exe(), kPc2);
    EXPECT_EQ(core.LoadSettings(), -2);
    EXPECT_EQ(core.CgiPath, "http://cgi.test.kr/send.cgi");
    EXPECT_EQ(core.SendCount, 12);
    EXPECT_EQ(core.RecipientCount, 30);
    EXPECT_EQ(core.ServiceDomain, "sms.test.kr");
    EXPECT_EQ(core.PartnerCode, "20041225");
    EXPECT_EQ(core.PartnerDir, "partner");
    EXPECT_EQ(core.GatewayAddress, "10.1.2.3");
    EXPECT_EQ(core.GatewayPortText, "9500");
    ExpectNoAccount(core);
    EXPECT_EQ(ReadBytes(Ini()), b.Bytes());  // nothing was missing, nothing written

    // The same file on the computer that stored it loads the account.
    AppCore home(Exe(), kPc1);
    // pw was scrambled with "PC-1" as its key, so it decodes only on the machine of that name.
    // There the whole account loads and the result is 1.
    EXPECT_EQ(home.LoadSettings(), 1);
    EXPECT_EQ(home.UserId, "user01");
    EXPECT_EQ(home.UserPassword, "secret");
    EXPECT_EQ(home.UserEmail, "u@test.kr");
    EXPECT_EQ(home.UserPhone, "01012345678");
    EXPECT_TRUE(home.LockSetup);
    EXPECT_TRUE(home.LockSend);
}

// Account name and password are trimmed of spaces and tabs. A value that is empty after trimming
// counts as missing and gives -5, while the other value still loads.
TEST_F(Settings, AccountNameAndPasswordDecideTheResult)
{
    struct Case {
        std::optional<std::string> id;
        std::optional<std::string> pw;
        int expected;
        std::string userId;
        std::string password;
    };
    const Case cases[] = {
        {"user01", "secret", 1, "user01", "secret"},
        {"  user01 ", " secret\t", 1, "user01", "secret"},
        {Ks("홍길동"), Ks("비밀 번호"), 1, Ks("홍길동"), Ks("비밀 번호")},
        {"user01", std::nullopt, -5, "user01", ""},
        {"user01", "   ", -5, "user01", ""},
        {std::nullopt, "secret", -5, "", "secret"},
        {" ", "secret", -5, "", "secret"},
        {std::nullopt, std::nullopt, -5, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.id.value_or("<none>")) + " / " + Hex(c.pw.value_or("<none>")));
        FileBuilder b;
        b.Info("CGIPATH", "");
        CustomServices(b).Fixed("cn", "PC-1").Fixed("em", "e@x").Fixed("hp", "0101");
        if (c.id)
            b.Fixed("id", *c.id);
        if (c.pw)
            b.Machine("pw", *c.pw, "PC-1");
        Write(b.Bytes());

        AppCore core(Exe(), kPc1);
        EXPECT_EQ(core.LoadSettings(), c.expected);
        EXPECT_EQ(core.UserId, c.userId);
        EXPECT_EQ(core.UserPassword, c.password);
        EXPECT_EQ(core.UserEmail, "e@x");
        EXPECT_EQ(core.UserPhone, "0101");
    }
}

// chk1 drives LockSetup and chk2 drives LockSend. A lock is on unless its trimmed value is exactly
// "false". LockSetup is also off whenever the password is shorter than two bytes.
TEST_F(Settings, LockFlags)
{
    struct Case {
        std::optional<std::string> chk1;
        std::optional<std::string> chk2;
        std::string password;
        bool lockSetup;
        bool lockSend;
    };
    const Case cases[] = {
        {"true", "true", "x", false, true},  // a one-character password never locks setup
        {"true", "true", "", false, true},
        {"true", "true", "xy", true, true},
        {std::nullopt, std::nullopt, "xy", true, true},  // absent means on
        {"false", "false", "xy", false, false},
        {" false ", "\tfalse", "xy", false, false},  // the values are trimmed
        {"FALSE", "False", "xy", true, true},        // only "false" exactly turns off
        {"no", "0", "xy", true, true},
        {"", "", "xy", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chk1.value_or("<none>") + " / " + c.chk2.value_or("<none>") + " / pw '" +
                     c.password + "'");
        FileBuilder b;
        b.Info("CGIPATH", "");
        CustomServices(b).Fixed("cn", "PC-1").Fixed("id", "user01");
        if (!c.password.empty())
            b.Machine("pw", c.password, "PC-1");
        for (const auto& [key, value] : {std::pair{"chk1", c.chk1}, std::pair{"chk2", c.chk2}}) {
            // An empty value is written raw as an empty text, because the reference scrambler
            // would still emit a start byte for it.
            if (value && value->empty())
                b.Raw(key, "");
            else if (value)
                b.Fixed(key, *value);
        }
        Write(b.Bytes());

        AppCore core(Exe(), kPc1);
        core.LoadSettings();
        EXPECT_EQ(core.LockSetup, c.lockSetup);
        EXPECT_EQ(core.LockSend, c.lockSend);
    }
}

// TOTALSEND values are trimmed and must be a whole decimal number within the signed 32-bit range.
// Overflow, separators, trailing letters, an empty value or a missing key all read as 0, while a
// negative number is kept.
TEST_F(Settings, CountersReadAs32BitNumbers)
{
    struct Case {
        std::optional<std::string> stored;
        int64_t expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {"  12  ", 12},  // values are trimmed before they are read
        {"2147483647", INT32_MAX},
        {"2147483648", 0},
        {"99999999999", 0},
        {std::string(100 * 1024, '9'), 0},
        {"-5", -5},
        {"abc", 0},
        {"12abc", 0},
        {"1,000", 0},
        {"", 0},
        {std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->substr(0, 40) : "<none>");
        FileBuilder b;
        if (c.stored)
            b.Info("TOTALSEND1", *c.stored).Info("TOTALSEND2", *c.stored);
        Write(b.Bytes());
        AppCore core(Exe(), kPc1);
        // The constructor already reads the INFO counters, so no LoadSettings call is needed here.
        EXPECT_EQ(core.SendCount, c.expected);
        EXPECT_EQ(core.RecipientCount, c.expected);
    }
}

// TOTALSEND1 reads as 0, so one send stores 1. TOTALSEND2 goes from 7 to 7+2 = 9.
TEST_F(Settings, ACounterTooLargeToReadRestartsAtTheNextSend)
{
    Write(FileBuilder().Info("TOTALSEND1", "2147483648").Info("TOTALSEND2", "7").Bytes());
    AppCore core(Exe(), kPc1);
    core.RecordSuccessfulSend(2);
    EXPECT_EQ(Stored("INFO", "TOTALSEND1"), "1");
    EXPECT_EQ(Stored("INFO", "TOTALSEND2"), "9");
}

// Stored values that are not hex, hold only one or two characters, or are blank all fall back to
// the defaults and are rewritten.
TEST_F(Settings, UnreadableServiceValuesFallBackToTheDefaultAndAreRewritten)
{
    for (const std::string& stored : {"ZZZZ"s, "1A"s, "7"s, "4G41"s, "  "s, ""s}) {
        SCOPED_TRACE("'" + stored + "'");
        FileBuilder b;
        for (const ServiceDefault& d : ServiceDefaults())
            b.Raw(d.key, stored);
        Write(b.Bytes());
        AppCore core(Exe(), kPc1);
        ExpectServiceDefaults(core);
    }
}

// A cn that cannot be unscrambled is treated as a different computer, so the result is -2 and no
// account loads.
TEST_F(Settings, AnUnreadableComputerNameKeepsTheAccountUnloaded)
{
    FileBuilder b;
    CustomServices(b).Raw("cn", "QQ").Fixed("id", "user01").Machine("pw", "secret", "PC-1");
    Write(b.Bytes());
    AppCore core(Exe(), kPc1);
    EXPECT_EQ(core.LoadSettings(), -2);
    ExpectNoAccount(core);
}

// The write calls return 0 on success. cn, id and em are scrambled with the fixed key, and pw with
// the machine name.
TEST_F(Settings, StoredValuesUseTheFixedKeyAndThePasswordTheMachineName)
{
    const std::string machine = Ks("사무실-PC");
    AppCore core(Exe(), machine);
    EXPECT_EQ(core.WriteStoredValue("cn", machine), 0);
    EXPECT_EQ(core.WriteStoredValue("id", Ks("홍길동")), 0);
    EXPECT_EQ(core.WriteMachineValue("pw", "secret"), 0);
    EXPECT_EQ(core.WriteStoredValue("em", ""), 0);

    EXPECT_EQ(PlainOf("cn", build::kFixedKey), machine);
    EXPECT_EQ(PlainOf("id", build::kFixedKey), Ks("홍길동"));
    EXPECT_EQ(PlainOf("pw", machine), "secret");
    // Decoding pw with the fixed key does not give the password back, which shows the machine name
    // is the key.
    EXPECT_NE(PlainOf("pw", build::kFixedKey), "secret");
    EXPECT_EQ(Stored("SSINFO", "em"), "");  // an empty value is stored as an empty text

    EXPECT_EQ(core.ReadMachineValue("pw"), "secret");
    EXPECT_EQ(core.LoadSettings(), 1);
    EXPECT_EQ(core.UserId, Ks("홍길동"));
    EXPECT_EQ(core.UserPassword, "secret");

    // Values the reference stored read back, in either digit case.
    FileBuilder b;
    // The hex digits are lowered before writing, to show the reader accepts either digit case.
    b.Raw("hp", QByteArray::fromStdString(ref::Scramble("0101234", build::kFixedKey, 0xAB))
                    .toLower()
                    .toStdString());
    WriteBytes(Ini(), b.Bytes());
    EXPECT_EQ(core.ReadStoredValue("hp"), "0101234");
    // A key that is not in the file reads as an empty text.
    EXPECT_EQ(core.ReadStoredValue("nothing"), "");

    // On another computer the password does not come back.
    AppCore other(Exe(), kPc2);
    Write(FileBuilder().Machine("pw", "secret", "PC-1").Bytes());
    // The other AppCore decodes with its own machine name, so the password scrambled on PC-1 does
    // not decode there.
    EXPECT_NE(other.ReadMachineValue("pw"), "secret");
}

// Whatever bytes the file holds, loading ends with the defaults and -2. The second round reads
// what the first load rewrote, so that rewrite must itself be readable.
TEST_F(Settings, MalformedFilesLoadWithTheirDefaults)
{
    // A fixed seed gives the same junk bytes on every run.
    std::mt19937 random(7);
    std::string junk(4096, '\0');
    for (char& c : junk)
        c = static_cast<char>(random() & 0xFF);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"binary junk", junk},
        {"junk values",
         "[SSINFO]\r\ndomain=\x00\x01\xFF\r\nxroport=\xFF\xFE\r\n[INFO]\r\nTOTALSEND1=\x80\r\n"s},
        {"no sections", "CGIPATH=http://x\r\nTOTALSEND1=5\r\ndomain=" +
                            ref::Scramble("other", build::kFixedKey, 1) + "\r\n"},
        {"a 100 KB line", std::string(100 * 1024, 'A') + "\r\n"},
        {"a 100 KB section line", "[" + std::string(100 * 1024, 'S') + "]\r\nTOTALSEND1=5\r\n"},
        {"LF-only broken lines", "\n\n[INFO\nTOTALSEND1\n=5\n[\n]\n[SSINFO]x\ndomain\n"},
        {"only brackets", "[[[]]]\r\n[]\r\n="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        for (int round = 0; round < 2; ++round) {  // and again from what the first load wrote
            AppCore core(Exe(), kPc1);
            EXPECT_EQ(core.LoadSettings(), -2);
            EXPECT_EQ(core.CgiPath, "");
            EXPECT_EQ(core.LastSendTime, "");
            EXPECT_EQ(core.SendCount, 0);
            EXPECT_EQ(core.RecipientCount, 0);
            ExpectServiceDefaults(core);
            ExpectNoAccount(core);
        }
    }
}

// Lines ending in a bare LF read the same as CRLF lines, in both sections, including scrambled
// values.
TEST_F(Settings, LfOnlyLinesAreLinesToo)
{
    const std::string cgi = "http://cgi.test.kr/s";
    Write("[INFO]\nCGIPATH=" + cgi + "\nTOTALSEND1=7\nTOTALSEND2=9\n[SSINFO]\ndomain=" +
          ref::Scramble("lf.test.kr", build::kFixedKey, 3) +
          "\ncn=" + ref::Scramble("PC-1", build::kFixedKey, 4) +
          "\nid=" + ref::Scramble("user01", build::kFixedKey, 5) +
          "\npw=" + ref::Scramble("secret", "PC-1", 6) + "\n");
    AppCore core(Exe(), kPc1);
    EXPECT_EQ(core.LoadSettings(), 1);
    EXPECT_EQ(core.CgiPath, cgi);
    EXPECT_EQ(core.SendCount, 7);
    EXPECT_EQ(core.RecipientCount, 9);
    EXPECT_EQ(core.ServiceDomain, "lf.test.kr");
    EXPECT_EQ(core.UserPassword, "secret");
}

// Fixes "now" for one test and restores the system clock afterwards.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& now)
    {
        Clock::SetSource([now] { return now; });
    }
    // Resetting in the destructor keeps later tests on the real clock, even when a failed
    // assertion ends this test early.
    ~FixedClock() { Clock::SetSource({}); }
};

// A successful send takes the time from Clock, formats it with the system locale's short date and
// long time, and converts it with ToCp949. It adds one to TOTALSEND1 and the recipient count to
// TOTALSEND2.
TEST_F(Settings, SuccessfulSendsWriteTheStatisticsInOrder)
{
    const QDateTime now(QDate(2031, 1, 2), QTime(13, 47, 5));
    FixedClock clock(now);
    AppCore core(Exe(), kPc1);
    core.RecordSuccessfulSend(3);

    const QLocale locale = QLocale::system();
    const std::string stamp =
        *ToCp949(locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                 locale.toString(now.time(), QLocale::LongFormat));
    EXPECT_EQ(core.LastSendTime, stamp);
    EXPECT_EQ(Stored("INFO", "SENDTIME"), stamp);
    EXPECT_EQ(Stored("INFO", "TOTALSEND1"), "1");
    EXPECT_EQ(Stored("INFO", "TOTALSEND2"), "3");
    EXPECT_EQ(IniFile::Load(Ini()).Keys("INFO"),
              (std::vector<std::string>{"CGIPATH", "SENDTIME", "TOTALSEND1", "TOTALSEND2"}));

    // The members are 64-bit: they count on past 2^31 and are written in full.
    core.SendCount = INT32_MAX;
    // 4294967296 + 10 = 4294967306, which is stored in full and not truncated to 32 bits.
    core.RecipientCount = 4294967296LL;
    core.RecordSuccessfulSend(10);
    EXPECT_EQ(core.SendCount, 2147483648LL);
    EXPECT_EQ(Stored("INFO", "TOTALSEND1"), "2147483648");
    EXPECT_EQ(Stored("INFO", "TOTALSEND2"), "4294967306");
    // ... and such a stored count reads back as 0 at the next start.
    EXPECT_EQ(AppCore(Exe(), kPc1).SendCount, 0);
}

// NormalizeSendTime keeps only the digits and strips leading zeros, so "00001234" becomes "1234".
// A result under four digits, all zeros or no digits is replaced by the current time as year,
// month, day, hour and minute digits, with seconds dropped. "0012" strips to "12", which is too
// short, so it becomes the current time.
TEST(SendTime, Normalisation)
{
    FixedClock clock(QDateTime(QDate(2031, 1, 2), QTime(3, 4, 59)));
    const std::string now = "203101020304";
    struct Case {
        std::string given;
        std::string expected;
    };
    const Case cases[] = {
        {"200412251210", "200412251210"},
        {"2004-12-25 12:10", "200412251210"},
        {"12:30", "1230"},
        {"1000", "1000"},
        {"01234", "1234"},
        {"00001234", "1234"},
        {"99", now},
        {"0012", now},
        {"0000", now},
        {"000000000000", now},
        {"", now},
        {"   ", now},
        {"abc", now},
        {Ks("이천사년"), now},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"000099999999999999999999", "99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.given + "'");
        EXPECT_EQ(AppCore::NormalizeSendTime(c.given), c.expected);
    }
}

// Known gateway result codes map to fixed texts, and any other code, including 0 and INT32_MIN,
// maps to an empty text.
TEST(GatewayCodeText, Table)
{
    struct Case {
        int32_t code;
        std::string text;
    };
    const Case cases[] = {
        {1, "Send ok"},
        {-1, "Connect Error"},
        {-2, "ID PW Error"},
        {-3, "MSG format Error"},
        {-5, "System Error"},
        {-20, Ks("KT전화요금합산청구 신청않됨")},
        {-21, Ks("KT크로스샷 프로가입자가 아님")},
        {0, ""},
        {2, ""},
        {-4, ""},
        {-10, ""},
        {-40, ""},
        {INT32_MIN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(AppCore::GatewayCodeText(c.code), c.text);
    }
}

// Listening on port 0 picks a free local port, and closing it leaves a port where connections are
// refused. CheckLoginWithRetry then answers -5 with the timeout doubled twice, so 20 ends as 80.
TEST_F(Settings, LoginRetryAgainstAnUnreachableGatewayDoublesTwice)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();  // nothing listens there any more: every connect is refused

    AppCore core(Exe(), kPc1);
    core.GatewayAddress = "127.0.0.1";
    core.GatewayPortText = std::to_string(port);
    for (const int32_t first : {20, 45}) {
        int32_t timeout = first;
        EXPECT_EQ(core.CheckLoginWithRetry("user01", "secret", timeout), -5);
        EXPECT_EQ(timeout, 4 * first);
    }
}

}  // namespace
}  // namespace kemsa
